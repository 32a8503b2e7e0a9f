// Value data as k4reg shows and reads it.
#include "host/k4reg/K4regData.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace k4reg {

// Converts raw value bytes to the texts that k4reg prints or exports, and parses such texts back.
// hex and unhex are the pair for binary data, while dwordOf and parseDword produce a DWORD from
// stored bytes and from typed text. The functions share no state, and the parsers report bad input
// as nullopt, leaving the message to the caller.
std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    // Unsigned, because a negative char would give a negative index; the byte 0xAF becomes "af".
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> unhex(const std::string& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        // strtol stops at the first character it cannot use: "4g" ends after one character instead
        // of two and is refused.
        if (end != pair.c_str() + 2)
            return std::nullopt;
        out += static_cast<char>(v);
    }
    return out;
}

DWORD dwordOf(const std::string& data) {
    DWORD v = 0;
    // Data shorter than four bytes leaves the rest of v zero, and longer data is cut. On a
    // little-endian machine the bytes 00 4b 00 00 give 19200.
    std::memcpy(&v, data.data(), std::min<std::size_t>(data.size(), 4));
    return v;
}

std::string typeName(DWORD type) {
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_BINARY:
        return "REG_BINARY";
    default:
        return "REG_" + std::to_string(type);
    }
}

std::string display(const Value& v) {
    if (v.type == REG_SZ || v.type == REG_EXPAND_SZ)
        return v.data;
    // A DWORD of another length is no proper number and falls through to hex, so none of its bytes
    // are hidden.
    if (v.type == REG_DWORD && v.data.size() == 4)
        return std::to_string(dwordOf(v.data));
    return hex(v.data);
}

std::optional<DWORD> parseDword(const std::string& text) {
    // strtoull accepts a minus sign and wraps around: "-18446744073709551615" would come out as 1.
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    // strtoull sets errno on overflow but does not clear it, so an old error would look like a new
    // one.
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<DWORD>(v);
}

std::string shown(const std::string& s) {
    std::string out;
    for (const unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            // Room for the backslash, the x, two digits and the terminating zero.
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

} // namespace k4reg
