// Interim trace state until the trace facility lands: every level off, so trace points cost only
// their inline test and never call TrcPoint.
#include "trace/K4otrc.h"

static const std::uint32_t s_ownChangeCount = 0;
std::uint32_t g_trcLevelMask = 0;
const volatile std::uint32_t* g_pTrcChangeCount = &s_ownChangeCount;
std::uint32_t g_trcSeenCount = 0;

void TrcPoint(std::uint32_t, const char*, const char*, int, const char*, ...) {}
