// Clocks on POSIX: CLOCK_MONOTONIC for ticks and the counter, the file time clock for the date.
#include "SysInfo.h"

#include <ctime>

#include "FileTime.h"

namespace {

std::int64_t monotonicNs() {
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    // The seconds are widened to 64 bits before the multiplication, since three seconds in
    // nanoseconds already exceed 32 bits.
    return static_cast<std::int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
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

// Both as the original relates them: the file time of now, broken down (after the time zone's
// offset for the local one).
void GetLocalTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime == nullptr)
        return;
    FILETIME now;
    FILETIME local;
    GetSystemTimeAsFileTime(&now);
    if (FileTimeToLocalFileTime(&now, &local))
        FileTimeToSystemTime(&local, lpSystemTime);
}

void GetSystemTime(LPSYSTEMTIME lpSystemTime) {
    if (lpSystemTime == nullptr)
        return;
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    FileTimeToSystemTime(&now, lpSystemTime);
}
