// The k4trace tool against a running trace facility: settings it changes reach this process at its
// next trace point, and the ring it prints is what was written, oldest line first.
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <algorithm>
#include <fcntl.h>
#include <sys/mman.h>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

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

// A stopped process that holds the trace lock: the setting is written all the same and the tool
// says that running processes were not told, after the settable wait, not the whole time-out.
TEST(K4traceTool, ALockHeldElsewhereLeavesTheSettingWrittenAndSaysSo) {
    TraceEnv env;
    env.setVariable("K4_TRACE_LOCK_MS", "0");
    const pid_t holder = TraceEnv::holdTraceLock();
    ASSERT_GT(holder, 0);
    const ToolRun r = k4trace("set Level 0x48");
    TraceEnv::endHolder(holder);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "k4trace: setting written, but running processes could not be told\n");
    EXPECT_NE(k4trace("show").out.find("Level = 0x48\n"), std::string::npos);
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

// The ring as a writer in another state leaves it: its header, a place taken, a slot, the damage log.
class RingPoke {
public:
    RingPoke() {
        h_ = OpenFileMappingA(FILE_MAP_WRITE, FALSE, trc::kRingName);
        if (h_ != nullptr)
            view_ = static_cast<unsigned char*>(MapViewOfFile(h_, FILE_MAP_WRITE, 0, 0, 0));
    }
    ~RingPoke() {
        if (view_ != nullptr)
            UnmapViewOfFile(view_);
        if (h_ != nullptr)
            CloseHandle(h_);
    }
    bool ok() const { return view_ != nullptr; }
    std::uint32_t size() const { return trc::ReadRingHeader(view_).dataSize; }
    std::uint64_t position() const { return trc::ReadRingHeader(view_).position(); }
    // Takes `n` bytes at the write position the way a writer does, and puts `bytes` there.
    std::uint64_t take(const std::string& bytes) {
        const std::uint64_t at = position();
        put(at, bytes);
        const std::uint64_t next = at + bytes.size();
        const std::uint64_t word = (next / size()) << 32 | (next % size());
        __atomic_store_n(reinterpret_cast<std::uint64_t*>(view_), word, __ATOMIC_RELEASE);
        return at;
    }
    void put(std::uint64_t at, const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size(); ++i)
            view_[trc::kRingHeaderBytes + (at + i) % size()] = static_cast<unsigned char>(bytes[i]);
    }
    // A slot that says its owner is writing [start, end).
    void writing(std::uint32_t owner, std::uint64_t start, std::uint64_t end) {
        auto* slot = const_cast<trc::RingSlot*>(trc::RingSlots(view_, size())) + trc::kRingSlotCount - 1;
        *slot = trc::RingSlot{owner, 0, 7, start, end, {}};
    }
    // A damage log entry: [start, end) was written late, over the lines at the positions whole
    // rings after it, before the write position was `seen`.
    void damaged(std::uint64_t start, std::uint64_t end, std::uint64_t seen) {
        auto* log = const_cast<trc::RingDamage*>(trc::RingDamageLog(view_, size()));
        log[0] = trc::RingDamage{2, start, end, seen};
    }

private:
    HANDLE h_ = nullptr;
    unsigned char* view_ = nullptr;
};

// A process id that no process has (a child that has ended and been waited for).
std::uint32_t goneProcess() {
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ::waitpid(child, nullptr, 0);
    return static_cast<std::uint32_t>(child);
}

// Places in the ring whose bytes are not (or no longer) the line a writer meant: still being
// written, left by a writer that died, or written over by a writer held up for a whole ring. The
// older bytes in them hold line ends at other places, so they would read as cut lines; the reader
// leaves out those places, and stops at a place still being written.
TEST(K4traceTool, RingLeavesOutPlacesThatAreNotWrittenWhole) {
    // The rest of older lines, as a place holds them between being taken and being written.
    const std::string older = "e 00012 \r\nA:  ze\r\nA:  z";
    const std::uint32_t self = static_cast<std::uint32_t>(::getpid());
    const std::uint32_t gone = goneProcess();
    struct Case {
        const char* what;
        std::string place;   // the bytes in the taken place ("" for none)
        std::uint32_t owner; // the slot's owner while writing there
        bool heldUpFor1Ring; // the slot or the damage log names the place a ring before "zwei"
        bool damageLogged;   // the late writer has finished and logged it
        const char* shown;
    } cases[] = {
        {"still being written", older, self, false, false, "A:  eins \nA:  zwei \n"},
        {"writer died before its line end", older, gone, false, false, "A:  eins \nA:  zwei \n"},
        {"writer died after its line end", older + "\r\n", gone, false, false,
         "A:  eins \nA:  zwei \nA:  drei \n"},
        {"writer held up for a ring, still writing", "", self, true, false, "A:  eins \nA:  drei \n"},
        {"writer held up for a ring, done", "", self, true, true, "A:  eins \nA:  drei \n"},
    };
    for (const Case& c : cases) {
        TraceEnv env;
        env.useRing("100");
        TrcStart(nullptr);
        RingPoke ring;
        ASSERT_TRUE(ring.ok()) << c.what;
        // Wrap the ring once, so that the lines below are all it shows.
        for (int i = 0; i < 8; ++i)
            K4TRACE(TRC_INFO, "A: ", "vorher %d", i);
        K4TRACE(TRC_INFO, "A: ", "eins");
        const std::uint64_t zwei = ring.position();
        K4TRACE(TRC_INFO, "A: ", "zwei");
        if (!c.place.empty()) {
            const std::uint64_t at = ring.take(c.place);
            ring.writing(c.owner, at, at + c.place.size());
        }
        K4TRACE(TRC_INFO, "A: ", "drei");
        if (c.heldUpFor1Ring) {
            // Its place was 3 bytes into the line before "zwei" a ring earlier; it wrote "A:  w" there
            // late, over "zwei".
            const std::uint64_t late = zwei - ring.size() + 3;
            ring.put(late + ring.size(), "A:  w");
            if (c.damageLogged)
                ring.damaged(late, late + 5, ring.position());
            else
                ring.writing(c.owner, late, late + 5);
        }
        // The lines before "eins" that the ring still holds are whole; those after are the question.
        const std::string out = k4trace("ring").out;
        const std::size_t from = out.find("A:  eins");
        EXPECT_EQ(out.substr(0, from).find_first_not_of("A:  vorher 01234567\n"), std::string::npos) << out;
        EXPECT_EQ(from == std::string::npos ? out : out.substr(from), c.shown) << c.what;
    }
}

// The reader copies the ring without the trace lock (it takes it for the header words only), so
// a tracer never waits for the copy, and writers go on while it copies: places taken but not yet
// written, lines half written and bytes overwritten meanwhile must never show as lines. Writers of
// lines of changing length (so that older bytes under a new place hold line ends at other places)
// hammer a small ring from several processes while the tool copies it again and again; every line
// shown must be one a writer wrote, whole, and each writer's lines in the order it wrote them.
TEST(K4traceTool, RingIsCopiedWithoutHoldingTheLock) {
    TraceEnv env;
    env.useRing("200000");
    TrcStart(nullptr);
    // The n-th line of a writer: its number and a run of dots whose length follows from n.
    const auto dots = [](int n) { return std::string(static_cast<std::size_t>(n * 7 % 23), '.'); };
    // More writers than cores, so that some are held up in the middle of a line as well.
    const int kWriters = static_cast<int>(std::max(4u, std::thread::hardware_concurrency() + 2));
    auto* stop = static_cast<volatile int*>(
        ::mmap(nullptr, sizeof(int), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0));
    ASSERT_NE(stop, MAP_FAILED);
    *stop = 0;
    std::vector<pid_t> writers(static_cast<std::size_t>(kWriters));
    for (int w = 0; w < kWriters; ++w) {
        writers[static_cast<std::size_t>(w)] = ::fork();
        if (writers[static_cast<std::size_t>(w)] == 0) {
            for (int i = 0; __atomic_load_n(stop, __ATOMIC_RELAXED) == 0; ++i)
                K4TRACE(TRC_INFO, "A: ", "w%d %07d %s", w, i, dots(i).c_str());
            ::_exit(0);
        }
    }
    int torn = 0;
    int shown = 0;
    int copies = 0;
    for (; copies < 40 && torn < 5; ++copies) {
        const ToolRun run = k4trace("ring");
        EXPECT_EQ(run.status, 0) << run.out;
        std::vector<int> last(static_cast<std::size_t>(kWriters), -1);
        for (const std::string& l : TraceEnv::lines(run.out)) {
            int w = -1;
            int n = -1;
            char want[96] = {};
            if (std::sscanf(l.c_str(), "A:  w%d %d", &w, &n) == 2 && w >= 0 && w < kWriters && n >= 0)
                std::snprintf(want, sizeof want, "A:  w%d %07d %s ", w, n, dots(n).c_str());
            const bool whole = l == want;
            if (!whole || n <= last[static_cast<std::size_t>(w)]) {
                ADD_FAILURE() << "copy " << copies << ": " << (whole ? "out of order" : "torn") << ": \"" << l
                              << "\"";
                ++torn;
            } else {
                last[static_cast<std::size_t>(w)] = n;
                ++shown;
            }
        }
    }
    __atomic_store_n(stop, 1, __ATOMIC_RELAXED);
    for (const pid_t pid : writers)
        ::waitpid(pid, nullptr, 0);
    ::munmap(const_cast<int*>(stop), sizeof(int));
    EXPECT_GT(shown, 0) << "no line was shown while the writers wrote";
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
