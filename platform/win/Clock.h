// The process's clock: the one time that window timers, sleeps and a driver's work run on. The UI
// host drives it (a virtual clock headless and in scripted runs, real time in the windows);
// everyone else only reads it, so no part below the hosts needs to know which host runs.
#pragma once

#include <atomic>

#include "platform/win/win32.h"

namespace win {

class Clock {
public:
    virtual ~Clock() = default;
    // Milliseconds since the clock's start.
    virtual ULONGLONG NowMs() = 0;
    // The calling thread's share of time passes: a real clock blocks, a virtual one moves on.
    virtual void Sleep(DWORD ms) = 0;
    // True when time moves only as a test or a script moves it; work that takes time is then
    // scheduled on this clock instead of on a thread of its own. May be asked from any thread.
    virtual bool IsVirtual() const = 0;
};

// Real time: CLOCK_MONOTONIC from the clock's construction.
class MonotonicClock : public Clock {
public:
    MonotonicClock();
    ULONGLONG NowMs() override;
    void Sleep(DWORD ms) override;
    bool IsVirtual() const override { return false; }

private:
    ULONGLONG m_startMs;
};

// Time that only its driver moves; read from any thread.
class VirtualClock : public Clock {
public:
    ULONGLONG NowMs() override { return m_now.load(std::memory_order_acquire); }
    // A sleep on a virtual clock takes no real time: the clock is simply further on afterwards.
    void Sleep(DWORD ms) override { m_now.fetch_add(ms, std::memory_order_acq_rel); }
    bool IsVirtual() const override { return true; }
    void Set(ULONGLONG nowMs) { m_now.store(nowMs, std::memory_order_release); }

private:
    std::atomic<ULONGLONG> m_now{0};
};

// The clock in use. Until a host installs its own, a virtual clock of the process, as the window
// model falls back on its deterministic headless host.
Clock& K4GetClock();
// Installs the host's clock (not owned); nullptr returns to the process's virtual clock.
void K4SetClock(Clock* clock);
// The process's own virtual clock, the one K4GetClock gives while no host has installed one.
VirtualClock& K4DefaultClock();

} // namespace win

// The calling thread sleeps on the process's clock.
void Sleep(DWORD dwMilliseconds);
