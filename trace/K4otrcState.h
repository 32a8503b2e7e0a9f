// The module-wide state of the trace facility, shared by the record writer and the outputs.
#pragma once

#include <cstdint>

#include "K4otrc.h"
#include "K4otrcFilter.h"

#pragma GCC visibility push(hidden)
namespace trc {

enum PatternListIndex { kListTraceId = 0, kListModule = 1, kListFctName = 2, kListString = 3 };

struct Facility {
    int format = TRC_FORMAT_STANDARD;
    int output = TRC_OUTPUT_FILE;
    int consultSeconds = 0;
    std::int64_t lastRead = 0; // calendar seconds of the last settings read, 0 for none
    std::uint64_t counterFrequency = 1;
    TrcPatternList lists[4];
};

extern Facility g_facility;
// The word the change count points to while no trace section is mapped.
extern std::uint32_t g_ownChangeCount;

std::int64_t CalendarNow();

} // namespace trc
#pragma GCC visibility pop
