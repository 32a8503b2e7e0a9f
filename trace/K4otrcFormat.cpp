// The trace message without the stdio machinery for the common conversions: the message is the
// largest part of a record's own work, and most of it is a few %s and %d.
#include "K4otrcFormat.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

namespace trc {

namespace {

// Appends to a buffer of `size` bytes, counting what does not fit as vsnprintf does.
class Sink {
public:
    Sink(char* out, std::size_t size) : out_(out), room_(size > 0 ? size - 1 : 0) {}
    void put(const char* s, std::size_t n) {
        if (used_ + n <= room_) [[likely]]
            std::memcpy(out_ + used_, s, n);
        else if (used_ < room_)
            std::memcpy(out_ + used_, s, room_ - used_);
        used_ += n;
    }
    void put(char c) {
        if (used_ < room_)
            out_[used_] = c;
        ++used_;
    }
    int finish(std::size_t size) {
        if (size > 0)
            out_[used_ < room_ ? used_ : room_] = '\0';
        return static_cast<int>(used_);
    }

private:
    char* out_;
    std::size_t room_;
    std::size_t used_ = 0;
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
        // The text up to the next conversion: short runs, cheaper to walk than to search.
        const char* percent = p;
        while (*percent != '\0' && *percent != '%')
            ++percent;
        sink.put(p, static_cast<std::size_t>(percent - p));
        if (*percent == '\0')
            return true;
        p = percent + 1;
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
            sink.put(s, std::strlen(s));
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
