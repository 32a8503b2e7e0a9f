// A disabled trace point is an inline test: the function that holds it calls nothing on its way
// through; the call to the facility sits only in the function's cold part.
#include <gtest/gtest.h>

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

} // namespace

TEST(DisabledTracePoint, CallsNothingOnItsWayThrough) {
    const std::string code = Disassembly();
    ASSERT_FALSE(code.empty()) << "objdump gave nothing for " << K4_PROBE_OBJECT;
    const std::string hot = Body(code, "K4DisabledPointProbe");
    ASSERT_FALSE(hot.empty()) << code;
    EXPECT_EQ(hot.find("call"), std::string::npos) << hot;
    // The level's gate is compared in place (TRC_INFO is bit 6, the gate 8 bytes each: 48 bytes
    // in, which the PC-relative relocation shows 4 bytes less) ...
    EXPECT_NE(hot.find("g_trcGates+0x2c"), std::string::npos) << hot;
    // ... and the record is written from the cold part only.
    const std::string cold = Body(code, "K4DisabledPointProbe.cold");
    EXPECT_NE(cold.find("call"), std::string::npos) << code;
}
