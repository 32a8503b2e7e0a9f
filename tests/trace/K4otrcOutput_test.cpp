// The output kinds: rotating files, the shared-memory ring with its header, the device, the trace
// engine library, the dropped kinds and the start-up messages on the debugger channel.
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <chrono>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <vector>

#include "TraceEnv.h"
#include "trace/K4otrc.h"
#include "trace/K4otrcRingLayout.h"
#include "trace/K4otrcShared.h"
#include "trace/K4otrcState.h"

namespace {

namespace fs = std::filesystem;

// A view of the ring as another process (the k4trace tool) sees it.
class RingView {
public:
    RingView() {
        h_ = OpenFileMappingA(FILE_MAP_WRITE, FALSE, trc::kRingName);
        if (h_ != nullptr)
            p_ = static_cast<unsigned char*>(MapViewOfFile(h_, FILE_MAP_WRITE, 0, 0, 0));
    }
    ~RingView() {
        if (p_ != nullptr)
            UnmapViewOfFile(p_);
        if (h_ != nullptr)
            CloseHandle(h_);
    }
    bool ok() const { return p_ != nullptr; }
    trc::RingHeader header() const { return trc::ReadRingHeader(p_); }
    // A header word, for changing it behind the writers' back.
    std::uint32_t& word(int field) const { return reinterpret_cast<std::uint32_t*>(p_)[field]; }
    std::string data() const { return std::string(trc::RingData(p_), header().dataSize); }

private:
    HANDLE h_ = nullptr;
    unsigned char* p_ = nullptr;
};

class TraceOutputs : public ::testing::Test {
protected:
    // The message is passed as an argument, not as the format, so a percent sign in it stays plain
    // text.
    static void text(const char* message) { K4TRACE(TRC_INFO, "A: ", "%s", message); }
    TraceEnv env;
};

TEST_F(TraceOutputs, FilesRotateAtTheirSizeLimit) {
    env.useFiles();
    env.set("Byte/File", "1000");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    TrcStart(nullptr);
    const std::string f1 = env.file("trace1.TRC");
    const std::string f2 = env.file("trace2.TRC");
    const std::string line(96, 'a'); // "A:  " + 96 + " \n" = 102 bytes per line
    for (int i = 0; i < 10; ++i)
        text(line.c_str());
    EXPECT_EQ(fs::file_size(f1), 1020u);
    EXPECT_FALSE(fs::exists(f2)) << "nothing goes to file 2 before file 1 passes the limit";
    text(line.c_str());
    EXPECT_EQ(fs::file_size(f1), 1020u);
    EXPECT_EQ(fs::file_size(f2), 102u);
    for (int i = 0; i < 9; ++i)
        text(line.c_str());
    EXPECT_EQ(fs::file_size(f2), 1020u);
    EXPECT_FALSE(fs::exists(f1)) << "file 1 is deleted when file 2 passes the limit";
    text("neu");
    EXPECT_EQ(TraceEnv::read(f1), "A:  neu \n");
    EXPECT_EQ(fs::file_size(f2), 1020u);
    for (const std::string& f : {f1, f2}) {
        struct stat st {};
        ASSERT_EQ(::stat(f.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u) << f << ": other accounts could read the records";
    }
}

TEST_F(TraceOutputs, StartContinuesTheFileWrittenLast) {
    env.useFiles();
    env.set("Format", "TEXT");
    env.set("Level", "64");
    const std::string f1 = env.file("trace1.TRC");
    const std::string f2 = env.file("trace2.TRC");
    struct Case {
        bool one, two;
        bool twoNewer;
        const char* expectInOne;
    } cases[] = {{true, true, true, ""},
                 {true, true, false, "A:  x \n"},
                 {false, true, false, ""},
                 {false, false, false, "A:  x \n"}};
    for (const Case& c : cases) {
        TrcReset(); // the last case's file closed before the files are made anew
        fs::remove(f1);
        fs::remove(f2);
        if (c.one)
            std::ofstream(f1) << "";
        if (c.two)
            std::ofstream(f2) << "";
        if (c.one && c.two) {
            const auto now = fs::file_time_type::clock::now();
            fs::last_write_time(c.twoNewer ? f2 : f1, now);
            fs::last_write_time(c.twoNewer ? f1 : f2, now - std::chrono::seconds(10));
        }
        TrcReset();
        TrcStart(nullptr);
        text("x");
        EXPECT_EQ(TraceEnv::read(f1), c.expectInOne) << c.one << c.two << c.twoNewer;
    }
}

TEST_F(TraceOutputs, AFileThatIsNotRegularOrALinkIsNotWritten) {
    env.useFiles();
    env.set("Format", "TEXT");
    env.set("Level", "64");
    const std::string victim = env.file("victim");
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, env.file("trace1.TRC"));
    TrcStart(nullptr);
    text("through the link?");
    EXPECT_EQ(TraceEnv::read(victim), "keep");
    // The link has to go first, since mkfifo fails on a name that exists.
    fs::remove(env.file("trace1.TRC"));
    ASSERT_EQ(::mkfifo(env.file("trace1.TRC").c_str(), 0600), 0);
    // Opening a pipe for writing normally blocks until a reader opens it, and there is none here,
    // so a plain open would hang the test.
    text("into a pipe?"); // must neither block nor write
    EXPECT_TRUE(fs::is_fifo(env.file("trace1.TRC")));
}

TEST_F(TraceOutputs, AnotherProcessRotationIsSeenAtOnce) {
    env.useFiles();
    env.set("Byte/File", "1000");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    TrcStart(nullptr);
    text("parent 1");
    const int rc = inChild([] {
        TrcReset();
        TrcStart(nullptr);
        const std::string line(96, 'c');
        // The parent's line has 14 bytes and each of these 102. Ten of them take file 1 to 1034
        // bytes, and the other ten take file 2 to 1020, which deletes file 1.
        for (int i = 0; i < 20; ++i)
            text(line.c_str()); // fills file 1, then file 2, deleting file 1
        TrcStop();
        return 0;
    });
    ASSERT_EQ(rc, 0);
    // A parent that went on with the file it opened before would write into a deleted one, and
    // this line would be found under no name.
    text("parent 2");
    EXPECT_EQ(TraceEnv::read(env.file("trace1.TRC")), "A:  parent 2 \n");
    EXPECT_EQ(TraceEnv::lines(TraceEnv::read(env.file("trace2.TRC"))).size(), 10u);
}

// A child that traces `count` numbered lines per step and waits for the parent between steps,
// with its trace file kept open all the while. It ends with a stop of the facility, or without
// one by returning from the program (`exit`).
class SteppedTracer {
public:
    SteppedTracer(int steps, int count, bool stopAtTheEnd = true) {
        if (::pipe(toParent_) != 0 || ::pipe(toChild_) != 0)
            std::abort();
        pid_ = ::fork();
        if (pid_ == 0) {
            // Without the other ends a parent that gives up ends the child too.
            ::close(toParent_[0]);
            ::close(toChild_[1]);
            TrcReset();
            TrcStart(nullptr);
            for (int step = 0; step < steps; ++step) {
                char c = 0;
                if (step > 0 && ::read(toChild_[0], &c, 1) != 1)
                    ::_exit(1);
                for (int i = 0; i < count; ++i)
                    K4TRACE(TRC_INFO, "A: ", "s%d z%02d %s", step, i, std::string(88, 'x').c_str());
                if (::write(toParent_[1], "x", 1) != 1)
                    ::_exit(1);
            }
            if (!stopAtTheEnd)
                std::exit(0);
            TrcStop();
            ::_exit(0);
        }
    }
    ~SteppedTracer() {
        for (int fd : {toParent_[0], toChild_[1]})
            ::close(fd);
        if (pid_ > 0)
            ::waitpid(pid_, nullptr, 0);
    }
    // Waits until the child finished its current step.
    bool stepDone() {
        char c = 0;
        return ::read(toParent_[0], &c, 1) == 1;
    }
    void nextStep() { [[maybe_unused]] ssize_t n = ::write(toChild_[1], "x", 1); }
    int finish() {
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    }

private:
    int toParent_[2];
    int toChild_[2];
    pid_t pid_ = -1;
};

// Lines of 101 bytes: "A:  s0 z00 " + 88 x + " \n". The writer looks at its file every 64 lines
// or when the coarse clock moved on, so a step of eight lines may go by without a look; the stop
// at its end looks at the latest.
TEST_F(TraceOutputs, AFileRemovedMovedOrEmptiedBehindAKeptDescriptorLosesNoLine) {
    env.useFiles();
    env.set("Byte/File", "1000");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    const std::string f1 = env.file("trace1.TRC");
    const std::string f2 = env.file("trace2.TRC");
    const std::string saved = env.file("saved.TRC");
    enum Expect {
        kAfterSome,  // the lines of step 1, after some of step 0 written again (theirs was removed)
        kMovedOn,    // the lines of step 1, the first ones in the moved file, none twice
        kOnlyStepOne // the lines of step 1 alone, in one file
    };
    struct Case {
        const char* name;
        void (*act)(const std::string& file, const std::string& dir);
        bool stopAtTheEnd;
        Expect expect;
    } cases[] = {
        {"removed", [](const std::string& f, const std::string&) { fs::remove(f); }, true, kAfterSome},
        {"removed, exit", [](const std::string& f, const std::string&) { fs::remove(f); }, false, kAfterSome},
        {"moved", [](const std::string& f, const std::string& d) { fs::rename(f, d + "/saved.TRC"); }, true,
         kMovedOn},
        {"emptied", [](const std::string& f, const std::string&) { fs::resize_file(f, 0); }, true,
         kOnlyStepOne},
    };
    const auto stepLine = [](const std::string& l, int step, int i) {
        return l.substr(0, 11) == "A:  s" + std::to_string(step) + " z0" + std::to_string(i) + " ";
    };
    for (const Case& c : cases) {
        for (const std::string& f : {f1, f2, saved})
            fs::remove(f);
        SteppedTracer child(2, 8, c.stopAtTheEnd);
        ASSERT_TRUE(child.stepDone());
        ASSERT_EQ(fs::file_size(f1), 808u) << c.name;
        c.act(f1, env.dir().string());
        child.nextStep();
        ASSERT_TRUE(child.stepDone());
        ASSERT_EQ(child.finish(), 0);
        std::vector<std::string> lines;
        for (const std::string& f : {saved, f1, f2})
            for (const std::string& l : TraceEnv::lines(TraceEnv::read(f)))
                lines.push_back(l);
        if (c.expect == kMovedOn) {
            // The moved file keeps step 0; step 1 goes on in it until the look, then at the name.
            ASSERT_GE(lines.size(), 8u) << c.name;
            for (int i = 0; i < 8; ++i)
                EXPECT_TRUE(stepLine(lines[static_cast<std::size_t>(i)], 0, i)) << c.name;
            lines.erase(lines.begin(), lines.begin() + 8);
        }
        ASSERT_GE(lines.size(), 8u) << c.name;
        const std::size_t before = lines.size() - 8;
        if (c.expect != kAfterSome) {
            EXPECT_EQ(before, 0u) << c.name << ": lines written twice";
        }
        // Written again: the last lines of step 0, in their order.
        for (std::size_t i = 0; i < before; ++i)
            EXPECT_TRUE(stepLine(lines[i], 0, static_cast<int>(8 - before + i)))
                << c.name << ": " << lines[i];
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE(stepLine(lines[before + static_cast<std::size_t>(i)], 1, i)) << c.name;
        if (c.expect != kAfterSome) {
            EXPECT_FALSE(fs::exists(f2)) << c.name << ": rotation by a size that was not the file's";
        }
    }
}

// Lines that another program appends count for the rotation from the writer's next look on: once
// they have taken the file past its limit, at most one look interval of lines (64) follows them.
// Counted alone, the writer's own 16 160 bytes stay below the 20 000 and the file would grow on.
TEST_F(TraceOutputs, LinesAppendedByAnotherProgramCountForTheRotation) {
    env.useFiles();
    env.set("Byte/File", "20000");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    const std::string f1 = env.file("trace1.TRC");
    SteppedTracer child(2, 80);
    ASSERT_TRUE(child.stepDone());
    constexpr std::uintmax_t kAppended = 12000;
    std::ofstream(f1, std::ios::app) << std::string(kAppended - 1, 'o') + "\n" << std::flush;
    ASSERT_EQ(fs::file_size(f1), 80 * 101 + kAppended);
    child.nextStep();
    ASSERT_TRUE(child.stepDone());
    ASSERT_EQ(child.finish(), 0);
    EXPECT_TRUE(fs::exists(env.file("trace2.TRC")));
    EXPECT_LE(fs::file_size(f1), 80 * 101 + kAppended + 64 * 101);
}

// Another program removes the trace file 200 times while a writer keeps it open and goes on
// writing: every line that the writer started after a removal is in a file made at the name
// after it (written there at once, or again after the writer's next look). The removed files are
// read through descriptors opened before each removal; what is only in them does not count.
TEST_F(TraceOutputs, NoLineStartedAfterARemovalIsMissing) {
    env.useFiles();
    env.set("Byte/File", "100000000");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    constexpr int kRemovals = 200;
    struct Shared {
        std::atomic<int> written; // the last line whose trace point returned
        std::atomic<bool> stop;
    };
    void* map = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(map, MAP_FAILED);
    auto* shared = new (map) Shared{{-1}, {false}};
    const pid_t writer = ::fork();
    if (writer == 0) {
        TrcReset();
        TrcStart(nullptr);
        for (int n = 0; !shared->stop.load(); ++n) {
            K4TRACE(TRC_INFO, "A: ", "z%07d", n);
            shared->written.store(n);
        }
        TrcStop();
        ::_exit(0);
    }
    const std::string f1 = env.file("trace1.TRC");
    std::vector<int> files;     // each file at the name, the last one after the writer ended
    std::vector<int> removedAt; // the last line written when removal i returned
    for (int i = 0; i < kRemovals; ++i) {
        // Some lines into the file at the name, which the writer makes anew at its next look.
        const int from = shared->written.load();
        int fd = -1;
        while ((fd = ::open(f1.c_str(), O_RDONLY)) < 0 || shared->written.load() < from + 20) {
            if (fd >= 0)
                ::close(fd);
            ::usleep(50);
        }
        files.push_back(fd);
        ASSERT_EQ(::unlink(f1.c_str()), 0);
        removedAt.push_back(shared->written.load());
    }
    shared->stop.store(true);
    int status = 0;
    ::waitpid(writer, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const int last = shared->written.load();
    const int fd = ::open(f1.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0) << "the writer's last look made no file";
    files.push_back(fd);
    // The line numbers in each file.
    std::vector<std::vector<bool>> in(files.size(), std::vector<bool>(static_cast<std::size_t>(last) + 1));
    for (std::size_t f = 0; f < files.size(); ++f) {
        std::string text;
        char buf[65536];
        for (ssize_t n; (n = ::pread(files[f], buf, sizeof buf, static_cast<off_t>(text.size()))) > 0;)
            text.append(buf, static_cast<std::size_t>(n));
        ::close(files[f]);
        for (const std::string& l : TraceEnv::lines(text)) {
            int n = -1;
            ASSERT_EQ(std::sscanf(l.c_str(), "A:  z%d ", &n), 1) << l;
            ASSERT_TRUE(n >= 0 && n <= last) << l;
            in[f][static_cast<std::size_t>(n)] = true;
        }
    }
    // A line may have begun while the removal ran: the lines after the next one began after it.
    int missing = 0;
    for (int i = 0; i < kRemovals; ++i) {
        const int to = i + 1 < kRemovals ? removedAt[static_cast<std::size_t>(i) + 1] : last;
        for (int n = removedAt[static_cast<std::size_t>(i)] + 2; n <= to; ++n) {
            bool found = false;
            for (std::size_t f = static_cast<std::size_t>(i) + 1; f < files.size() && !found; ++f)
                found = in[f][static_cast<std::size_t>(n)];
            if (!found && ++missing <= 5)
                ADD_FAILURE() << "line " << n << ", started after removal " << i << ", is in no later file";
        }
    }
    EXPECT_EQ(missing, 0);
    ::munmap(map, sizeof(Shared));
}

// The start cannot get the lock while another process holds it; the file output must wait for
// the lock, not write to "1.TRC" in the working folder.
TEST_F(TraceOutputs, ABusyLockAtStartSendsNothingIntoTheWorkingFolder) {
    env.setVariable("K4_TRACE_LOCK_MS", "300");
    env.useFiles();
    env.set("Format", "TEXT");
    env.set("Level", "64");
    const fs::path work = env.dir() / "work";
    fs::create_directory(work);
    const fs::path before = fs::current_path();
    int held[2];
    int release[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(release), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        HANDLE m = CreateMutexA(nullptr, FALSE, trc::kMutexName);
        char c = 0;
        if (m == nullptr || WaitForSingleObject(m, 0) != WAIT_OBJECT_0 || ::write(held[1], "x", 1) != 1 ||
            ::read(release[0], &c, 1) != 1)
            ::_exit(1);
        ReleaseMutex(m);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(held[0], &c, 1), 1);
    fs::current_path(work);
    TrcStart(nullptr); // waits out the lock's time-out
    env.unsetVariable("K4_TRACE_LOCK_MS");
    ASSERT_EQ(::write(release[1], "x", 1), 1);
    int status = 0;
    ::waitpid(holder, &status, 0);
    K4TRACE(TRC_INFO, "A: ", "nach der Sperre");
    fs::current_path(before);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(fs::is_empty(work)) << "a trace file in the working folder";
    EXPECT_EQ(TraceEnv::read(env.file("trace1.TRC")), "A:  nach der Sperre \n");
    for (int fd : {held[0], held[1], release[0], release[1]})
        ::close(fd);
}

TEST_F(TraceOutputs, RingHeaderAndLines) {
    env.useRing("100");
    TrcStart(nullptr);
    RingView ring;
    ASSERT_TRUE(ring.ok());
    const trc::RingHeader h = ring.header();
    EXPECT_EQ(h.writeOffset, 0u);
    EXPECT_EQ(h.dataSize, 100u);
    EXPECT_EQ(h.wrapCount, 0u);
    EXPECT_EQ(h.enabled, 1u);
    EXPECT_EQ(h.attached, 1u);
    EXPECT_EQ(h.version, trc::kRingVersion);
    for (int reserved = trc::kRingLineStart; reserved < 16; ++reserved)
        EXPECT_EQ(ring.word(reserved), 0u);
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ, FALSE, trc::kRingName);
    EXPECT_EQ(GetFileMappingSize(mapping), trc::RingMapBytes(100));
    CloseHandle(mapping);

    text(std::string(34, 'a').c_str()); // "A:  " + 34 + " " + "\r\n" = 41 bytes
    text(std::string(34, 'b').c_str());
    EXPECT_EQ(ring.header().writeOffset, 82u);
    EXPECT_EQ(ring.data().substr(0, 41), "A:  " + std::string(34, 'a') + " \r\n");
    text(std::string(34, 'c').c_str()); // 18 bytes fit before the end, 23 continue at the start
    EXPECT_EQ(ring.header().wrapCount, 1u);
    EXPECT_EQ(ring.header().writeOffset, 23u);
    const std::string c = "A:  " + std::string(34, 'c') + " \r\n";
    EXPECT_EQ(ring.data().substr(82), c.substr(0, 18));
    EXPECT_EQ(ring.data().substr(0, 23), c.substr(18));
    text(std::string(200, 'x').c_str()); // longer than the data area: not written
    EXPECT_EQ(ring.header().writeOffset, 23u);
    TrcStop();
    EXPECT_EQ(ring.header().attached, 0u);
}

TEST_F(TraceOutputs, ARingWhoseHeaderDoesNotFitIsNotWritten) {
    env.useRing("100");
    TrcStart(nullptr);
    RingView ring;
    ASSERT_TRUE(ring.ok());
    const std::string before = ring.data();
    struct Case {
        std::uint32_t dataSize, writeOffset, enabled;
    } cases[] = {{1u << 30, 0, 1}, {101, 0, 1}, {100, 101, 1}, {100, 0, 0}};
    for (const Case& c : cases) {
        ring.word(trc::kRingDataSize) = c.dataSize;
        ring.word(trc::kRingWriteOffset) = c.writeOffset;
        ring.word(trc::kRingEnabled) = c.enabled;
        text("must not land");
        EXPECT_EQ(ring.word(trc::kRingWriteOffset), c.writeOffset);
    }
    ring.word(trc::kRingDataSize) = 100;
    ring.word(trc::kRingWriteOffset) = 0;
    ring.word(trc::kRingEnabled) = 1;
    EXPECT_EQ(ring.data(), before);
    text("lands");
    EXPECT_EQ(ring.header().writeOffset, 12u);
}

TEST_F(TraceOutputs, RingSizeIsCapped) {
    env.set("Output", "SM");
    env.set("sm_size", "4000000000");
    TrcStart(nullptr);
    // The limit is 64 MiB, 67108864 bytes, although the setting asks for nearly 4 GB.
    EXPECT_EQ(TrcSettings().smSize, 64u << 20);
}

TEST_F(TraceOutputs, SecondProcessOnTheRingTakesTheFirstOnesSize) {
    env.set("Output", "SM");
    env.set("sm_size", "5000");
    TrcStart(nullptr);
    const int rc = inChild([&] {
        TrcReset();
        env.set("sm_size", "8000");
        TrcStart(nullptr);
        RingView ring;
        // The child asks for 8000 but must find 5000: resizing would pull the data area from under
        // the first process. It is the second one attached, hence 2.
        const bool ok = ring.ok() && ring.header().attached == 2 && ring.header().dataSize == 5000;
        TrcStop();
        return ok ? 0 : 1;
    });
    EXPECT_EQ(rc, 0);
    RingView ring;
    ASSERT_TRUE(ring.ok());
    // The child's stop took back its own count and left the parent's.
    EXPECT_EQ(ring.header().attached, 1u);
}

// A ring of another version is not written to while processes use it; one of an earlier version
// that no process is attached to any more (a ring stays after its last process) makes way for a new
// one.
TEST_F(TraceOutputs, ARingOfAnotherVersionIsNotUsed) {
    struct Case {
        std::uint32_t version, attached;
        bool replaced;
    } cases[] = {{trc::kRingVersion + 1, 1, false},
                 {trc::kRingVersion + 1, 0, false},
                 {trc::kRingVersion - 1, 1, false},
                 {trc::kRingVersion - 1, 0, true}};
    env.set("Output", "SM");
    env.set("Level", "64");
    for (const Case& c : cases) {
        TrcReset();
        K4RemoveNamedObject(trc::kRingName);
        HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 168, trc::kRingName);
        auto* hdr = static_cast<std::uint32_t*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
        hdr[trc::kRingDataSize] = 100;
        hdr[trc::kRingEnabled] = 1;
        hdr[trc::kRingAttached] = c.attached;
        hdr[trc::kRingVersionField] = c.version;
        TrcStart(nullptr);
        text("here or dropped");
        // The old object is left alone either way; a new ring at the name takes the line.
        EXPECT_EQ(trc::ReadRingHeader(hdr).attached, c.attached) << c.version;
        EXPECT_EQ(trc::ReadRingHeader(hdr).writeOffset, 0u) << c.version;
        RingView ring;
        ASSERT_TRUE(ring.ok());
        EXPECT_EQ(ring.header().version == trc::kRingVersion && ring.header().writeOffset > 0, c.replaced)
            << c.version << " " << c.attached;
        UnmapViewOfFile(hdr);
        CloseHandle(h);
    }
}

TEST_F(TraceOutputs, SecondStartCreatesNothingNew) {
    env.set("Output", "SM");
    env.set("Level", "64");
    TrcStart(nullptr);
    const volatile std::uint32_t* section = g_pTrcChangeCount;
    TrcStart(nullptr);
    EXPECT_EQ(g_pTrcChangeCount, section);
    RingView ring;
    ASSERT_TRUE(ring.ok());
    // A second start in the same process must not count as another user, or one stop would not
    // bring the count back to 0.
    EXPECT_EQ(ring.header().attached, 1u);
    const std::uint32_t seen = *g_pTrcChangeCount;
    // The raise made through TraceEnv must be visible through the facility's pointer, which a
    // counter private to the process would not show.
    TraceEnv::bump();
    EXPECT_EQ(*g_pTrcChangeCount, seen + 1) << "the section is the shared one";
}

TEST_F(TraceOutputs, DebuggerGetsEachLineWithALineEnd) {
    env.set("Output", "DBG");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    TrcStart(nullptr);
    text("eins");
    text("zwei");
    EXPECT_EQ(env.debugOutput(), "A:  eins \nA:  zwei \n");
}

TEST_F(TraceOutputs, DroppedKindsWriteNothing) {
    env.useFiles();
    env.set("Level", "64");
    // A kind that fell back to another output would leave text on the debugger channel or create
    // the trace file.
    for (const char* kind : {"COM1", "COM2", "PIPE"}) {
        env.set("Output", kind);
        TrcStart(nullptr);
        text("weg");
    }
    EXPECT_EQ(env.debugOutput(), "");
    EXPECT_FALSE(fs::exists(env.file("trace1.TRC")));
}

TEST_F(TraceOutputs, DeviceThatCannotBeOpenedSaysWhy) {
    env.set("Output", "VXD");
    env.set("Level", "64");
    struct Case {
        std::string node;
        const char* message;
    } cases[] = {{env.file("missing"), "E Unable to open VxD, got error code !\n"},
                 {env.file("plain"), "E Unable to open VxD, device does not support DeviceIOCTL\n"}};
    std::ofstream(env.file("plain")) << "";
    for (const Case& c : cases) {
        fs::remove(env.debugFile());
        env.setVariable("K4_VXD_DEVICE", c.node);
        TrcReset();
        TrcStart(nullptr);
        text("to the device");
        EXPECT_EQ(env.debugOutput(), c.message);
    }
    env.setVariable("K4_VXD_DEVICE", "/dev/null"); // a character device that knows no requests
    TrcReset();
    fs::remove(env.debugFile());
    TrcStart(nullptr);
    text("to the device");
    EXPECT_EQ(env.debugOutput(), "");
}

TEST_F(TraceOutputs, EngineReceivesPacketsOfEachLine) {
    const std::string out = env.file("engine.txt");
    env.setVariable("K4_COMMON_FILES", K4_TRACE_COMMON_FILES);
    env.setVariable("K4_TRACE_ENGINE_OUT", out);
    env.set("Output", "K4TRACEENGINE");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    TrcStart(nullptr);
    text("eins");
    text(std::string(300, 'z').c_str());
    TrcStop();
    const auto lines = TraceEnv::lines(TraceEnv::read(out));
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0], std::string("open K4sdd_TraceMetaInfo.xml|K4sdd_TraceSettings.xml|") +
                            K4_TRACE_COMMON_FILES + "/Korvant/k4dos/meta/trace/Settings/|null|1.0.0.0");
    EXPECT_EQ(lines[1], "write handle 0 1 13 00 47 9 A:  eins ");
    EXPECT_EQ(lines[2], "write handle 0 1 265 00 47 261 A:  " + std::string(256, 'z') + " ");
    EXPECT_EQ(lines[3], "close handle");
}

TEST_F(TraceOutputs, EngineThatIsMissingOrIncompleteIsReportedAndSwitchedOff) {
    const std::string out = env.file("engine.txt");
    env.setVariable("K4_TRACE_ENGINE_OUT", out);
    env.set("Output", "K4TRACEENGINE");
    env.set("Level", "64");
    env.setVariable("K4_COMMON_FILES", env.dir());
    TrcStart(nullptr);
    text("no engine");
    env.setVariable("K4_COMMON_FILES", K4_TRACE_BROKEN_COMMON_FILES);
    TrcReset();
    TrcStart(nullptr);
    text("no TraceCommand");
    TrcStop();
    EXPECT_FALSE(fs::exists(out));
    EXPECT_EQ(env.events(), "K4otrc: 0xC0001400 " + env.dir().string() +
                                "/Korvant/Automation/TraceEngine/bin/K4TraceEngineX.so\n"
                                "K4otrc: 0xC0001401 TraceCommand\n");
}

TEST_F(TraceOutputs, EngineFailuresAreReportedOncePerStart) {
    const std::string out = env.file("engine.txt");
    env.setVariable("K4_TRACE_ENGINE_OUT", out);
    env.setVariable("K4_COMMON_FILES", K4_TRACE_COMMON_FILES);
    env.set("Output", "K4TRACEENGINE");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    env.setVariable("K4_TRACE_ENGINE_FAIL", "open");
    TrcStart(nullptr);
    text("open fails");
    text("open fails again");
    env.setVariable("K4_TRACE_ENGINE_FAIL", "write");
    text("write fails");
    text("write fails again");
    env.unsetVariable("K4_TRACE_ENGINE_FAIL");
    text("works");
    TrcStop();
    const auto lines = TraceEnv::lines(TraceEnv::read(out));
    ASSERT_EQ(lines.size(), 7u);
    EXPECT_EQ(lines[0].substr(0, 5), "open ");
    EXPECT_EQ(lines[1].substr(0, 5), "open ");
    EXPECT_EQ(lines[2].substr(0, 5), "open ");
    EXPECT_EQ(lines[3], "write handle 0 1 20 00 47 16 A:  write fails ");
    EXPECT_EQ(lines[5], "write handle 0 1 14 00 47 10 A:  works ");
    EXPECT_EQ(lines[6], "close handle");
    EXPECT_EQ(env.events(), "K4otrc: 0x80001402 TraceOpenA A:  open fails \n"
                            "K4otrc: 0x80001402 TraceWrite A:  write fails \n");
}

// A process that died while it created a shared object leaves it without size or unfinished; the
// next start finishes it and traces.
TEST_F(TraceOutputs, HalfMadeSharedObjectsAreFinishedByTheNextStart) {
    // A mutex of its full size whose creator died before marking it ready: made as usual, then
    // wiped.
    const std::size_t unmarkedMutex = ~std::size_t{0};
    struct Case {
        const char* object;
        const char* output;
        std::size_t bytes; // left by the dead creator, all zero
    } cases[] = {{trc::kMutexName, "DBG", 0},   {trc::kMutexName, "DBG", unmarkedMutex},
                 {trc::kSectionName, "DBG", 0}, {trc::kFileStateName, "FILE", 0},
                 {trc::kRingName, "SM", 0},     {trc::kRingName, "SM", trc::RingMapBytes(100)}};
    // A lock that such an object left looking held would cost no more than a look, and show as the
    // give-up's event.
    env.setVariable("K4_TRACE_LOCK_MS", "0");
    env.useFiles();
    env.set("Format", "TEXT");
    env.set("Level", "64");
    env.set("sm_size", "100");
    for (const Case& c : cases) {
        TrcReset();
        for (const char* name : kTraceObjectNames)
            K4RemoveNamedObject(name);
        fs::remove(env.debugFile());
        fs::remove(env.file("trace1.TRC"));
        if (c.bytes == unmarkedMutex) {
            CloseHandle(CreateMutexA(nullptr, FALSE, c.object));
            const int fd = ::open(K4SharedObjectName(c.object).c_str(), O_RDWR);
            ASSERT_GE(fd, 0) << c.object;
            struct stat st {};
            ASSERT_EQ(::fstat(fd, &st), 0);
            const std::string zeros(static_cast<std::size_t>(st.st_size), '\0');
            ASSERT_EQ(::pwrite(fd, zeros.data(), zeros.size(), 0), static_cast<ssize_t>(zeros.size()));
            ::close(fd);
        } else {
            const int fd = ::open(K4SharedObjectName(c.object).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0) << c.object;
            ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(c.bytes)), 0);
            ::close(fd);
        }
        env.set("Output", c.output);
        TrcStart(nullptr);
        K4TRACE(TRC_INFO, "A: ", "trotzdem");
        const std::string what =
            std::string(c.object) +
            (c.bytes == unmarkedMutex ? " unmarked" : " of " + std::to_string(c.bytes) + " bytes");
        EXPECT_EQ(env.events(), "") << what;
        // The lock is finished and free: another process could take it at once.
        HANDLE lock = OpenMutexA(SYNCHRONIZE, FALSE, trc::kMutexName);
        ASSERT_NE(lock, nullptr) << what;
        EXPECT_EQ(WaitForSingleObject(lock, 0), WAIT_OBJECT_0) << what;
        ReleaseMutex(lock);
        CloseHandle(lock);
        if (std::strcmp(c.output, "DBG") == 0) {
            EXPECT_EQ(env.debugOutput(), "A:  trotzdem \n") << what;
        } else if (std::strcmp(c.output, "FILE") == 0) {
            EXPECT_EQ(TraceEnv::read(env.file("trace1.TRC")), "A:  trotzdem \n") << what;
        } else {
            RingView ring;
            ASSERT_TRUE(ring.ok()) << what;
            EXPECT_EQ(ring.header().version, trc::kRingVersion) << what;
            EXPECT_EQ(ring.data().substr(0, 15), "A:  trotzdem \r\n") << what;
        }
        EXPECT_EQ(g_pTrcChangeCount == &trc::g_ownChangeCount, false) << what;
    }
}

// A lock or section at the name that another account could write is refused: one event naming the
// file, and tracing goes on without it (no wait, every line written).
TEST_F(TraceOutputs, AForeignObjectIsOneEventAndTracingGoesOn) {
    // Any wait for the lock would run out at once and add the give-up's event to the one expected.
    env.setVariable("K4_TRACE_LOCK_MS", "0");
    for (const char* object : {"Global\\K4TRACE_MUTEX", "Global\\K4TRACE_SECTION"}) {
        TrcReset();
        for (const char* name : kTraceObjectNames)
            K4RemoveNamedObject(name);
        fs::remove(env.debugFile());
        fs::remove(env.file("events.txt"));
        const std::string path = K4SharedObjectName(object);
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0) << path;
        ASSERT_EQ(::ftruncate(fd, 4096), 0);
        ASSERT_EQ(::fchmod(fd, 0666), 0);
        ::close(fd);
        env.set("Output", "DBG");
        env.set("Format", "TEXT");
        env.set("Level", "64");
        TrcStart(nullptr);
        K4TRACE(TRC_INFO, "A: ", "trotzdem");
        TrcStart(nullptr);
        K4TRACE(TRC_INFO, "A: ", "weiter");
        EXPECT_EQ(TrcSettings().levelMask, 64u) << object;
        std::string traced;
        for (const std::string& l : TraceEnv::lines(env.debugOutput()))
            if (l.rfind("A: ", 0) == 0)
                traced += l + "\n";
        EXPECT_EQ(traced, "A:  trotzdem \nA:  weiter \n") << object;
        EXPECT_EQ(env.events(), "K4otrc: 0xC0001403 " + path + " GetLastError()=5\n") << object;
        fs::remove(path);
    }
}

// The objects live in a folder where only this user makes names; one that another account made
// first is refused with one event naming it, and the outputs that need no shared object go on.
TEST_F(TraceOutputs, AnObjectFolderMadeByAnotherAccountIsRefused) {
    const fs::path folder = env.dir() / "k4trace";
    EXPECT_EQ(fs::path(K4SharedObjectName("Global\\K4TRACE_MUTEX")).parent_path(), folder);
    // A runtime folder that others may enter is not used: the folder goes below /dev/shm.
    const fs::path open = env.dir() / "open";
    fs::create_directory(open);
    fs::permissions(open, fs::perms::all);
    {
        k4test::Variables runtime;
        runtime.set("XDG_RUNTIME_DIR", open.string());
        EXPECT_EQ(K4SharedObjectFolder(), "/dev/shm/k4trace.u" + std::to_string(::geteuid()));
    }

    fs::create_directory(folder);
    if (::chown(folder.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "a folder of another owner needs root";
    env.set("Output", "DBG");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "ohne geteilte Objekte");
    EXPECT_NE(env.debugOutput().find("\nA:  ohne geteilte Objekte \n"), std::string::npos)
        << env.debugOutput();
    EXPECT_EQ(env.events(), "K4otrc: 0xC0001403 " + folder.string() + " GetLastError()=5\n");
    // The default trace files would go there too: no file, one event naming the folder.
    TrcReset();
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTrcParamsKey);
    env.set("Format", "TEXT");
    env.set("Level", "64");
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "keine Datei");
    EXPECT_TRUE(fs::is_empty(folder));
    EXPECT_NE(env.events().find("0xC0001404 " + folder.string()), std::string::npos) << env.events();
}

// A process that held the lock and was stopped costs the others one wait, not one per trace
// point: they go on without the lock, with one event, and still see new settings.
TEST_F(TraceOutputs, ALockThatDoesNotComeIsWaitedForOnce) {
    env.setVariable("K4_TRACE_LOCK_MS", "50");
    env.set("Output", "DBG");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    const pid_t holder = TraceEnv::holdTraceLock();
    ASSERT_GT(holder, 0);
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "Zeile 0"); // waits the short time-out and gives the lock up
    // The settings read anew bring the whole time-out back: a wait at any later trace point would
    // last that long, so less than one time-out for all of them means none of them waited.
    env.unsetVariable("K4_TRACE_LOCK_MS");
    env.set("Format", "SHORT");
    TraceEnv::bump();
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 1; i < 7; ++i)
        K4TRACE(TRC_INFO, "A: ", "Zeile %d", i);
    const auto later = std::chrono::steady_clock::now() - t0;
    TraceEnv::endHolder(holder);
    EXPECT_LT(later, std::chrono::milliseconds(trc::kLockTimeoutMs)) << "a trace point waited again";
    const auto lines = TraceEnv::lines(env.debugOutput());
    ASSERT_EQ(lines.size(), 7u) << env.debugOutput();
    EXPECT_EQ(lines[0], "A:  Zeile 0 ");
    for (std::size_t i = 1; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].substr(0, 7), "S     t") << lines[i];
        EXPECT_NE(lines[i].find("Zeile " + std::to_string(i)), std::string::npos) << lines[i];
    }
    const std::string events = env.events();
    EXPECT_EQ(TraceEnv::lines(events).size(), 1u) << events;
    EXPECT_EQ(events.find("K4otrc: 0x80001405 " + K4SharedObjectName(trc::kMutexName)), 0u) << events;
    EXPECT_NE(events.find("nach 50 ms nicht frei"), std::string::npos) << events;
}

// A trace file is written only when this user owns it and it has no second name: in a shared
// folder another account could read, forge or empty the records, or a hard link send them
// elsewhere.
TEST_F(TraceOutputs, TraceFilesOfAnotherOwnerOrWithASecondNameAreNotWritten) {
    env.useFiles();
    env.set("Format", "TEXT");
    env.set("Level", "64");
    const std::string f1 = env.file("trace1.TRC");
    const std::string victim = env.file("victim");
    std::ofstream(victim) << "keep\n";
    ASSERT_EQ(::link(victim.c_str(), f1.c_str()), 0);
    TrcStart(nullptr);
    text("durch den Link?");
    EXPECT_EQ(TraceEnv::read(victim), "keep\n");
    EXPECT_NE(env.events().find("0xC0001404 " + f1), std::string::npos) << env.events();

    // A link made while the file is open stops the lines too.
    fs::remove(f1);
    fs::remove(victim);
    TrcReset();
    TrcStart(nullptr);
    text("eins");
    ASSERT_EQ(::link(f1.c_str(), victim.c_str()), 0);
    // The writer sees the link at its next look, within 64 lines.
    for (int i = 0; i < 64; ++i)
        text("zwei");
    text("drei");
    const std::string linked = TraceEnv::read(victim);
    EXPECT_EQ(linked.rfind("A:  eins \n", 0), 0u) << linked;
    EXPECT_EQ(linked.find("drei"), std::string::npos) << linked;

    fs::remove(f1);
    fs::remove(victim);
    std::ofstream(f1) << "";
    if (::chown(f1.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "a file of another owner needs root";
    TrcReset();
    TrcStart(nullptr);
    text("fremd");
    EXPECT_EQ(TraceEnv::read(f1), "");
}

// A writer killed in the middle of a line (the lock comes back abandoned) leaves a fragment; the
// next line starts on a line of its own.
TEST_F(TraceOutputs, ALineCutByADeadWriterIsEndedBeforeTheNextLine) {
    env.useFiles();
    env.set("Format", "TEXT");
    env.set("Level", "64");
    TrcStart(nullptr);
    text("vorher");
    const int rc = inChild([&] {
        TrcReset();
        TrcStart(nullptr);
        // The child must hold the lock when it exits, or the parent would not find it abandoned.
        if (!TrcLock())
            return 1;
        // The stream is a temporary that is written out and closed at the end of this statement,
        // so the fragment is in the file although _exit flushes nothing.
        std::ofstream(env.file("trace1.TRC"), std::ios::app) << "A:  halbe Zei";
        ::_exit(0); // dies holding the lock
    });
    ASSERT_EQ(rc, 0);
    text("danach");
    // The missing line end is added before the new line. The fragment itself is kept.
    EXPECT_EQ(TraceEnv::read(env.file("trace1.TRC")), "A:  vorher \nA:  halbe Zei\nA:  danach \n");
}

TEST_F(TraceOutputs, ObjectsThatCannotBeCreatedAreReported) {
    env.setVariable("K4_SHM_PREFIX", std::string(300, 'n')); // longer than a name may be
    TrcStart(nullptr);
    EXPECT_EQ(env.debugOutput(), "ERROR: Can't create K4TRC_MUTEX, GetLastError()=87 \n"
                                 "ERROR: Can't create K4TRC_SECTION, GetLastError()=87 \n");
    EXPECT_EQ(g_pTrcChangeCount, &trc::g_ownChangeCount);
}

} // namespace
