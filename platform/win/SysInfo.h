// Clocks in their Win32 shape, with the process and thread ids of Process.h.
#pragma once

#include "Process.h" // GetCurrentProcessId, GetCurrentThreadId
#include "win32.h"

// Milliseconds since an arbitrary start (CLOCK_MONOTONIC), wrapping at 2^32 as on the original.
DWORD GetTickCount();
ULONGLONG GetTickCount64();
// Nanoseconds of CLOCK_MONOTONIC; the frequency is therefore 10^9.
BOOL QueryPerformanceCounter(LARGE_INTEGER* lpPerformanceCount);
BOOL QueryPerformanceFrequency(LARGE_INTEGER* lpFrequency);
// The wall clock in local time and in UTC.
void GetLocalTime(LPSYSTEMTIME lpSystemTime);
void GetSystemTime(LPSYSTEMTIME lpSystemTime);
