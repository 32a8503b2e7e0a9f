// The frame decoder: PARMRK marks undone into characters and error positions, then one pass that
// takes a frame wherever a start byte's frame checks out and otherwise moves on by one character,
// so that a listener that lost track finds the next frame at once.
#include "platform/k4onlinx/fdl/FdlDecoder.h"

#include <algorithm>
#include <cstring>
#include <limits>

namespace fdl {

namespace {

constexpr std::uint8_t kMarkEscape = 0xFF;
constexpr std::uint8_t kMarkError = 0x00;
constexpr std::size_t kNoError = std::numeric_limits<std::size_t>::max();

std::uint8_t sum(const std::uint8_t* p, std::size_t n) {
    unsigned s = 0;
    for (std::size_t k = 0; k < n; ++k)
        s += p[k];
    return static_cast<std::uint8_t>(s);
}

// The SAP of one address: the first byte of the data when the address has its extension bit;
// further extension bytes (bit 7 of a SAP byte) belong to the same address and are passed over.
int takeSap(bool extended, const std::uint8_t*& data, std::size_t& length) {
    if (!extended || length == 0)
        return -1;
    const int sap = data[0] & kSapMask;
    bool more = (data[0] & kExtensionBit) != 0;
    ++data;
    --length;
    while (more && length > 0) {
        more = (data[0] & kExtensionBit) != 0;
        ++data;
        --length;
    }
    return sap;
}

} // namespace

FdlDecoder::FdlDecoder(FrameSink* sink, Input input) : m_sink(sink), m_input(input) {}

void FdlDecoder::Reset() {
    m_bytes.clear();
    m_errors.clear();
    m_mark = Mark::None;
    m_counts = DecoderCounts{};
}

void FdlDecoder::Feed(const std::uint8_t* data, std::size_t length) {
    if (length == 0)
        return;
    Append(data, length);
    Scan(false);
}

void FdlDecoder::Flush() {
    // A mark cut off by the end of the listening is a character of its own that nobody finished.
    if (m_mark != Mark::None) {
        m_bytes.push_back(kMarkEscape);
        ++m_counts.characters;
        m_mark = Mark::None;
    }
    Scan(true);
}

void FdlDecoder::PushError(std::uint8_t c) {
    m_errors.push_back(m_bytes.size());
    m_bytes.push_back(c);
    ++m_counts.characters;
}

void FdlDecoder::Append(const std::uint8_t* data, std::size_t length) {
    if (m_input == Input::Plain) {
        m_bytes.insert(m_bytes.end(), data, data + length);
        m_counts.characters += length;
        return;
    }
    std::size_t k = 0;
    while (k < length) {
        if (m_mark == Mark::None) {
            // Runs without a mark are copied whole: 0xFF is rare on a bus.
            const void* ff = std::memchr(data + k, kMarkEscape, length - k);
            const std::size_t end =
                ff ? static_cast<std::size_t>(static_cast<const std::uint8_t*>(ff) - data) : length;
            m_bytes.insert(m_bytes.end(), data + k, data + end);
            m_counts.characters += end - k;
            k = end;
            if (k < length) {
                m_mark = Mark::Escape;
                ++k;
            }
            continue;
        }
        const std::uint8_t c = data[k++];
        if (m_mark == Mark::Escape) {
            if (c == kMarkEscape) {
                m_bytes.push_back(kMarkEscape);
                ++m_counts.characters;
                m_mark = Mark::None;
            } else if (c == kMarkError) {
                m_mark = Mark::Error;
            } else {
                // Not a mark the line discipline makes: the 0xFF was a character as it stands.
                m_bytes.push_back(kMarkEscape);
                ++m_counts.characters;
                m_mark = Mark::None;
                --k;
            }
        } else {
            PushError(c);
            m_mark = Mark::None;
        }
    }
}

void FdlDecoder::Scan(bool final) {
    const std::uint8_t* b = m_bytes.data();
    const std::size_t n = m_bytes.size();
    const std::size_t errorCount = m_errors.size();
    std::size_t e = 0; // the first error at or after i
    std::size_t i = 0;
    DecoderCounts& c = m_counts;
    while (i < n) {
        while (e < errorCount && m_errors[e] < i)
            ++e;
        const std::size_t errorAt = e < errorCount ? m_errors[e] : kNoError;
        if (errorAt == i) {
            ++c.charErrors;
            ++i;
            continue;
        }
        const std::size_t left = n - i;
        const std::uint8_t* p = b + i;
        std::size_t length = 0; // of the frame this start byte begins, once known
        bool known = true;      // enough characters to judge it
        bool form = false;      // the form (lengths, end delimiter) is right
        bool check = false;     // and the check sum too
        switch (p[0]) {
        case kSc:
            length = 1;
            form = check = true;
            break;
        case kSd4:
            length = kSd4Length;
            known = left >= length;
            form = check = known && p[1] <= kMaxStation && p[2] <= kMaxStation;
            break;
        case kSd1:
            length = kSd1Length;
            known = left >= length;
            form = known && p[5] == kEd;
            check = form && sum(p + 1, 3) == p[4];
            break;
        case kSd3:
            length = kSd3Length;
            known = left >= length;
            form = known && p[13] == kEd;
            check = form && sum(p + 1, 3 + kSd3DataLength) == p[12];
            break;
        case kSd2: {
            if (left < 4) {
                known = false;
                length = 4;
                break;
            }
            const std::size_t le = p[1];
            if (le < kMinLe || le > kMaxLe || p[2] != p[1] || p[3] != kSd2) {
                length = 4;
                break; // a wrong form, judged
            }
            length = le + kSd2Overhead;
            known = left >= length;
            form = known && p[le + 5] == kEd;
            check = form && sum(p + 4, le) == p[le + 4];
            break;
        }
        default:
            ++c.strayBytes;
            ++i;
            continue;
        }
        // A character with an error inside it spoils the frame, and needs no more waiting to judge.
        const bool spoilt = errorAt < i + length || (!known && errorAt != kNoError);
        if (!known && !spoilt && !final)
            break; // the rest of it is still to come
        if (known && !spoilt && check) {
            Frame f;
            if (p[0] == kSc) {
                f.kind = FrameKind::ShortAck;
            } else if (p[0] == kSd4) {
                f.kind = FrameKind::Token;
                f.da = p[1];
                f.sa = p[2];
            } else {
                const std::uint8_t* head = p[0] == kSd2 ? p + 4 : p + 1;
                f.kind = p[0] == kSd1 ? FrameKind::Sd1 : p[0] == kSd2 ? FrameKind::Sd2 : FrameKind::Sd3;
                f.da = head[0] & kAddressMask;
                f.sa = head[1] & kAddressMask;
                f.fc = head[2];
                const std::uint8_t* data = head + 3;
                std::size_t dataLength = p[0] == kSd1 ? 0 : p[0] == kSd3 ? kSd3DataLength : p[1] - 3;
                f.dsap = takeSap((head[0] & kExtensionBit) != 0, data, dataLength);
                f.ssap = takeSap((head[1] & kExtensionBit) != 0, data, dataLength);
                f.data = data;
                f.dataLength = dataLength;
            }
            f.length = length;
            ++c.goodFrames;
            c.goodBytes += length;
            if (m_sink != nullptr)
                m_sink->OnFrame(f);
            i += length;
            continue;
        }
        if (known && !spoilt && form)
            ++c.badChecksums;
        // Not a frame: the start byte was noise (or a frame's inside); look again one further on.
        ++c.strayBytes;
        ++i;
    }
    // Keep what waits, with its error positions moved along.
    m_bytes.erase(m_bytes.begin(), m_bytes.begin() + static_cast<std::ptrdiff_t>(i));
    std::size_t kept = 0;
    for (std::size_t k = 0; k < errorCount; ++k)
        if (m_errors[k] >= i)
            m_errors[kept++] = m_errors[k] - i;
    m_errors.resize(kept);
}

} // namespace fdl
