// The trace facility against its peers in one run; the figures that matter are ratios:
//   DisabledTracePoint / BareMaskTest             at most 2
//   RecordToRing / SnprintfWholeLine              at most 0.5
//   RecordToFile / StdioAppendPerLine             at most 0.2, and below 0.9 of
//     SpdlogSameColumnsFlushed (spdlog writing the record's columns, flushed per line; the older
//     SpdlogFileFlushed writes fewer, its source columns empty)
//     (StdioAppendPerLine: fopen "a", fputs, fclose for every line, as the file output of the
//     settings describes it; OpenAppendClosePerLine is the cheaper raw form, for comparison;
//     WriteKeptDescriptor is the bare write() the record makes; WriteAndAskKeptDescriptor the
//     write with the question the record asked its file's inotify watch before every line until
//     it looked only every 64 lines, with nothing formatted)
//   RingFourProcesses / RingOneProcess (items/s)  at least 1, unpinned and pinned to cores of
//     different groups (K4_BENCH_RING_CPUS, the groups from bench_core_groups; bench/README.md)
//   RingLines at 5 000, 80 000 and 640 000 lines  the same time per line (k4trace ring's scan)
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <sched.h>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <string>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/basic_file_sink.h>
#include <spdlog/spdlog.h>

#include "platform/win/NamedObject.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "trace/K4otrc.h"
#include "trace/K4otrcRingLayout.h"
#include "trace/K4otrcRingLines.h"
#include "trace/K4otrcShared.h"

namespace {

namespace fs = std::filesystem;

// The line every measurement writes: 151 characters in the standard layout.
constexpr const char* kLabel = "CPropPageL2::OnKillActive: ";
constexpr const char* kFormat = "Wert %d fuer '%s' uebernommen, Status %d";
constexpr int kValue = 187500;
constexpr const char* kName = "baudrate";
constexpr int kStatus = 0;

// A world of its own for the run: registry file, shared object names and trace folder.
struct BenchWorld {
    BenchWorld() {
        std::string tmpl = (fs::temp_directory_path() / "k4trcbench-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        dir = tmpl;
        prefix = "k4trcbench" + std::to_string(::getpid()) + "_";
        ::setenv("K4_SHM_PREFIX", prefix.c_str(), 1);
        ::setenv("K4_REGISTRY", (dir / "registry.db").c_str(), 1);
        K4RegistryReset();
    }
    ~BenchWorld() {
        TrcReset();
        for (const char* n : {trc::kMutexName, trc::kSectionName, trc::kRingName, trc::kFileStateName})
            K4RemoveNamedObject(n);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void set(const char* name, const std::string& value) {
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, trc::kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr);
        RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(h);
    }
    // Starts the facility afresh with an output and every level on.
    void start(const char* output, const char* level = "0xFFFFFFFF") {
        TrcReset();
        set("Output", output);
        set("Level", level);
        set("Format", "STANDARD");
        set("Path", dir.string());
        set("FileName", "bench");
        set("Byte/File", "1000000000");
        set("sm_size", "2000000");
        TrcSetProcessTag("1f3,2a4c");
        TrcStart(nullptr);
    }
    std::string file(const char* name) const { return (dir / name).string(); }

    fs::path dir;
    std::string prefix;
};

BenchWorld& world() {
    static BenchWorld w;
    return w;
}

void traceOnce() {
    K4TRACE(TRC_INFO, kLabel, kFormat, kValue, kName, kStatus);
}

// ---- disabled trace point --------------------------------------------------------------------

std::uint32_t g_mask = 0;

void BareMaskTest(benchmark::State& state) {
    benchmark::DoNotOptimize(&g_mask);
    for (auto _ : state) {
        if ((g_mask & TRC_INFO) != 0) [[unlikely]]
            std::abort();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BareMaskTest);

void DisabledTracePoint(benchmark::State& state) {
    world().start("FILE", "0");
    for (auto _ : state) {
        traceOnce();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(DisabledTracePoint);

// ---- one record ------------------------------------------------------------------------------

// The whole record line with one snprintf, with the same ids and time a record carries.
void SnprintfWholeLine(benchmark::State& state) {
    char line[389];
    const int pid = static_cast<int>(::getpid());
    const int tid = static_cast<int>(::syscall(SYS_gettid));
    std::time_t second = -1;
    std::tm tm{};
    for (auto _ : state) {
        timespec ts{};
        ::clock_gettime(CLOCK_REALTIME, &ts);
        if (ts.tv_sec != second) {
            ::localtime_r(&ts.tv_sec, &tm);
            second = ts.tv_sec;
        }
        const int n = std::snprintf(line, sizeof line,
                                    "%s %8.8s P%09dT%09d %s %3.3s %s%s %02d:%02d:%02d,%03d %.12s,%05d %.34s "
                                    "Wert %d fuer '%s' uebernommen, Status %d",
                                    "L", "1f3,2a4c", pid, tid, "FM", "SSP", "  ", "      ", tm.tm_hour,
                                    tm.tm_min, tm.tm_sec, static_cast<int>(ts.tv_nsec / 1000000),
                                    "TraceBench.cpp", 42, kLabel, kValue, kName, kStatus);
        benchmark::DoNotOptimize(n);
        benchmark::DoNotOptimize(line);
    }
}
BENCHMARK(SnprintfWholeLine);

void RecordToRing(benchmark::State& state) {
    world().start("SM");
    for (auto _ : state)
        traceOnce();
}
BENCHMARK(RecordToRing);

// ---- files -----------------------------------------------------------------------------------

void RecordToFile(benchmark::State& state) {
    world().start("FILE");
    for (auto _ : state)
        traceOnce();
    fs::remove(world().file("bench1.TRC"));
}
BENCHMARK(RecordToFile);

std::string formattedLine() {
    char line[400];
    const int n = std::snprintf(line, sizeof line,
                                "L 1f3,2a4c P%09dT%09d FM SSP          12:00:00,000 TraceBench.c,00042 %s"
                                "Wert %d fuer '%s' uebernommen, Status %d\n",
                                static_cast<int>(::getpid()), static_cast<int>(::syscall(SYS_gettid)), kLabel,
                                kValue, kName, kStatus);
    return std::string(line, static_cast<std::size_t>(n));
}

void OpenAppendClosePerLine(benchmark::State& state) {
    const std::string path = world().file("peer.TRC");
    const std::string line = formattedLine();
    for (auto _ : state) {
        const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
        ::close(fd);
    }
    fs::remove(path);
}
BENCHMARK(OpenAppendClosePerLine);

void StdioAppendPerLine(benchmark::State& state) {
    const std::string path = world().file("stdio.TRC");
    const std::string line = formattedLine();
    for (auto _ : state) {
        std::FILE* f = std::fopen(path.c_str(), "a");
        benchmark::DoNotOptimize(std::fputs(line.c_str(), f));
        std::fclose(f);
    }
    fs::remove(path);
}
BENCHMARK(StdioAppendPerLine);

void WriteKeptDescriptor(benchmark::State& state) {
    const std::string path = world().file("kept.TRC");
    const std::string line = formattedLine();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    for (auto _ : state)
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    ::close(fd);
    fs::remove(path);
}
BENCHMARK(WriteKeptDescriptor);

// The two system calls a record to a kept file made before it looked at its file only now and
// then: the file's inotify watch asked whether anything is queued, then the write.
void WriteAndAskKeptDescriptor(benchmark::State& state) {
    const std::string path = world().file("asked.TRC");
    const std::string line = formattedLine();
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0 || watch < 0 ||
        ::inotify_add_watch(watch, path.c_str(), IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF) < 0)
        std::abort();
    for (auto _ : state) {
        int queued = 0;
        if (::ioctl(watch, FIONREAD, &queued) != 0 || queued != 0)
            std::abort();
        benchmark::DoNotOptimize(::write(fd, line.data(), line.size()));
    }
    ::close(watch);
    ::close(fd);
    fs::remove(path);
}
BENCHMARK(WriteAndAskKeptDescriptor);

void spdlogFile(benchmark::State& state, bool flushEachLine) {
    const std::string path = world().file("spdlog.TRC");
    auto logger = spdlog::basic_logger_mt("bench" + std::to_string(flushEachLine), path, true);
    logger->set_pattern("L 1f3,2a4c P%P T%t FM SSP          %H:%M:%S,%e %s,%# %v");
    if (flushEachLine)
        logger->flush_on(spdlog::level::info);
    for (auto _ : state)
        logger->info("{}Wert {} fuer '{}' uebernommen, Status {}", kLabel, kValue, kName, kStatus);
    logger->flush();
    spdlog::drop(logger->name());
    fs::remove(path);
}
// The columns of the record's standard layout, which spdlog's own flags cannot give: the process
// and thread ids zero-padded to nine digits, and the source file (12) with its line (5 digits).
class IdsFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        char text[32];
        const int n = std::snprintf(text, sizeof text, "P%09dT%09d", static_cast<int>(::getpid()),
                                    static_cast<int>(msg.thread_id));
        dest.append(text, text + n);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<IdsFlag>(); }
};
class SourceFlag : public spdlog::custom_flag_formatter {
public:
    void format(const spdlog::details::log_msg& msg, const std::tm&, spdlog::memory_buf_t& dest) override {
        const char* file = msg.source.filename != nullptr ? msg.source.filename : "";
        if (const char* slash = std::strrchr(file, '/'))
            file = slash + 1;
        char text[32];
        const int n = std::snprintf(text, sizeof text, "%-12.12s,%05d", file, msg.source.line);
        dest.append(text, text + n);
    }
    std::unique_ptr<custom_flag_formatter> clone() const override { return std::make_unique<SourceFlag>(); }
};

// spdlog writing the record's columns (letter, process tag, ids, level, module, the empty value
// columns, time with milliseconds, source file and line, the label cut at 34 and the message),
// flushed per line as the record is written.
void SpdlogSameColumnsFlushed(benchmark::State& state) {
    const std::string path = world().file("spdlog-columns.TRC");
    auto logger = spdlog::basic_logger_mt("bench-columns", path, true);
    auto formatter = std::make_unique<spdlog::pattern_formatter>();
    formatter->add_flag<IdsFlag>('K').add_flag<SourceFlag>('J').set_pattern(
        "L 1f3,2a4c %K FM SSP          %H:%M:%S,%e %J %v");
    logger->set_formatter(std::move(formatter));
    logger->flush_on(spdlog::level::info);
    for (auto _ : state)
        logger->log(spdlog::source_loc{__FILE__, __LINE__, nullptr}, spdlog::level::info,
                    "{:.34} Wert {} fuer '{}' uebernommen, Status {}", kLabel, kValue, kName, kStatus);
    logger->flush();
    spdlog::drop(logger->name());
    fs::remove(path);
}
BENCHMARK(SpdlogSameColumnsFlushed);

void SpdlogFileFlushed(benchmark::State& state) {
    spdlogFile(state, true);
}
void SpdlogFileUnflushed(benchmark::State& state) {
    spdlogFile(state, false);
}
BENCHMARK(SpdlogFileFlushed);
BENCHMARK(SpdlogFileUnflushed);

// ---- several processes on the ring -----------------------------------------------------------

// The cores the ring's writers are pinned to, from K4_BENCH_RING_CPUS ("0,9" or "2,4,10,…"): writer
// w runs on the w-th (round robin). Unset, the system places them (bench/README.md says how the
// groups of cores were found).
std::vector<int> ringCpus() {
    std::vector<int> cpus;
    const char* list = std::getenv("K4_BENCH_RING_CPUS");
    for (const char* p = list; p != nullptr && *p != '\0';) {
        char* end = nullptr;
        const long cpu = std::strtol(p, &end, 10);
        if (end == p)
            break;
        cpus.push_back(static_cast<int>(cpu));
        p = *end == ',' ? end + 1 : end;
    }
    return cpus;
}

void pinTo(int cpu) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (::sched_setaffinity(0, sizeof set, &set) != 0)
        std::abort();
}

// Each of `writers` processes writes `perWriter` records to the ring once all have started; the
// time is from the start signal to the last exit.
void ringWriters(benchmark::State& state, int writers) {
    const std::vector<int> cpus = ringCpus();
    world().start("SM");
    constexpr int kPerWriter = 200000;
    for (auto _ : state) {
        int go[2];
        if (::pipe(go) != 0)
            std::abort();
        std::vector<pid_t> pids;
        for (int w = 0; w < writers; ++w) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                if (!cpus.empty())
                    pinTo(cpus[static_cast<std::size_t>(w) % cpus.size()]);
                ::close(go[1]);
                char c;
                if (::read(go[0], &c, 1) < 0)
                    ::_exit(1);
                for (int i = 0; i < kPerWriter; ++i)
                    traceOnce();
                ::_exit(0);
            }
            pids.push_back(pid);
        }
        ::close(go[0]);
        const auto t0 = std::chrono::steady_clock::now();
        ::close(go[1]);
        for (pid_t pid : pids)
            ::waitpid(pid, nullptr, 0);
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    state.SetItemsProcessed(state.iterations() * writers * kPerWriter);
}
void RingOneProcess(benchmark::State& state) {
    ringWriters(state, 1);
}
void RingTwoProcesses(benchmark::State& state) {
    ringWriters(state, 2);
}
void RingFourProcesses(benchmark::State& state) {
    ringWriters(state, 4);
}
void RingEightProcesses(benchmark::State& state) {
    ringWriters(state, 8);
}
BENCHMARK(RingOneProcess)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RingTwoProcesses)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RingFourProcesses)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(RingEightProcesses)->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);

// ---- reading the ring -------------------------------------------------------------------------

// k4trace ring's scan of a copied stretch: `lines` lines of the standard layout (the last one at a
// 64 MiB ring is about 640 000), one of every thousand still unpublished and one after zeros, so
// both looks that once ran over the rest of the stretch at every line are taken.
void RingLines(benchmark::State& state) {
    const auto lines = static_cast<std::size_t>(state.range(0));
    std::string line = formattedLine();
    line.back() = '\r';
    line += '\n';
    std::string text;
    text.reserve(lines * line.size());
    for (std::size_t i = 0; i < lines; ++i) {
        const std::size_t at = text.size();
        text += line;
        if (i % 1000 == 500)
            text[at] = static_cast<char>(trc::kRingUnpublished);
        else if (i % 1000 == 900)
            text.replace(at, 8, 8, '\0');
    }
    std::size_t shown = 0;
    for (auto _ : state) {
        const std::string out = trc::RingWholeLines(text, true);
        shown = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines));
    state.SetComplexityN(static_cast<std::int64_t>(lines));
    state.counters["shown_bytes"] = static_cast<double>(shown);
}
BENCHMARK(RingLines)
    ->Arg(5000)
    ->Arg(80000)
    ->Arg(640000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

} // namespace

BENCHMARK_MAIN();
