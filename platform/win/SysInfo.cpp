// Clocks on POSIX: CLOCK_MONOTONIC for ticks and the counter, CLOCK_REALTIME for the date.
#include "SysInfo.h"

#include <ctime>

namespace {

std::int64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened to 64 bits before the multiplication, since three seconds in
    // nanoseconds already exceed 32 bits.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// Seconds and milliseconds come from one clock reading, so they belong to the same instant. A null
// target is ignored.
void fill(LPSYSTEMTIME out, bool local) {
    if (out == nullptr)
        return;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    tm parts{};
    if (local)
        ::localtime_r(&ts.tv_sec, &parts);
    else
        ::gmtime_r(&ts.tv_sec, &parts);
    // tm counts years from 1900 and months from 0, so 124 and 0 become year 2024, month 1.
    out->wYear = static_cast<WORD>(parts.tm_year + 1900);
    out->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    out->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    out->wDay = static_cast<WORD>(parts.tm_mday);
    out->wHour = static_cast<WORD>(parts.tm_hour);
    out->wMinute = static_cast<WORD>(parts.tm_min);
    out->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec); // no leap second field
    // The division truncates, so 999999999 ns gives 999 and the field never reaches 1000.
    out->wMilliseconds = static_cast<WORD>(ts.tv_nsec / 1000000);
}

} // namespace

DWORD GetTickCount() {
    // Keeps the low 32 bits, which wrap after about 49.7 days. An unsigned DWORD difference of two
    // ticks stays right across one wrap.
    return static_cast<DWORD>(GetTickCount64());
}

ULONGLONG GetTickCount64() {
    return static_cast<ULONGLONG>(monotonicNs() / 1000000);
}

BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount) {
    if (lpPerformanceCount == nullptr)
        return FALSE;
    lpPerformanceCount->QuadPart = monotonicNs();
    return TRUE;
}

BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency) {
    if (lpFrequency == nullptr)
        return FALSE;
    // Must match the unit of monotonicNs(), or every duration computed as count / frequency is
    // wrong.
    lpFrequency->QuadPart = 1000000000;
    return TRUE;
}

void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    fill(lpSystemTime, true);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    fill(lpSystemTime, false);
}
