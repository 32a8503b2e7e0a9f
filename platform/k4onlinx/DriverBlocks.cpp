// Request and confirmation blocks as both driver backends read and build them.
#include "platform/k4onlinx/DriverBlocks.h"

#include "platform/k4onlinx/ScpBlock.h"

namespace k4onlinx {

bool ReadRequest(const std::uint8_t* block, std::size_t length, std::uint16_t& service, std::uint16_t& tag) {
    if (block == nullptr || length < scp::kHeaderLength || block[scp::kOffSubsystem] != scp::kSubsystem ||
        block[scp::kOffOpcode] != scp::kOpcodeRequest ||
        length < scp::kHeaderLength + scp::Get16(block, scp::kOffDataLength))
        return false;
    service = scp::Get16(block, scp::kOffService);
    tag = scp::Get16(block, scp::kOffStatusTag);
    return true;
}

std::vector<std::uint8_t> MakeConfirmation(std::uint16_t service, std::uint16_t tag,
                                           std::uint16_t dataLength) {
    std::vector<std::uint8_t> b(scp::kHeaderLength + dataLength, 0);
    b[scp::kOffHeaderLength] = static_cast<std::uint8_t>(scp::kHeaderLength);
    scp::Put16(b.data(), scp::kOffStatusTag, tag);
    b[scp::kOffVersion] = scp::kVersion;
    b[scp::kOffPriority] = scp::kPriority;
    b[scp::kOffSubsystem] = scp::kSubsystem;
    b[scp::kOffOpcode] = scp::kOpcodeConfirmation;
    scp::Put16(b.data(), scp::kOffResponse, scp::kResponseOk);
    scp::Put16(b.data(), scp::kOffDataLength, dataLength);
    scp::Put16(b.data(), scp::kOffDataOffset, static_cast<std::uint16_t>(scp::kHeaderLength));
    scp::Put16(b.data(), scp::kOffService, service);
    return b;
}

void SetFailed(std::vector<std::uint8_t>& block, std::uint16_t errorNumber) {
    scp::Put16(block.data(), scp::kOffResponse, scp::kResponseFailed);
    scp::Put16(block.data(), scp::kOffErrorNumber, errorNumber);
}

} // namespace k4onlinx
