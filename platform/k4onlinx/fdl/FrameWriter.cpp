// Frames built as the decoder takes them apart: check sum over DA..data, LE repeated.
#include "platform/k4onlinx/fdl/FrameWriter.h"

namespace fdl {

namespace {
// Sums the half-open range [from, to) and keeps the low eight bits: 0xFF + 0x02 gives 0x01.
std::uint8_t checksum(const FrameWriter::Bytes& b, std::size_t from, std::size_t to) {
    unsigned s = 0;
    for (std::size_t k = from; k < to; ++k)
        s += b[k];
    return static_cast<std::uint8_t>(s);
}
} // namespace

FrameWriter::Bytes FrameWriter::Token(int da, int sa) {
    return {kSd4, static_cast<std::uint8_t>(da), static_cast<std::uint8_t>(sa)};
}

FrameWriter::Bytes FrameWriter::ShortAck() {
    return {kSc};
}

// With both flags, function 0xD becomes 0x40 | 0x20 | 0x10 | 0x0D = 0x7D.
std::uint8_t FrameWriter::Request(std::uint8_t function, bool fcv, bool fcb) {
    return static_cast<std::uint8_t>(kFcRequest | (fcb ? kFcFcb : 0) | (fcv ? kFcFcv : 0) |
                                     (function & kFcFunctionMask));
}

// The type takes bits 5-4 and leaves the request bit clear: MasterInRing with status 0 gives 0x30.
std::uint8_t FrameWriter::Response(StationType type, std::uint8_t status) {
    return static_cast<std::uint8_t>((static_cast<unsigned>(type) << kFcTypeShift) |
                                     (status & kFcFunctionMask));
}

FrameWriter::Bytes FrameWriter::Frame(int da, int sa, std::uint8_t fc, const Bytes& data, int dsap,
                                      int ssap) {
    // Built before the start bytes because its length, SAP bytes included, selects the form: two
    // SAPs with six data bytes make 11, so SD3.
    Bytes body;
    body.push_back(static_cast<std::uint8_t>(da | (dsap >= 0 ? kExtensionBit : 0)));
    body.push_back(static_cast<std::uint8_t>(sa | (ssap >= 0 ? kExtensionBit : 0)));
    body.push_back(fc);
    if (dsap >= 0)
        body.push_back(static_cast<std::uint8_t>(dsap));
    if (ssap >= 0)
        body.push_back(static_cast<std::uint8_t>(ssap));
    body.insert(body.end(), data.begin(), data.end());
    Bytes out;
    if (body.size() == 3) {
        out.push_back(kSd1);
    } else if (body.size() == 3 + kSd3DataLength) {
        out.push_back(kSd3);
    } else {
        // LE is one byte and nothing here checks the size, so the caller must keep SAPs and data
        // within 246 bytes.
        const auto le = static_cast<std::uint8_t>(body.size());
        out = {kSd2, le, le, kSd2};
    }
    // Skips the start bytes, which the check sum leaves out: 1 for SD1 and SD3, 4 for SD2.
    const std::size_t from = out.size();
    out.insert(out.end(), body.begin(), body.end());
    out.push_back(checksum(out, from, out.size()));
    out.push_back(kEd);
    return out;
}

FrameWriter::Bytes FrameWriter::Marked(const Bytes& bytes) {
    Bytes out;
    out.reserve(bytes.size());
    for (std::uint8_t b : bytes) {
        out.push_back(b);
        // A single 0xFF would begin an escape in the decoder's marked input: 10 FF becomes 10 FF
        // FF.
        if (b == 0xFF)
            out.push_back(0xFF);
    }
    return out;
}

} // namespace fdl
