// The trace message's own formatter must give exactly what vsnprintf gives, cut or not, and hand
// every format it does not write itself to vsnprintf.
#include <climits>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <gtest/gtest.h>
#include <string>

#include "trace/K4otrcFormat.h"

namespace {

struct Made {
    std::string text;
    int result;
};

using Formatter = int (*)(char*, std::size_t, const char*, va_list);

Made made(Formatter format, std::size_t size, const char* fmt, ...) {
    char out[64];
    std::memset(out, '#', sizeof out);
    va_list ap;
    va_start(ap, fmt);
    const int n = format(out, size, fmt, ap);
    va_end(ap);
    return {std::string(out, sizeof out), n};
}

// Each case with the whole buffer and cut in the middle, at the first byte and with no room.
#define SAME(fmt, ...)                                                                                       \
    for (std::size_t size : {std::size_t{64}, std::size_t{7}, std::size_t{1}, std::size_t{0}}) {             \
        const Made a = made(trc::FormatMessage, size, fmt, __VA_ARGS__);                                     \
        const Made b = made(std::vsnprintf, size, fmt, __VA_ARGS__);                                         \
        EXPECT_EQ(a.text, b.text) << fmt << " in " << size;                                                  \
        EXPECT_EQ(a.result, b.result) << fmt << " in " << size;                                              \
    }

TEST(TraceMessage, WrittenConversionsGiveWhatVsnprintfGives) {
    SAME("Wert %d fuer '%s' uebernommen, Status %d", 187500, "baudrate", 0);
    SAME("%d %i %d %d", 0, -1, INT_MIN, INT_MAX);
    SAME("%u %x %X", UINT_MAX, 0xdeadbeefu, 0xabcu);
    SAME("%ld %lu %lx %lX", LONG_MIN, ULONG_MAX, 0x1234abcdUL, ULONG_MAX);
    SAME("%lld %llu", LLONG_MIN, ULLONG_MAX);
    SAME("%zu bytes, %zd", std::size_t{4096}, static_cast<std::ptrdiff_t>(-3));
    SAME("[%c%c] 100%%", 'A', 0xE4);
    SAME("%s|%s|%s", "", static_cast<const char*>(nullptr), "Gerät ändern");
    SAME("no conversion at all, but longer than the cut%s", "");
}

TEST(TraceMessage, OtherFormatsGoToVsnprintf) {
    SAME("%5d|%-5s|%05x", 42, "ab", 0x1f);
    SAME("%.3s %.2f %p", "abcdef", 3.14159, reinterpret_cast<void*>(0x1000));
    SAME("%s then %+d and %hhu", "text", 7, 300);
    SAME("%s %lc %ls", "wide", L'x', L"w");
}

} // namespace
