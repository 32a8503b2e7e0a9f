// The k4trace tool against a running trace facility: settings it changes reach this process at its
// next trace point, and the ring it prints is what was written, oldest line first.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <string>

#include "tests/trace/TraceEnv.h"
#include "trace/K4otrc.h"
#include "trace/K4otrcRingLayout.h"

namespace {

struct ToolRun {
    int status;
    std::string out;
};

ToolRun k4trace(const std::string& args) {
    const std::string cmd = std::string(K4TRACE_PROGRAM) + " " + args + " 2>&1";
    FILE* p = ::popen(cmd.c_str(), "r");
    ToolRun r{-1, {}};
    if (p == nullptr)
        return r;
    char buf[4096];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
        r.out.append(buf, n);
    const int st = ::pclose(p);
    r.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return r;
}

TEST(K4traceTool, SetAndUnsetReachARunningProcess) {
    TraceEnv env;
    env.set("Output", "DBG");
    env.set("Format", "TEXT");
    env.set("Level", "0");
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "off");
    ASSERT_EQ(k4trace("set Level 0x48").status, 0);
    K4TRACE(TRC_INFO, "A: ", "on");
    K4TRACE(TRC_RETURN, "A: ", "not this level");
    ASSERT_EQ(k4trace("unset Level").status, 0);
    K4TRACE(TRC_INFO, "A: ", "off again");
    EXPECT_EQ(env.debugOutput(), "A:  on \n");

    const ToolRun shown = k4trace("show");
    EXPECT_EQ(shown.status, 0);
    EXPECT_NE(shown.out.find("Output = DBG\n"), std::string::npos) << shown.out;
    EXPECT_EQ(shown.out.find("Level"), std::string::npos) << shown.out;
    EXPECT_NE(shown.out.find("change count 2\n"), std::string::npos) << shown.out;
}

TEST(K4traceTool, RingIsPrintedOldestLineFirstAfterAWrap) {
    TraceEnv env;
    env.useRing("100");
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "eins");
    K4TRACE(TRC_INFO, "A: ", "zwei");
    EXPECT_EQ(k4trace("ring").out, "A:  eins \nA:  zwei \n");
    for (const char* word : {"drei", "vier", "fuenf", "sechs", "sieben", "acht", "neun"})
        K4TRACE(TRC_INFO, "A: ", "%s", word);
    // 103 bytes went into 100: "neun" ends 3 bytes into the data area, over the start of "eins",
    // whose rest is skipped.
    EXPECT_EQ(k4trace("ring").out,
              "A:  zwei \nA:  drei \nA:  vier \nA:  fuenf \nA:  sechs \nA:  sieben \nA:  acht \nA:  neun \n");
    EXPECT_NE(k4trace("show").out.find("ring: data size 100, write offset 3, wraps 1, enabled 1, attached 1"),
              std::string::npos);
}

// Lines that fill the ring exactly: after a wrap the write offset lies on a line boundary, and the
// oldest line there is whole.
TEST(K4traceTool, RingShowsEveryWholeLineWhenTheOffsetIsOnALineBoundary) {
    TraceEnv env;
    env.useRing("58");
    TrcStart(nullptr);
    // "A:  " + 22 + " " + "\r\n" = 29 bytes
    const auto line = [](int i) { return "Zeile " + std::to_string(i) + std::string(15, '.'); };
    struct Case {
        int lines;
        const char* header;
    } cases[] = {{2, "write offset 58, wraps 0"},
                 {3, "write offset 29, wraps 1"},
                 {4, "write offset 58, wraps 1"},
                 {5, "write offset 29, wraps 2"}};
    int written = 0;
    for (const Case& c : cases) {
        for (; written < c.lines; ++written)
            K4TRACE(TRC_INFO, "A: ", "%s", line(written + 1).c_str());
        EXPECT_EQ(k4trace("ring").out, "A:  " + line(c.lines - 1) + " \nA:  " + line(c.lines) + " \n")
            << c.lines << " lines";
        EXPECT_NE(k4trace("show").out.find(c.header), std::string::npos) << k4trace("show").out;
    }
}

// Places taken in the ring that no line was published in: one whose writer died before it could
// mark it (zeros) and one still marked unpublished. The reader leaves out those two and nothing of
// the lines around them.
TEST(K4traceTool, RingLeavesOutPlacesWithoutAPublishedLine) {
    TraceEnv env;
    env.useRing("1000");
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "eins");
    HANDLE h = OpenFileMappingA(FILE_MAP_WRITE, FALSE, trc::kRingName);
    ASSERT_NE(h, nullptr);
    auto* view = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
    ASSERT_NE(view, nullptr);
    auto* writeOffset = reinterpret_cast<std::uint32_t*>(view) + trc::kRingWriteOffset;
    unsigned char* data = view + trc::kRingHeaderBytes;
    *writeOffset += 20; // taken, never marked: the ring holds zeros there
    K4TRACE(TRC_INFO, "A: ", "zwei");
    const std::uint32_t unpublished = *writeOffset;
    *writeOffset += 12; // taken and marked, never published
    data[unpublished] = trc::kRingUnpublished;
    data[unpublished + 10] = '\r';
    data[unpublished + 11] = '\n';
    K4TRACE(TRC_INFO, "A: ", "drei");
    UnmapViewOfFile(view);
    CloseHandle(h);
    EXPECT_EQ(k4trace("ring").out, "A:  eins \nA:  zwei \nA:  drei \n");
}

// The reader copies the ring without the trace lock (it takes it for the header words only), so
// a tracer never waits for the copy of a large ring.
TEST(K4traceTool, RingIsCopiedWithoutHoldingTheLock) {
    TraceEnv env;
    env.useRing("1000");
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "eins");
    // How long the lock is held is not asserted (no timed tests); what must hold with the copy
    // made beside a tracer: every line shown is whole.
    for (int round = 0; round < 3; ++round) {
        const pid_t tracer = ::fork();
        if (tracer == 0) {
            for (int i = 0; i < 20000; ++i)
                K4TRACE(TRC_INFO, "A: ", "zeile %05d", i);
            ::_exit(0);
        }
        const ToolRun run = k4trace("ring");
        ::waitpid(tracer, nullptr, 0);
        EXPECT_EQ(run.status, 0) << run.out;
        for (const std::string& l : TraceEnv::lines(run.out))
            EXPECT_TRUE(l == "A:  eins " || (l.size() == 16 && l.rfind("A:  zeile ", 0) == 0)) << l;
    }
}

TEST(K4traceTool, FollowPrintsNewLinesAsTheyAreWritten) {
    TraceEnv env;
    env.useRing("300");
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "vorher");
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl(K4TRACE_PROGRAM, K4TRACE_PROGRAM, "ring", "--follow", static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    std::string seen;
    auto readUntil = [&](const std::string& want) {
        char buf[512];
        while (seen.find(want) == std::string::npos) {
            const ssize_t n = ::read(out[0], buf, sizeof buf);
            if (n <= 0)
                return false;
            seen.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    };
    ASSERT_TRUE(readUntil("A:  vorher \n"));
    // Enough lines to wrap the 300 bytes more than once while the tool follows.
    for (int i = 0; i < 40; ++i)
        K4TRACE(TRC_INFO, "A: ", "neu %02d", i);
    ASSERT_TRUE(readUntil("A:  neu 39 \n"));
    ::kill(pid, SIGTERM);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(out[0]);
    EXPECT_EQ(seen.substr(0, 12), "A:  vorher \n");
    // Lines may be skipped when the ring overran between two looks, but never cut or reordered.
    int last = -1;
    for (const std::string& l : TraceEnv::lines(seen.substr(12))) {
        int n = -1;
        ASSERT_EQ(std::sscanf(l.c_str(), "A:  neu %d ", &n), 1) << l;
        EXPECT_GT(n, last);
        EXPECT_EQ(l, "A:  neu " + std::string(n < 10 ? "0" : "") + std::to_string(n) + " ");
        last = n;
    }
}

} // namespace
