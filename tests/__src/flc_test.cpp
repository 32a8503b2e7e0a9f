// The online link on the simulated driver in this process: open modes and their fall-back, the
// request lengths the driver receives, closing; and the confirmation reader on plain byte blocks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "__src/flc.h"
#include "__src/flcconfirm.h"
#include "platform/k4onlinx/K4ONLINX.h"
#include "tests/K4TestEnvironment.h"

namespace {

class FlcTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_env.enter("k4flc", {}));
        UseScenario("profibus-found");
        K4OnlinxClearRequestLog();
    }
    void TearDown() override {
        m_flc.Close();
        m_env.leave();
    }
    void UseScenario(const char* name) { m_env.set("K4_DRIVER_SCENARIO", name); }

    k4test::Environment m_env;
    FLC m_flc;
};

TEST_F(FlcTest, OpenModesAndTheFallBackWithoutTheAsynchronousEntry) {
    // Mode 7 is refused before any handle is taken, so m_hPbDriver keeps the -1 that stands for no
    // link.
    EXPECT_EQ(m_flc.Open(7, "T", nullptr, 0x8064, 2), FLC_ERR_OPEN_MODE);
    EXPECT_EQ(m_flc.m_hPbDriver, -1);

    EXPECT_EQ(m_flc.Open(FLC_OPEN_SYNC, "T", nullptr, 0x8064, 0), OPEN_SYNC);
    EXPECT_GE(m_flc.m_hPbDriver, 0);
    EXPECT_TRUE(K4OnlinxRequestLog().empty()); // a synchronous open asks nothing
    m_flc.Close();

    UseScenario("no-async-entry");
    EXPECT_EQ(m_flc.Open(FLC_OPEN_ASYNC, "T", nullptr, 0x8064, 2), FLC_ERR_ASYNC_OPEN);
    // FLC_OPEN_ANY ends in a synchronous open where FLC_OPEN_ASYNC alone failed. The return value
    // tells the caller which mode it got.
    EXPECT_EQ(m_flc.Open(FLC_OPEN_ANY, "T", nullptr, 0x8064, 2), OPEN_SYNC);
    m_flc.Close();

    UseScenario("driver-absent");
    // With no driver at all the fall-back fails too, and the caller sees the code of that last,
    // synchronous attempt.
    EXPECT_EQ(m_flc.Open(FLC_OPEN_ANY, "T", nullptr, 0x8064, 2), FLC_ERR_SYNC_OPEN);
    EXPECT_EQ(SCP_get_errno(), K4ONLINX_ERR_NO_DRIVER);
}

TEST_F(FlcTest, SendGivesTheDriverHeaderPlusDataAndItsErrorNumberWhenRefused) {
    ASSERT_EQ(m_flc.Open(FLC_OPEN_SYNC, "T", nullptr, 0x8064, 0), OPEN_SYNC);
    // The 80-byte header goes out even without data: 80 + 60 = 140 bytes here, 80 + 0 = 80 for the
    // next call.
    EXPECT_EQ(m_flc.Send(0x28, 4, 60), 0);
    EXPECT_EQ(m_flc.Send(0x2B, 2, 0), 0);
    const std::vector<K4OnlinxRequest> log = K4OnlinxRequestLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].block.size(), 140u);
    EXPECT_EQ(log[1].block.size(), 80u);
    m_flc.Close();
    // Without an open driver the call still goes out, with handle -1, and the driver says why.
    EXPECT_EQ(m_flc.Send(0x28, 4, 60), K4ONLINX_ERR_BAD_HANDLE);

    UseScenario("send-refused");
    ASSERT_EQ(m_flc.Open(FLC_OPEN_SYNC, "T", nullptr, 0x8064, 0), OPEN_SYNC);
    EXPECT_EQ(m_flc.Send(0x28, 4, 60), K4ONLINX_ERR_SEND_REFUSED);
    m_flc.Close();
    // A refused start-result request fails the asynchronous open instead of leaving it pending.
    EXPECT_LT(m_flc.OpenAsync("T", nullptr, 0x8064, 2), 0);
}

TEST_F(FlcTest, CloseLeavesNoHandleEvenTwice) {
    // The count is compared with its value at the start, so handles held elsewhere in the process
    // do not matter. A second Close that released once more would show as one less than before.
    const int before = K4OnlinxOpenHandles();
    ASSERT_EQ(m_flc.Open(FLC_OPEN_ASYNC, "T", nullptr, 0x8064, 2), OPEN_ASYNC);
    EXPECT_EQ(K4OnlinxOpenHandles(), before + 1);
    m_flc.Close();
    m_flc.Close();
    EXPECT_EQ(m_flc.m_hPbDriver, -1);
    EXPECT_EQ(K4OnlinxOpenHandles(), before);
}

// A confirmation header with the given fields, and a report behind it.
std::vector<BYTE> Block(std::size_t length, BYTE subsystem, BYTE opcode, WORD service, WORD offset) {
    std::vector<BYTE> b(length, 0);
    auto put16 = [&](std::size_t off, WORD v) {
        // Both bytes must fit, or the field is left out, so a short length cannot write past the
        // vector. The low byte comes first: 330 is 0x014A and is stored as 4A 01.
        if (off + 1 < b.size()) {
            b[off] = static_cast<BYTE>(v & 0xFF);
            b[off + 1] = static_cast<BYTE>(v >> 8);
        }
    };
    if (length > 13) {
        b[12] = subsystem;
        b[13] = opcode;
    }
    // This 4 is what the reader must hand back as wStatusTag.
    put16(5, 4);
    put16(21, offset);
    put16(38, service);
    put16(60, 0);
    return b;
}

TEST(FlcConfirmationTest, ReaderNeverReadsBeyondTheBytesReceived) {
    struct Case {
        const char* what;
        std::vector<BYTE> block;
        FlcConfirmation::Kind kind;
    };
    // The report starts at 80 and its fields take 25 bytes, so 105 bytes are just enough and 104
    // are not. Offset 0xFFFF guards the sum: 65535 + 25 would wrap to 24 in 16 bits and seem to
    // lie inside the block.
    const Case cases[] = {
        {"empty", {}, FlcConfirmation::NOTHING},
        {"79 bytes", Block(79, 0x22, 1, 0x28, 80), FlcConfirmation::TOO_SHORT},
        {"other subsystem", Block(140, 0x23, 1, 0x28, 80), FlcConfirmation::FOREIGN},
        {"request opcode", Block(140, 0x22, 0, 0x28, 80), FlcConfirmation::WRONG_OPCODE},
        {"start result", Block(80, 0x22, 1, 0x2B, 80), FlcConfirmation::START_RESULT},
        {"other service", Block(80, 0x22, 1, 0x30, 80), FlcConfirmation::OTHER_SERVICE},
        {"report", Block(140, 0x22, 1, 0x28, 80), FlcConfirmation::REPORT},
        {"report fields end at the last byte", Block(105, 0x22, 1, 0x28, 80), FlcConfirmation::REPORT},
        {"one byte short of the fields", Block(104, 0x22, 1, 0x28, 80), FlcConfirmation::REPORT_OUTSIDE},
        {"offset beyond the block", Block(140, 0x22, 1, 0x28, 330), FlcConfirmation::REPORT_OUTSIDE},
        {"offset at the 16-bit limit", Block(340, 0x22, 1, 0x28, 0xFFFF), FlcConfirmation::REPORT_OUTSIDE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A copy of exactly the received length, so that a sanitizer sees any read past it.
        std::vector<BYTE> exact(c.block);
        // An empty vector's data() need not be null, so the null pointer with length 0 is passed
        // explicitly.
        const FlcConfirmation r = FlcReadConfirmation(exact.empty() ? nullptr : exact.data(), exact.size());
        EXPECT_EQ(r.nKind, c.kind);
        if (r.nKind == FlcConfirmation::REPORT) {
            // pReport points into the caller's bytes and is no copy, so it is valid only as long
            // as that block lives.
            EXPECT_EQ(r.pReport, exact.data() + 80);
            EXPECT_EQ(r.wStatusTag, 4);
        }
    }
}

} // namespace
