// The trace message without the stdio machinery for the common conversions: the message is the
// largest part of a record's own work, and most of it is a few %s and %d.
#include "K4otrcFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace trc {

namespace {

// Appends to a buffer of `size` bytes, counting what does not fit as vsnprintf does. The texts of
// a message are short: copied a byte at a time as they are read, not measured and copied.
class Sink {
public:
    Sink(char* out, std::size_t size) : out_(out), d_(out), end_(out + (size > 0 ? size - 1 : 0)) {}
    void put(char c) {
        if (d_ != end_) [[likely]]
            *d_++ = c;
        else
            ++lost_;
    }
    void put(const char* s, std::size_t n) {
        for (const char* e = s + n; s != e; ++s)
            put(*s);
    }
    // A text up to its end.
    void puts(const char* s) {
        while (*s != '\0' && d_ != end_)
            *d_++ = *s++;
        if (*s != '\0')
            lost_ += std::strlen(s);
    }
    // The format's text up to its next conversion or its end; returns where it stopped.
    const char* putLiteral(const char* p) {
        for (char c = *p; c != '\0' && c != '%'; c = *++p)
            put(c);
        return p;
    }
    int finish(std::size_t size) {
        if (size > 0)
            *d_ = '\0';
        return static_cast<int>(static_cast<std::size_t>(d_ - out_) + lost_);
    }

private:
    char* out_;
    char* d_;
    char* end_;
    std::size_t lost_ = 0;
};

enum class Width { Int, Long, LongLong, Size };

// "00" to "99": decimal numbers are written two digits per division.
constexpr struct DigitPairs {
    char text[200];
    constexpr DigitPairs() : text() {
        for (int i = 0; i < 100; ++i) {
            text[2 * i] = static_cast<char>('0' + i / 10);
            text[2 * i + 1] = static_cast<char>('0' + i % 10);
        }
    }
} kDigitPairs;

// The base is a constant so that the digits come from multiplications, not from divisions.
template <unsigned Base, bool Upper = false> void putUnsigned(Sink& sink, unsigned long long v) {
    char text[24];
    char* end = text + sizeof text;
    char* d = end;
    if constexpr (Base == 10) {
        // 32-bit divisions where the value allows: most numbers of a message are small.
        while (v > 0xFFFFFFFFull) {
            const unsigned pair = static_cast<unsigned>(v % 100);
            v /= 100;
            d -= 2;
            std::memcpy(d, kDigitPairs.text + 2 * pair, 2);
        }
        auto w = static_cast<std::uint32_t>(v);
        while (w >= 100) {
            const unsigned pair = w % 100;
            w /= 100;
            d -= 2;
            std::memcpy(d, kDigitPairs.text + 2 * pair, 2);
        }
        if (w >= 10) {
            d -= 2;
            std::memcpy(d, kDigitPairs.text + 2 * w, 2);
        } else {
            *--d = static_cast<char>('0' + w);
        }
    } else {
        const char* digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
        do {
            *--d = digits[v % Base];
            v /= Base;
        } while (v != 0);
    }
    sink.put(d, static_cast<std::size_t>(end - d));
}

long long signedArgument(Width w, va_list& ap) {
    switch (w) {
    case Width::Long:
        return va_arg(ap, long);
    case Width::LongLong:
        return va_arg(ap, long long);
    case Width::Size:
        return static_cast<long long>(va_arg(ap, std::size_t));
    default:
        return va_arg(ap, int);
    }
}

unsigned long long unsignedArgument(Width w, va_list& ap) {
    switch (w) {
    case Width::Long:
        return va_arg(ap, unsigned long);
    case Width::LongLong:
        return va_arg(ap, unsigned long long);
    case Width::Size:
        return va_arg(ap, std::size_t);
    default:
        return va_arg(ap, unsigned int);
    }
}

// The whole text, or false at the first conversion that is not written here (nothing of `ap` is
// then of use: the caller starts again with a copy).
bool formatDirect(Sink& sink, const char* fmt, va_list& ap) {
    const char* p = fmt;
    for (;;) {
        p = sink.putLiteral(p);
        if (*p == '\0')
            return true;
        ++p;
        Width w = Width::Int;
        if (*p == 'l') {
            ++p;
            w = Width::Long;
            if (*p == 'l') {
                ++p;
                w = Width::LongLong;
            }
        } else if (*p == 'z') {
            ++p;
            w = Width::Size;
        }
        switch (*p++) {
        case 'd':
        case 'i': {
            const long long v = signedArgument(w, ap);
            if (v < 0)
                sink.put('-');
            putUnsigned<10>(sink, v < 0 ? 0ull - static_cast<unsigned long long>(v)
                                        : static_cast<unsigned long long>(v));
            break;
        }
        case 'u':
            putUnsigned<10>(sink, unsignedArgument(w, ap));
            break;
        case 'x':
            putUnsigned<16>(sink, unsignedArgument(w, ap));
            break;
        case 'X':
            putUnsigned<16, true>(sink, unsignedArgument(w, ap));
            break;
        case 'c':
            if (w != Width::Int)
                return false; // %lc is a wide character
            sink.put(static_cast<char>(va_arg(ap, int)));
            break;
        case 's': {
            if (w != Width::Int)
                return false; // %ls is a wide string
            const char* s = va_arg(ap, const char*);
            if (s == nullptr)
                s = "(null)";
            sink.puts(s);
            break;
        }
        case '%':
            if (w != Width::Int)
                return false;
            sink.put('%');
            break;
        default:
            return false;
        }
    }
}

} // namespace

int FormatMessage(char* out, std::size_t size, const char* fmt, va_list ap) {
    va_list work;
    va_copy(work, ap);
    Sink sink(out, size);
    const bool direct = formatDirect(sink, fmt, work);
    va_end(work);
    if (direct)
        return sink.finish(size);
    return std::vsnprintf(out, size, fmt, ap);
}

} // namespace trc
