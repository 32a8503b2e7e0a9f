// Reading a confirmation block: length, subsystem, opcode, service, and where the report lies.
#include "__src/flcconfirm.h"

#include "platform/k4onlinx/ScpBlock.h"

// Sorts a received block by checks whose order matters: the length is tested before the first
// header byte is read. The fields are copied ahead of the opcode test, so a WRONG_OPCODE result
// still carries them, while TOO_SHORT and FOREIGN leave them 0. pReport points into the caller's
// block, which must outlive its use.
FlcConfirmation FlcReadConfirmation(const BYTE* pBlock, std::size_t nLength) {
    FlcConfirmation c;
    if (pBlock == nullptr || nLength == 0)
        return c;
    if (nLength < scp::kHeaderLength) {
        c.nKind = FlcConfirmation::TOO_SHORT;
        return c;
    }
    if (pBlock[scp::kOffSubsystem] != scp::kSubsystem) {
        c.nKind = FlcConfirmation::FOREIGN;
        return c;
    }
    c.wStatusTag = scp::Get16(pBlock, scp::kOffStatusTag);
    c.wService = scp::Get16(pBlock, scp::kOffService);
    c.wResponse = scp::Get16(pBlock, scp::kOffResponse);
    c.wErrorNumber = scp::Get16(pBlock, scp::kOffErrorNumber);
    c.wLStatus = scp::Get16(pBlock, scp::kOffLStatus);
    if (pBlock[scp::kOffOpcode] != scp::kOpcodeConfirmation) {
        c.nKind = FlcConfirmation::WRONG_OPCODE;
        return c;
    }
    if (c.wService == scp::FDL_GET_START_RESULT) {
        c.nKind = FlcConfirmation::START_RESULT;
    } else if (c.wService == scp::FDL_GET_REPORT) {
        const std::size_t nOffset = scp::Get16(pBlock, scp::kOffDataOffset);
        // The offset is widened to size_t, so even 65535 cannot wrap the sum round to a small one.
        if (nOffset + scp::kReportFieldsLength > nLength) {
            c.nKind = FlcConfirmation::REPORT_OUTSIDE;
            return c;
        }
        c.nKind = FlcConfirmation::REPORT;
        c.pReport = pBlock + nOffset;
    } else {
        c.nKind = FlcConfirmation::OTHER_SERVICE;
    }
    return c;
}
