// Several processes tracing at once: every record complete and in order per process, nothing lost
// but what rotation deletes, and a process that dies holding the trace lock blocks nobody.
#include <chrono>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "TraceEnv.h"
#include "trace/K4otrc.h"
#include "trace/K4otrcRingLayout.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWriters = 4;
constexpr int kRecords = 10000;

// Starts the writers together and waits for all of them.
void runWriters(int writers = kWriters, int records = kRecords) {
    std::vector<pid_t> pids(static_cast<std::size_t>(writers));
    for (int w = 0; w < writers; ++w) {
        pids[static_cast<std::size_t>(w)] = ::fork();
        if (pids[static_cast<std::size_t>(w)] == 0) {
            TrcReset();
            TrcStart(nullptr);
            const std::string pad(40, static_cast<char>('a' + w));
            for (int i = 0; i < records; ++i)
                K4TRACE(TRC_INFO, "Schreiber: ", "w%d %d %s", w, i, pad.c_str());
            TrcStop();
            ::_exit(0);
        }
    }
    for (pid_t pid : pids) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
}

// Checks that every line is one whole record and returns the record numbers per writer in the
// order they appear.
std::map<int, std::vector<int>> records(const std::vector<std::string>& lines) {
    const std::regex record(R"(Schreiber:  w(\d+) (\d+) ([a-p])\3{39} \r?)");
    std::map<int, std::vector<int>> seen;
    for (const std::string& l : lines) {
        std::smatch m;
        EXPECT_TRUE(std::regex_match(l, m, record)) << "broken line: " << l;
        if (!m.empty() && m[3].str()[0] == 'a' + std::stoi(m[1]))
            seen[std::stoi(m[1])].push_back(std::stoi(m[2]));
    }
    return seen;
}

void expectAll(const std::map<int, std::vector<int>>& seen, int writers = kWriters, int records = kRecords) {
    ASSERT_EQ(seen.size(), static_cast<std::size_t>(writers));
    for (const auto& [w, numbers] : seen) {
        ASSERT_EQ(numbers.size(), static_cast<std::size_t>(records)) << "writer " << w;
        for (int i = 0; i < records; ++i)
            ASSERT_EQ(numbers[i], i) << "writer " << w;
    }
}

TEST(TraceProcesses, FourWritersToOneFileLoseNothing) {
    TraceEnv env;
    env.useFiles();
    env.set("Byte/File", "100000000");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    runWriters();
    expectAll(records(TraceEnv::lines(TraceEnv::read(env.file("trace1.TRC")))));
    EXPECT_FALSE(fs::exists(env.file("trace2.TRC")));
}

TEST(TraceProcesses, FourWritersWithRotationKeepTheNewestRecords) {
    TraceEnv env;
    env.useFiles();
    env.set("Byte/File", "300000");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    runWriters();
    // The older file is read first; what rotation deleted is a run of each writer's first records
    // (all of them for a writer that finished early).
    const std::string t1 = TraceEnv::read(env.file("trace1.TRC"));
    const std::string t2 = TraceEnv::read(env.file("trace2.TRC"));
    ASSERT_LE(t1.size(), 300000u + 100);
    ASSERT_LE(t2.size(), 300000u + 100);
    const bool oneIsOlder =
        fs::last_write_time(env.file("trace1.TRC")) <= fs::last_write_time(env.file("trace2.TRC"));
    auto lines = TraceEnv::lines(oneIsOlder ? t1 : t2);
    for (const std::string& l : TraceEnv::lines(oneIsOlder ? t2 : t1))
        lines.push_back(l);
    EXPECT_GT(t1.size() + t2.size(), 300000u);
    const auto seen = records(lines);
    ASSERT_FALSE(seen.empty());
    for (const auto& [w, numbers] : seen) {
        ASSERT_FALSE(numbers.empty());
        EXPECT_EQ(numbers.back(), kRecords - 1) << "writer " << w;
        for (std::size_t i = 1; i < numbers.size(); ++i)
            ASSERT_EQ(numbers[i], numbers[i - 1] + 1) << "writer " << w << " lost records between files";
    }
}

// What the ring holds as another process sees it: its wrap and attach counts and the bytes up to
// the write offset.
struct RingContent {
    bool ok = false;
    std::uint32_t wraps = 0;
    std::uint32_t attached = 0;
    std::string written;
};

RingContent readRing() {
    RingContent r;
    HANDLE h = OpenFileMappingA(FILE_MAP_READ, FALSE, trc::kRingName);
    const void* p = h != nullptr ? MapViewOfFile(h, FILE_MAP_READ, 0, 0, 0) : nullptr;
    if (p != nullptr) {
        const trc::RingHeader hdr = trc::ReadRingHeader(p);
        r = RingContent{true, hdr.wrapCount, hdr.attached, std::string(trc::RingData(p), hdr.writeOffset)};
        UnmapViewOfFile(p);
    }
    if (h != nullptr)
        CloseHandle(h);
    return r;
}

// The ring takes lines without the trace lock: each writer reserves its place, so with 4, 8 and 16
// processes every record is whole, each writer's records are in its order, and none is lost while
// the ring does not wrap.
TEST(TraceProcesses, ManyWritersToTheRingLoseNothing) {
    for (const int writers : {4, 8, 16}) {
        TraceEnv env;
        env.useRing("8000000");
        const int perWriter = 64000 / writers;
        runWriters(writers, perWriter);
        const RingContent ring = readRing();
        ASSERT_TRUE(ring.ok);
        EXPECT_EQ(ring.wraps, 0u) << "no wrap";
        EXPECT_EQ(ring.attached, 0u) << "every writer detached";
        expectAll(records(TraceEnv::lines(ring.written)), writers, perWriter);
    }
}

// A writer killed while it writes holds no lock that others wait for: it leaves at most one line
// that was never published (its first byte still the unpublished mark, or zeros where it died
// before marking its place), and every other line is whole, the next writer's first one too.
TEST(TraceProcesses, AWriterKilledOnTheRingLeavesAtMostOneUnfinishedLine) {
    constexpr std::size_t kRingBytes = 8000000;
    constexpr std::size_t kStopWritingAt = kRingBytes / 2;
    TraceEnv env;
    env.useRing(std::to_string(kRingBytes));
    TrcStart(nullptr);
    int started[2];
    ASSERT_EQ(::pipe(started), 0);
    const pid_t victim = ::fork();
    if (victim == 0) {
        TrcReset();
        TrcStart(nullptr);
        [[maybe_unused]] ssize_t n = ::write(started[1], "x", 1);
        const std::string pad(40, 'b');
        for (int i = 0;; ++i) {
            K4TRACE(TRC_INFO, "Schreiber: ", "w1 %d %s", i % 100000, pad.c_str());
            // A parent that a loaded machine keeps from running must not find a wrapped ring: past
            // half the ring the writer stops and waits for its kill.
            if (i % 1000 == 999 && readRing().written.size() > kStopWritingAt)
                for (;;)
                    ::pause();
        }
    }
    char c = 0;
    ASSERT_EQ(::read(started[0], &c, 1), 1);
    // Killed while it writes, once it has written a good part of the ring but far from its end
    // (a wrap would hide what the test looks for): by the bytes written, not by a time.
    // The wait's bound only keeps a writer that never gets going from hanging the test; a slow
    // machine waits longer, it is not a time the test asserts.
    constexpr std::size_t kWrittenBeforeTheKill = 1000000;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    while (readRing().written.size() < kWrittenBeforeTheKill && std::chrono::steady_clock::now() < giveUp)
        ::usleep(200);
    ::kill(victim, SIGKILL);
    ::waitpid(victim, nullptr, 0);
    // Killed before it wrote its part, the writer would leave nothing for the checks below to find.
    ASSERT_GE(readRing().written.size(), kWrittenBeforeTheKill) << "the writer was killed too early";
    const std::string pad(40, 'a');
    for (int i = 0; i < 100; ++i)
        K4TRACE(TRC_INFO, "Schreiber: ", "w0 %d %s", i, pad.c_str());
    const RingContent ring = readRing();
    ASSERT_TRUE(ring.ok);
    ASSERT_EQ(ring.wraps, 0u) << "no wrap";
    int unfinished = 0;
    std::vector<std::string> whole;
    for (const std::string& l : TraceEnv::lines(ring.written)) {
        // Zeros are a place taken by the killed writer and never marked; what follows them is a
        // line of its own.
        const std::size_t zero = l.find_last_of('\0');
        const std::string line = zero == std::string::npos ? l : l.substr(zero + 1);
        if (zero != std::string::npos || line.find('\x01') != std::string::npos)
            ++unfinished;
        if (!line.empty() && line.find('\x01') == std::string::npos)
            whole.push_back(line);
    }
    EXPECT_LE(unfinished, 1);
    const auto seen = records(whole);
    ASSERT_EQ(seen.count(0), 1u);
    ASSERT_EQ(seen.at(0).size(), 100u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(seen.at(0)[static_cast<std::size_t>(i)], i);
    ::close(started[0]);
    ::close(started[1]);
}

TEST(TraceProcesses, FourThreadsOfOneProcessLoseNothing) {
    TraceEnv env;
    env.useFiles();
    env.set("Byte/File", "100000000");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    TrcStart(nullptr);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([w] {
            const std::string pad(40, static_cast<char>('a' + w));
            for (int i = 0; i < kRecords; ++i)
                K4TRACE(TRC_INFO, "Schreiber: ", "w%d %d %s", w, i, pad.c_str());
        });
    for (std::thread& t : threads)
        t.join();
    expectAll(records(TraceEnv::lines(TraceEnv::read(env.file("trace1.TRC")))));
}

TEST(TraceProcesses, AHolderKilledWithTheLockBlocksNobody) {
    TraceEnv env;
    env.set("Output", "DBG");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        TrcReset();
        TrcStart(nullptr);
        if (!TrcLock())
            ::_exit(1);
        [[maybe_unused]] ssize_t n = ::write(ready[1], "x", 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);
    ::kill(holder, SIGKILL);
    int status = 0;
    ::waitpid(holder, &status, 0);
    K4TRACE(TRC_INFO, "Danach: ", "eins");
    K4TRACE(TRC_INFO, "Danach: ", "zwei");
    EXPECT_EQ(env.debugOutput(), "Danach:  eins \nDanach:  zwei \n");
    ::close(ready[0]);
    ::close(ready[1]);
}

} // namespace
