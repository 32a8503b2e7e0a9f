// What every driver backend does with the blocks of the online link: reads a request's service
// and tag, and builds a confirmation in the layout the module reads.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace k4onlinx {

// A report that found neither rate nor parameters (the page says it could not talk to the bus).
constexpr std::uint16_t kLStatusFailure = 0x11;

// True for a request block of the online link whose data lie inside it; service and tag filled.
bool ReadRequest(const std::uint8_t* block, std::size_t length, std::uint16_t& service, std::uint16_t& tag);
// A confirmation of the service with `dataLength` zero bytes of data behind the header, response OK.
std::vector<std::uint8_t> MakeConfirmation(std::uint16_t service, std::uint16_t tag,
                                           std::uint16_t dataLength);
// Marks a confirmation failed with the driver's error number.
void SetFailed(std::vector<std::uint8_t>& block, std::uint16_t errorNumber);

} // namespace k4onlinx
