// Trace points of the module: a cheap inline test, then one call that formats, filters and writes
// the record under the cross-process trace lock. State is per loaded module (hidden symbols).
#pragma once

#include <cstdint>

#include "platform/win/win32.h"

// Levels of a trace point (bit values) as the records show them.
constexpr std::uint32_t TRC_START = 8;    // "FA": function start, argument dumps
constexpr std::uint32_t TRC_ANOMALY = 16; // "FR": something unexpected
constexpr std::uint32_t TRC_INFO = 64;    // "FM": information inside a function
constexpr std::uint32_t TRC_RETURN = 128; // "FE": function return and results

#pragma GCC visibility push(hidden)
extern std::uint32_t g_trcLevelMask;
extern const volatile std::uint32_t* g_pTrcChangeCount;
extern std::uint32_t g_trcSeenCount;

void TrcPoint(std::uint32_t level, const char* label, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6), cold, noinline));
#pragma GCC visibility pop

// K4TRACE(level, "Label: ", "format", args...): module tag "SSP", values A and B 0.
// While nothing is enabled and no other process changed the settings this costs two loads and a
// compare, with no call.
#define K4TRACE(level, label, ...)                                                                         \
    do {                                                                                                   \
        if (__builtin_expect(((g_trcLevelMask & (level)) != 0) || (*g_pTrcChangeCount != g_trcSeenCount), \
                             0))                                                                           \
            TrcPoint((level), (label), __FILE__, __LINE__, __VA_ARGS__);                                   \
    } while (0)
