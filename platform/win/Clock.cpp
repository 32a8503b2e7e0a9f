// The process's clock and its two kinds: monotonic real time and a virtual time.
#include "platform/win/Clock.h"

#include <chrono>
#include <thread>

#include "platform/win/SysInfo.h"

namespace win {

namespace {
std::atomic<Clock*> g_clock{nullptr};
} // namespace

MonotonicClock::MonotonicClock() : m_startMs(GetTickCount64()) {}

ULONGLONG MonotonicClock::NowMs() {
    return GetTickCount64() - m_startMs;
}

void MonotonicClock::Sleep(DWORD ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

VirtualClock& K4DefaultClock() {
    // Never destroyed: a driver's thread may still read it while the process exits.
    static auto* clock = new VirtualClock();
    return *clock;
}

Clock& K4GetClock() {
    Clock* clock = g_clock.load(std::memory_order_acquire);
    return clock != nullptr ? *clock : K4DefaultClock();
}

void K4SetClock(Clock* clock) {
    g_clock.store(clock, std::memory_order_release);
}

} // namespace win

void Sleep(DWORD dwMilliseconds) {
    win::K4GetClock().Sleep(dwMilliseconds);
}
