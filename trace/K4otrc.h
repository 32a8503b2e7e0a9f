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

// Record layouts (setting `Format`).
constexpr int TRC_FORMAT_SHORT = 1;
constexpr int TRC_FORMAT_STANDARD = 2;
constexpr int TRC_FORMAT_TIME = 3;
constexpr int TRC_FORMAT_TEXT = 4;

// Output kinds (setting `Output`).
constexpr int TRC_OUTPUT_VXD = 0;
constexpr int TRC_OUTPUT_COM1 = 1;
constexpr int TRC_OUTPUT_COM2 = 2;
constexpr int TRC_OUTPUT_PIPE = 3;
constexpr int TRC_OUTPUT_FILE = 4;
constexpr int TRC_OUTPUT_SM = 5;
constexpr int TRC_OUTPUT_DBG = 6;
constexpr int TRC_OUTPUT_ENGINE = 7;

#pragma GCC visibility push(hidden)
extern std::uint32_t g_trcLevelMask;
extern const volatile std::uint32_t* g_pTrcChangeCount;
extern std::uint32_t g_trcSeenCount;
// Per level bit, what a trace point of that level alone compares the change count with: the count
// of the last settings read while the level is off, a value no 32-bit count has while it is on. So
// a disabled point is one load of the count and one compare. Kept by the start, stop and reset.
struct TrcGates {
    std::uint64_t expected[32];
};
extern TrcGates g_trcGates;
constexpr std::uint64_t kTrcGateOpen = 1ull << 32;

void TrcPoint(std::uint32_t level, const char* label, const char* file, int line, const char* fmt, ...)
    __attribute__((format(printf, 5, 6), cold, noinline));

// Creates the shared objects once per process, (re)reads the settings and prepares the output.
// With attributes from the module's start-up; a settings re-read passes none.
void TrcStart(const SECURITY_ATTRIBUTES* sa);
void TrcStop();
// Stops and returns the facility to its state before the first start, as a module loaded anew has
// it: every level on and the settings unread, so the next trace point reads them.
void TrcReset();
// The cross-process trace lock, waited for at most 10000 ms (K4_TRACE_LOCK_MS at the start may
// shorten that). TRUE when it is held (also when its previous holder died holding it). A wait that
// runs out, or a lock that could not be made, gives a lock of this process alone instead, also
// TRUE: after one such wait the process asks for the trace lock without waiting for 60 s, and
// reports that once with an event.
BOOL TrcLock();
void TrcUnlock();
// One finished line (without line end) to the current output. Call with the lock held.
void TrcOutput(const char* line, int length);
// Filters and writes one record. Call with the lock held.
void TrcWriteRecord(const char* label, std::uint32_t level, const char* module, int valueA, int valueB,
                    const char* file, int line, const char* message);

// The first field of every record. Until it is set the module base name stands there.
void TrcSetProcessTag(const char* tag);
void TrcSetModuleBaseName(const char* name);
const char* TrcProcessTag();

// What the last settings read produced, for the tools and the tests.
struct TrcSettingsView {
    std::uint32_t levelMask;
    int format;
    int output;
    int consultSeconds;
    std::uint32_t smSize;
    std::uint32_t bytesPerFile;
    const char* fileBase; // Trace file name without the number and ".TRC", as a POSIX path.
    int patternCounts[4]; // TraceId, Module, FctName, String
};
TrcSettingsView TrcSettings();

// The calendar clock behind the `Consult` interval (seconds); null restores time(2).
void TrcSetCalendarClock(std::int64_t (*now)());
#pragma GCC visibility pop

// K4TRACE(level, "Label: ", "format", args...): module tag "SSP", values A and B 0.
// While the level is off and no other process changed the settings this costs a load of the
// change count and a compare with the level's gate, with no call (a level of several bits, or one
// only known at run time, tests the mask and the count).
#define K4TRC_DUE(level)                                                                                     \
    ((__builtin_constant_p(level) && (level) != 0 && ((level) & ((level)-1)) == 0)                           \
         ? static_cast<std::uint64_t>(*g_pTrcChangeCount) != g_trcGates.expected[__builtin_ctz(level) & 31]  \
         : ((g_trcLevelMask & (level)) | (*g_pTrcChangeCount ^ g_trcSeenCount)) != 0)
#define K4TRACE(level, label, ...)                                                                           \
    do {                                                                                                     \
        if (__builtin_expect(K4TRC_DUE(level), 0))                                                           \
            TrcPoint((level), (label), __FILE__, __LINE__, __VA_ARGS__);                                     \
    } while (0)
