// File times over CLOCK_REALTIME and the C library's time zone rules.
#include "FileTime.h"

#include <cstdint>
#include <ctime>

#include "LastError.h"

namespace {

// File times are counts of 100-nanosecond ticks since 1601, kept in two 32-bit halves. The code
// joins the halves into one 64-bit number, calculates with that and splits it again. Conversions
// to calendar or local time go through breakDown, which moves to the Unix epoch and asks the C
// library. They write the caller's result only after every check has passed.
constexpr std::uint64_t kTicksPerSecond = 10000000ull;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr std::int64_t kEpochDifference = 11644473600ll;
// The last tick Win32 accepts for a broken-down time.
constexpr std::uint64_t kMaxFileTime = 0x7FFFFFFFFFFFFFFFull;

std::uint64_t ticksOf(const FILETIME& t) {
    return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
}

void setTicks(FILETIME& t, std::uint64_t ticks) {
    t.dwLowDateTime = static_cast<DWORD>(ticks);
    t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
}

// The calendar second of a file time broken down, locally or in UTC; FALSE (with the last error)
// when the C library cannot.
bool breakDown(const FILETIME& t, bool local, std::tm& parts) {
    // The division drops the fraction of a second. Subtracting as a signed number lets times
    // before 1970 come out negative: tick 0 gives -11644473600, the start of 1601.
    const std::time_t seconds =
        static_cast<std::time_t>(static_cast<std::int64_t>(ticksOf(t) / kTicksPerSecond) - kEpochDifference);
    if ((local ? ::localtime_r(&seconds, &parts) : ::gmtime_r(&seconds, &parts)) != nullptr)
        return true;
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
}

} // namespace

// Nanoseconds below a full tick are dropped: 0 seconds and 1550 nanoseconds give
// 116444736000000000 + 15 ticks. Seconds must not lie before 1601 and nanoseconds must not be
// negative, as both are made unsigned.
FILETIME K4FileTimeFromUnix(std::int64_t seconds, long nanoseconds) {
    FILETIME t;
    setTicks(t, static_cast<std::uint64_t>(seconds + kEpochDifference) * kTicksPerSecond +
                    static_cast<std::uint64_t>(nanoseconds) / 100u);
    return t;
}

void GetSystemTimeAsFileTime(LPFILETIME lpSystemTimeAsFileTime) {
    if (lpSystemTimeAsFileTime == nullptr)
        return;
    timespec ts{};
    ::clock_gettime(CLOCK_REALTIME, &ts);
    *lpSystemTimeAsFileTime = K4FileTimeFromUnix(ts.tv_sec, ts.tv_nsec);
}

// Both pointers must be valid. The counts are compared, not subtracted, because a 64-bit
// difference would not fit the result.
LONG CompareFileTime(const FILETIME* lpFileTime1, const FILETIME* lpFileTime2) {
    const std::uint64_t a = ticksOf(*lpFileTime1);
    const std::uint64_t b = ticksOf(*lpFileTime2);
    return a < b ? -1 : a > b ? 1 : 0;
}

BOOL FileTimeToLocalFileTime(const FILETIME* lpFileTime, LPFILETIME lpLocalFileTime) {
    std::tm parts{};
    if (lpFileTime == nullptr || lpLocalFileTime == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!breakDown(*lpFileTime, true, parts))
        return FALSE;
    // tm_gmtoff is the offset east of UTC in force at that very time, summer time included; one
    // hour adds 36000000000 ticks. The fraction of a second is kept, since the full count is
    // shifted.
    const std::int64_t shifted =
        static_cast<std::int64_t>(ticksOf(*lpFileTime)) +
        static_cast<std::int64_t>(parts.tm_gmtoff) * static_cast<std::int64_t>(kTicksPerSecond);
    // A time in the first hours of 1601 falls below zero in a zone west of Greenwich, and a file
    // time cannot express that.
    if (shifted < 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    setTicks(*lpLocalFileTime, static_cast<std::uint64_t>(shifted));
    return TRUE;
}

BOOL FileTimeToSystemTime(const FILETIME* lpFileTime, LPSYSTEMTIME lpSystemTime) {
    std::tm parts{};
    if (lpFileTime == nullptr || lpSystemTime == nullptr || ticksOf(*lpFileTime) > kMaxFileTime) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!breakDown(*lpFileTime, false, parts))
        return FALSE;
    // The C library counts years from 1900 and months from 0; SYSTEMTIME holds the full year and
    // months from 1.
    lpSystemTime->wYear = static_cast<WORD>(parts.tm_year + 1900);
    lpSystemTime->wMonth = static_cast<WORD>(parts.tm_mon + 1);
    lpSystemTime->wDayOfWeek = static_cast<WORD>(parts.tm_wday);
    lpSystemTime->wDay = static_cast<WORD>(parts.tm_mday);
    lpSystemTime->wHour = static_cast<WORD>(parts.tm_hour);
    lpSystemTime->wMinute = static_cast<WORD>(parts.tm_min);
    lpSystemTime->wSecond = static_cast<WORD>(parts.tm_sec > 59 ? 59 : parts.tm_sec); // no leap second field
    // Taken from the ticks because breakDown works in whole seconds: 12345678 ticks are 1234 full
    // milliseconds, which leaves 234.
    lpSystemTime->wMilliseconds = static_cast<WORD>(ticksOf(*lpFileTime) / 10000u % 1000u);
    return TRUE;
}
