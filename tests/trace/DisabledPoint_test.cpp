// A disabled trace point is an inline test: the function that holds it calls nothing on its way
// through; the call to the facility sits only in the function's cold part.
#include "trace/K4otrc.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <sstream>
#include <string>

namespace {

std::string Disassembly() {
    const std::string cmd =
        std::string("objdump -dr --no-show-raw-insn '") + K4_PROBE_OBJECT + "' 2>/dev/null";
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        std::size_t n = 0;
        while ((n = std::fread(buf, 1, sizeof buf, p)) > 0)
            out.append(buf, n);
        ::pclose(p);
    }
    return out;
}

// The instructions of one symbol: the lines after "<name>:" up to the next blank line.
std::string Body(const std::string& disassembly, const std::string& symbol) {
    const std::string head = "<" + symbol + ">:\n";
    const std::size_t at = disassembly.find(head);
    if (at == std::string::npos)
        return {};
    const std::size_t from = at + head.size();
    const std::size_t to = disassembly.find("\n\n", from);
    return disassembly.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

// The operand objdump shows for the gate of `level`: its offset in g_trcGates, less the 4 bytes
// of the displacement itself that an x86-64 PC-relative relocation counts from.
std::string GateOperand(std::uint32_t level) {
    const long offset = static_cast<long>(offsetof(TrcGates, expected) +
                                          __builtin_ctz(level) * sizeof(TrcGates{}.expected[0])) -
                        4;
    char text[64];
    std::snprintf(text, sizeof text, "g_trcGates%s0x%lx", offset < 0 ? "-" : "+",
                  offset < 0 ? -offset : offset);
    return text;
}

} // namespace

TEST(DisabledTracePoint, CallsNothingOnItsWayThrough) {
#if !(defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__))
    GTEST_SKIP() << "reads the x86-64 code of GCC, which puts the unlikely path into a .cold part";
#endif
    const std::string code = Disassembly();
    ASSERT_FALSE(code.empty()) << "objdump gave nothing for " << K4_PROBE_OBJECT;
    const std::string hot = Body(code, "K4DisabledPointProbe");
    ASSERT_FALSE(hot.empty()) << code;
    EXPECT_EQ(hot.find("call"), std::string::npos) << hot;
    // The level's gate is compared in place ...
    EXPECT_NE(hot.find(GateOperand(TRC_INFO)), std::string::npos) << GateOperand(TRC_INFO) << "\n" << hot;
    // ... and the record is written from the cold part only.
    const std::string cold = Body(code, "K4DisabledPointProbe.cold");
    EXPECT_NE(cold.find("call"), std::string::npos) << code;
}
