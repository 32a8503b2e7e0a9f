// The detection on the headless host: a search whose scenario answers at once, and one that takes
// two phases and five seconds, go from "Find Network" to the results dialog on the virtual clock,
// without real waiting. The peer is the same sheet opened and cancelled without a search.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/afx/Driver.h"
#include "platform/afx/HeadlessHost.h"
#include "platform/afx/afxwin.h"
#include "bench/ModuleBench.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Library.h"

namespace fs = std::filesystem;

namespace {

using k4bench::DllEntryFn;
using Clock = std::chrono::steady_clock;

constexpr char kDevice[] = "PC Adapter(Auto)";
constexpr int kFindNetwork = 1094;
constexpr UINT kResultsDialog = 148;
constexpr ULONGLONG kStepMs = 10; // how far the virtual clock moves while the page waits

fs::path g_dir;
DllEntryFn g_entry = nullptr;

bool ResultsOnTop() {
    auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(afx::Driver::TopModal()));
    return dialog != nullptr && dialog->m_nIDTemplate == kResultsDialog;
}

// One sheet on the headless host. With search: Find Network, the clock moved on while the page
// waits, and the seconds until the results dialog is up; without: 0 after Cancel.
double OneSheet(bool search) {
    afx::HeadlessHost host;
    UiHost* previous = AfxGetUiHost();
    AfxSetUiHost(&host);
    enum { Idle, Searching, Done } stage = Idle;
    Clock::time_point start{}, found{};
    host.SetIdleHandler([&](afx::HeadlessHost& h) {
        if (stage == Idle && search) {
            stage = Searching;
            start = Clock::now();
            return afx::Driver::Click(kFindNetwork).empty();
        }
        if (stage == Searching) {
            if (ResultsOnTop()) {
                found = Clock::now();
                stage = Done;
                return afx::Driver::Cancel().empty(); // the dialog's Close
            }
            h.Advance(kStepMs);
            return true;
        }
        return afx::Driver::Cancel().empty();
    });
    g_entry(nullptr, kDevice, kDevice);
    AfxSetUiHost(previous);
    if (search && stage != Done)
        return -1.0;
    return std::chrono::duration<double>(found - start).count();
}

void Detection(benchmark::State& state, const char* scenario) {
    ::setenv("K4_DRIVER_SCENARIO", scenario, 1);
    OneSheet(true); // warm: registry, catalog, pages, the driver library
    for (auto _ : state) {
        const double seconds = OneSheet(true);
        if (seconds < 0) {
            state.SkipWithError("the results dialog did not open");
            break;
        }
        state.SetIterationTime(seconds);
    }
}

void BM_Phase1SuccessToResults(benchmark::State& state) {
    Detection(state, "profibus-found");
}
BENCHMARK(BM_Phase1SuccessToResults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// Five seconds of virtual time and a reopen of the driver: the clock costs nothing real.
void BM_TwoPhasesToResults(benchmark::State& state) {
    Detection(state, "rate-then-all");
}
BENCHMARK(BM_TwoPhasesToResults)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The peer: the whole sheet opened and cancelled, no search.
void BM_SheetOpenAndCancel(benchmark::State& state) {
    OneSheet(false);
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        OneSheet(false);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    }
}
BENCHMARK(BM_SheetOpenAndCancel)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv) {
    return k4bench::RunWithModule(argc, argv, "k4detect_bench", K4_MODULE_DIR, &g_entry, &g_dir);
}
