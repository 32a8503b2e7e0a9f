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
        if (used_ < room_) {
            const std::size_t fit = n < room_ - used_ ? n : room_ - used_;
            std::memcpy(out_ + used_, s, fit);
        }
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

// The base is a constant so that the digits come from multiplications, not from divisions.
template <unsigned Base, bool Upper = false> void putUnsigned(Sink& sink, unsigned long long v) {
    const char* digits = Upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char text[24];
    char* end = text + sizeof text;
    char* d = end;
    do {
        *--d = digits[v % Base];
        v /= Base;
    } while (v != 0);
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
        const char* percent = std::strchr(p, '%');
        if (percent == nullptr) {
            sink.put(p, std::strlen(p));
            return true;
        }
        sink.put(p, static_cast<std::size_t>(percent - p));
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
