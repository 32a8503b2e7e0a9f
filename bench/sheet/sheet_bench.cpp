// Start-up of the property sheet: the time from DllEntryFkt to the sheet's loop being idle on a
// warm registry, the peak resident memory of a headless k4pgpc run that only presses Cancel, and
// the memory and descriptors left after a hundred sheets in one process.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/afx/Driver.h"
#include "platform/afx/HeadlessHost.h"
#include "platform/afx/afxwin.h"
#include "bench/ModuleBench.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Library.h"

namespace fs = std::filesystem;

namespace {

using k4bench::DllEntryFn;
using Clock = std::chrono::steady_clock;

constexpr char kDevice[] = "PC Adapter(PROFIBUS)";

fs::path g_dir;
DllEntryFn g_entry = nullptr;

// One sheet run on the headless host; returns the seconds from the call to the first idle moment.
double OneSheet() {
    afx::HeadlessHost host;
    UiHost* previous = AfxGetUiHost();
    AfxSetUiHost(&host);
    Clock::time_point idle{};
    host.SetIdleHandler([&](afx::HeadlessHost&) {
        if (idle == Clock::time_point{})
            idle = Clock::now();
        return afx::Driver::Cancel().empty();
    });
    const Clock::time_point start = Clock::now();
    g_entry(nullptr, kDevice, kDevice);
    AfxSetUiHost(previous);
    return std::chrono::duration<double>(idle - start).count();
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

long OpenDescriptors() {
    long n = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator("/proc/self/fd"))
        ++n;
    return n;
}

void BM_DllEntryFktToIdle(benchmark::State& state) {
    OneSheet(); // warm: registry, catalog and the module's pages
    for (auto _ : state)
        state.SetIterationTime(OneSheet());
}
BENCHMARK(BM_DllEntryFktToIdle)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_HundredSheetsLeaveNothing(benchmark::State& state) {
    for (int i = 0; i < 5; ++i)
        OneSheet(); // caches and first-use allocations settle first
    long rssGrowth = 0, fdGrowth = 0;
    for (auto _ : state) {
        const long rss = ResidentKiB(), fds = OpenDescriptors();
        for (int i = 0; i < 100; ++i)
            OneSheet();
        rssGrowth = ResidentKiB() - rss;
        fdGrowth = OpenDescriptors() - fds;
    }
    state.counters["rss_growth_KiB"] = static_cast<double>(rssGrowth);
    state.counters["fd_growth"] = static_cast<double>(fdGrowth);
}
BENCHMARK(BM_HundredSheetsLeaveNothing)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_K4pgpcRunPeakResident(benchmark::State& state) {
    const fs::path script = g_dir / "cancel.k4s";
    std::ofstream(script) << "cancel\n";
    long peakKiB = 0;
    for (auto _ : state) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::execl(K4PGPC_PATH, "k4pgpc", "run", kDevice, "--script", script.c_str(), nullptr);
            ::_exit(127);
        }
        int status = 0;
        rusage usage{};
        ::wait4(pid, &status, 0, &usage);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
            state.SkipWithError("k4pgpc run failed");
        peakKiB = usage.ru_maxrss;
    }
    state.counters["peak_rss_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}
BENCHMARK(BM_K4pgpcRunPeakResident)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv) {
    return k4bench::RunWithModule(argc, argv, "k4sheet_bench", K4_MODULE_DIR, &g_entry, &g_dir);
}
