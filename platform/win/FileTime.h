// File times in their Win32 shape: 100-nanosecond intervals since 1601-01-01 UTC, the clock that
// reads them and their conversion to local and broken-down time.
#pragma once

#include <cstdint>

#include "win32.h"

struct FILETIME {
    DWORD dwLowDateTime = 0;
    DWORD dwHighDateTime = 0;
};
using LPFILETIME = FILETIME*;

// The wall clock (CLOCK_REALTIME) as a file time; cheap enough to read at every trace record.
void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime);
// -1, 0 or 1 as the first time is earlier than, equal to or later than the second.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2);
// UTC to local time with the offset of the system's time zone at that moment.
BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime);
// Broken-down time of a file time (no time zone applied); FALSE for times beyond year 30827.
BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime);

// Beyond Win32: the file time of a POSIX time (seconds and nanoseconds since 1970).
FILETIME K4FileTimeFromUnix(std::int64_t seconds, long nanoseconds);
