// One data link telegram as heard on the bus: the five frame forms, the addresses with their
// service access points, and what the function code says. Plain values; the decoder fills them.
#pragma once

#include <cstddef>
#include <cstdint>

namespace fdl {

// Start bytes, end delimiter and the short acknowledgement
constexpr std::uint8_t kSd1 = 0x10;
constexpr std::uint8_t kSd2 = 0x68;
constexpr std::uint8_t kSd3 = 0xA2;
constexpr std::uint8_t kSd4 = 0xDC;
constexpr std::uint8_t kSc = 0xE5;
constexpr std::uint8_t kEd = 0x16;

constexpr std::size_t kSd1Length = 6;
constexpr std::size_t kSd3Length = 14;
constexpr std::size_t kSd3DataLength = 8;
constexpr std::size_t kSd4Length = 3;
constexpr std::size_t kSd2Overhead = 6; // SD2 LE LEr SD2 ... FCS ED around the LE counted bytes
constexpr std::size_t kMinLe = 4;       // DA SA FC and one data byte
constexpr std::size_t kMaxLe = 249;
constexpr std::size_t kMaxFrameLength = kMaxLe + kSd2Overhead;

constexpr std::uint8_t kBroadcast = 127;
constexpr std::uint8_t kMaxStation = 126;
constexpr std::uint8_t kAddressMask = 0x7F;
constexpr std::uint8_t kExtensionBit =
    0x80; // in DA or SA: SAP bytes lead the data; in a SAP: another follows
constexpr std::uint8_t kSapMask = 0x3F;

// Function code
constexpr std::uint8_t kFcRequest = 0x40;
constexpr std::uint8_t kFcFcb = 0x20;
constexpr std::uint8_t kFcFcv = 0x10;
constexpr std::uint8_t kFcFunctionMask = 0x0F;
constexpr std::uint8_t kFcTypeShift = 4;
constexpr std::uint8_t kFcTypeMask = 0x03;

// Request functions (low four bits of a request)
constexpr std::uint8_t kReqSdaLow = 0x3;
constexpr std::uint8_t kReqSdnLow = 0x4;
constexpr std::uint8_t kReqSdaHigh = 0x5;
constexpr std::uint8_t kReqSdnHigh = 0x6;
constexpr std::uint8_t kReqSrdMulticast = 0x7;
constexpr std::uint8_t kReqFdlStatus = 0x9;
constexpr std::uint8_t kReqSrdLow = 0xC;
constexpr std::uint8_t kReqSrdHigh = 0xD;
constexpr std::uint8_t kReqIdent = 0xE;

// Station types in a response (bits 5-4)
enum class StationType : std::uint8_t { Slave = 0, MasterNotReady = 1, MasterReady = 2, MasterInRing = 3 };

// Service access points of DP start-up (58 global control .. 62 check configuration)
constexpr int kDpFirstSap = 58;
constexpr int kDpLastSap = 62;

enum class FrameKind : std::uint8_t { Sd1, Sd2, Sd3, Token, ShortAck };

struct Frame {
    FrameKind kind = FrameKind::ShortAck;
    std::uint8_t da = 0; // station addresses, the low seven bits
    std::uint8_t sa = 0;
    std::uint8_t fc = 0;
    int dsap = -1; // -1: no address extension (or none in the data)
    int ssap = -1;
    const std::uint8_t* data = nullptr; // the data behind the SAP bytes; valid during the call only
    std::size_t dataLength = 0;
    std::size_t length = 0; // bytes on the wire

    bool HasFc() const { return kind == FrameKind::Sd1 || kind == FrameKind::Sd2 || kind == FrameKind::Sd3; }
    bool IsRequest() const { return HasFc() && (fc & kFcRequest) != 0; }
    bool IsResponse() const { return HasFc() && (fc & kFcRequest) == 0; }
    // A request's function or a response's status, the low four bits.
    std::uint8_t Function() const { return fc & kFcFunctionMask; }
    bool Fcb() const { return IsRequest() && (fc & kFcFcb) != 0; }
    bool Fcv() const { return IsRequest() && (fc & kFcFcv) != 0; }
    StationType ResponderType() const { return static_cast<StationType>((fc >> kFcTypeShift) & kFcTypeMask); }
    bool IsStatusRequest() const { return IsRequest() && Function() == kReqFdlStatus; }
    bool IsSrd() const { return IsRequest() && (Function() == kReqSrdLow || Function() == kReqSrdHigh); }
};

} // namespace fdl
