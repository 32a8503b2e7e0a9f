// The module-wide state of the trace facility, shared by the record writer and the outputs.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "K4otrc.h"
#include "K4otrcFilter.h"

#pragma GCC visibility push(hidden)
namespace trc {

enum PatternListIndex { kListTraceId = 0, kListModule = 1, kListFctName = 2, kListString = 3 };

// Trace points build their line before they take the lock; what that reads is atomic, and the
// epoch tells them under the lock whether the settings were read again meanwhile.
struct Facility {
    std::atomic<int> format = TRC_FORMAT_STANDARD;
    std::atomic<std::uint64_t> counterFrequency = 1;
    std::atomic<std::uint32_t> epoch = 0; // raised after every settings read
    std::atomic<int> output = TRC_OUTPUT_FILE;
    int consultSeconds = 0;
    std::int64_t lastRead = 0; // calendar seconds of the last settings read, 0 for none
    TrcPatternList lists[4];
};

extern Facility g_facility;
// Guards the settings of this process (filters, format, output, the mapped ring) against a start
// or stop in another of its threads, for writers that do not take the trace lock. A start takes it
// while it holds the trace lock, never the other way round.
extern std::mutex g_settingsLock;
// The word the change count points to while no trace section is mapped.
extern std::uint32_t g_ownChangeCount;
// Sets every level's gate from the level mask and the count of the last settings read; called
// whenever either changes.
void UpdateGates();

std::int64_t CalendarNow();

} // namespace trc
#pragma GCC visibility pop
