// Well-formed UTF-8 as RFC 3629 has it (no overlong forms, no surrogates, nothing beyond
// U+10FFFF): the one check of every reader and writer of text that must be UTF-8 (JSON files,
// resource scripts, the catalog), and the one cut of such text to a length. Header-only, so that
// the resource compiler needs no library.
#pragma once

#include <cstddef>
#include <string_view>

namespace k4text {

// The length of the well-formed sequence at `p` (before `end`) that starts with a byte of 0x80 or
// above; 0 when it is ill-formed (overlong, a surrogate, beyond U+10FFFF, cut short).
inline std::size_t utf8SequenceLength(const unsigned char* p, const unsigned char* end) {
    const unsigned char b = p[0];
    std::size_t n = 0;
    unsigned char lo = 0x80, hi = 0xBF; // the range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0)
            lo = 0xA0;
        else if (b == 0xED)
            hi = 0x9F;
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        if (b == 0xF0)
            lo = 0x90;
        else if (b == 0xF4)
            hi = 0x8F;
    } else {
        return 0;
    }
    if (static_cast<std::size_t>(end - p) < n || p[1] < lo || p[1] > hi)
        return 0;
    for (std::size_t i = 2; i < n; ++i)
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    return n;
}

inline bool isUtf8(std::string_view text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (*p < 0x80) {
            ++p;
            continue;
        }
        const std::size_t n = utf8SequenceLength(p, end);
        if (n == 0)
            return false;
        p += n;
    }
    return true;
}

// How many of the first `n` bytes of `s` remain when a character that they end inside of is left
// out: a text cut to a buffer or a line must not end in half a character, which would make all of
// it ill-formed. Only the `n` bytes are read, so it serves a text already cut short.
inline std::size_t utf8WholePrefix(const char* s, std::size_t n) {
    std::size_t lead = n;
    while (lead > 0 && n - lead < 4 && (static_cast<unsigned char>(s[lead - 1]) & 0xC0) == 0x80)
        --lead;
    if (lead == 0)
        return n;
    const auto c = static_cast<unsigned char>(s[lead - 1]);
    const std::size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
    return n - (lead - 1) < length ? lead - 1 : n;
}

} // namespace k4text
