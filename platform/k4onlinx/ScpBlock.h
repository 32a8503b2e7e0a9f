// The request and confirmation blocks exchanged with the bus driver: a header of 80 bytes, data
// behind it, little-endian fields at fixed offsets. Both sides of the link read this one layout.
#pragma once

#include <cstddef>
#include <cstdint>

namespace scp {

constexpr std::size_t kBlockSize = 340; // the largest block either side sends or receives
constexpr std::size_t kHeaderLength = 80;

// Header fields (byte offsets)
constexpr std::size_t kOffHeaderLength = 4; // 8 bits: 80
constexpr std::size_t kOffStatusTag = 5;    // 16 bits: the tag the confirmation gives back
constexpr std::size_t kOffVersion = 7;      // 8 bits: 2
constexpr std::size_t kOffPriority = 8;     // 8 bits: 1
constexpr std::size_t kOffSubsystem = 12;   // 8 bits: 0x22
constexpr std::size_t kOffOpcode = 13;      // 8 bits: 0 request, 1 confirmation
constexpr std::size_t kOffResponse = 14;    // 16 bits
constexpr std::size_t kOffDataLength = 19;  // 16 bits
constexpr std::size_t kOffDataOffset = 21;  // 16 bits, from the start of the block
constexpr std::size_t kOffService = 38;     // 16 bits
constexpr std::size_t kOffErrorNumber = 48; // 16 bits
constexpr std::size_t kOffLStatus = 60;     // 16 bits, in a report confirmation

constexpr std::uint8_t kVersion = 2;
constexpr std::uint8_t kPriority = 1;
constexpr std::uint8_t kSubsystem = 0x22;
constexpr std::uint8_t kOpcodeRequest = 0;
constexpr std::uint8_t kOpcodeConfirmation = 1;
constexpr std::uint16_t kResponseNone = 0xFFFF; // what a request carries
constexpr std::uint16_t kResponseOk = 0;
constexpr std::uint16_t kResponseFailed = 1;
constexpr std::uint16_t kFirstStatusTag = 88; // a request block's tag before its first send

// Services
constexpr std::uint16_t FDL_GET_REPORT = 0x28;
constexpr std::uint16_t FDL_GET_START_RESULT = 0x2B;
constexpr std::uint16_t kReportDataLength = 60;

// l_status of a report
constexpr std::uint16_t kLStatusFound = 0;
constexpr std::uint16_t kLStatusNoConfigData = 0x28;
constexpr std::uint16_t ONLY_BAUDRATE_FOUND = 0x29;

// Report data (offsets from the data offset)
constexpr std::size_t kRepProfile = 6; // 8 bits; 0xFF: the network is MPI
constexpr std::size_t kRepBaudrate = 9;
constexpr std::size_t kRepTslot = 10;   // 16 bits
constexpr std::size_t kRepMinTsdr = 12; // 16 bits
constexpr std::size_t kRepMaxTsdr = 14; // 16 bits
constexpr std::size_t kRepTqui = 16;
constexpr std::size_t kRepTset = 17;
constexpr std::size_t kRepTtr = 18; // 32 bits
constexpr std::size_t kRepTgap = 22;
constexpr std::size_t kRepHsa = 23;
constexpr std::size_t kRepRetries = 24;
constexpr std::size_t kReportFieldsLength = 25; // the bytes of report data that readers use
constexpr std::uint8_t kProfileMpi = 0xFF;

inline std::uint16_t Get16(const std::uint8_t* p, std::size_t off) {
    return static_cast<std::uint16_t>(p[off] | (p[off + 1] << 8));
}
inline std::uint32_t Get32(const std::uint8_t* p, std::size_t off) {
    return static_cast<std::uint32_t>(p[off]) | (static_cast<std::uint32_t>(p[off + 1]) << 8) |
           (static_cast<std::uint32_t>(p[off + 2]) << 16) | (static_cast<std::uint32_t>(p[off + 3]) << 24);
}
inline void Put16(std::uint8_t* p, std::size_t off, std::uint16_t v) {
    p[off] = static_cast<std::uint8_t>(v & 0xFF);
    p[off + 1] = static_cast<std::uint8_t>(v >> 8);
}
inline void Put32(std::uint8_t* p, std::size_t off, std::uint32_t v) {
    for (std::size_t i = 0; i < 4; ++i)
        p[off + i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace scp
