// What the receiver makes of a confirmation block from the bus driver. It reads nothing beyond the
// bytes received, so that a garbled or hostile block can at worst end a detection.
#pragma once

#include <cstddef>

#include "platform/win/win32.h"

struct FlcConfirmation {
    enum Kind {
        NOTHING,        // no bytes
        TOO_SHORT,      // shorter than a header: the detection ends
        FOREIGN,        // another subsystem's block: ignored
        WRONG_OPCODE,   // not a confirmation: the detection ends
        START_RESULT,   // FDL_GET_START_RESULT
        REPORT,         // FDL_GET_REPORT with its report data inside the block
        REPORT_OUTSIDE, // FDL_GET_REPORT whose report data lies beyond the bytes received: ends
        OTHER_SERVICE,  // any other service: ignored
    };

    Kind nKind = NOTHING;
    WORD wStatusTag = 0;
    WORD wService = 0;
    WORD wResponse = 0;
    WORD wErrorNumber = 0;
    WORD wLStatus = 0;
    // REPORT: the report data, inside the block given (its fields at the offsets of the layout).
    const BYTE* pReport = nullptr;
};

// Reads the block of nLength bytes at pBlock (nLength may be anything, pBlock null when 0).
FlcConfirmation FlcReadConfirmation(const BYTE* pBlock, std::size_t nLength);
