// Set-up of the PROFIBUS and MPI pages and opening of the bus parameter sheet, in this process on
// the headless host with a warm registry: the page's whole OnInitDialog (bindings, profile list,
// network configuration) run again on an open sheet, as Default does, and the bus parameter sheet
// from its construction until its loop is idle. The main sheet's own opening is the peer.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "panel/k4epmpix/PgeL2.h"
#include "panel/k4epmpix/PgeMpi.h"
#include "panel/k4epmpix/ShtL2Opt.h"
#include "panel/k4epmpix/ShtProps.h"
#include "platform/afx/Driver.h"
#include "platform/afx/HeadlessHost.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Default access points of a fresh registry.
constexpr char kProfibus[] = "PROFIBUS card(PROFIBUS)";
constexpr char kMpi[] = "PROFIBUS card(MPI)";

afx::HeadlessHost* g_host = nullptr;

// Opens the main sheet of a device; at its first idle moment runs work on it, then cancels.
void InOpenSheet(const char* device, const std::function<void(CPropSheetProperties&)>& work) {
    CPropSheetProperties sheet(device, device, nullptr, 0);
    bool done = false;
    g_host->SetIdleHandler([&](afx::HeadlessHost&) {
        if (!done) {
            done = true;
            work(sheet);
        }
        return afx::Driver::Cancel().empty();
    });
    sheet.DoModal();
    g_host->SetIdleHandler(nullptr);
}

// The seconds from fn's start until the first idle moment of the loop it opens, which is then
// cancelled.
double SecondsToIdle(const std::function<void()>& open) {
    Clock::time_point idle{};
    g_host->SetIdleHandler([&](afx::HeadlessHost&) {
        if (idle == Clock::time_point{})
            idle = Clock::now();
        return afx::Driver::Cancel().empty();
    });
    const Clock::time_point start = Clock::now();
    open();
    g_host->SetIdleHandler(nullptr);
    return std::chrono::duration<double>(idle - start).count();
}

void BM_ProfibusPageSetUp(benchmark::State& state) {
    InOpenSheet(kProfibus, [&](CPropSheetProperties& sheet) {
        CPropPageL2* page = sheet.m_pPageL2;
        for (auto _ : state)
            page->OnInitDialog();
    });
}
BENCHMARK(BM_ProfibusPageSetUp)->Unit(benchmark::kMicrosecond);

void BM_MpiPageSetUp(benchmark::State& state) {
    InOpenSheet(kMpi, [&](CPropSheetProperties& sheet) {
        CPropPageMPI* page = sheet.m_pPageMPI;
        for (auto _ : state)
            page->OnInitDialog();
    });
}
BENCHMARK(BM_MpiPageSetUp)->Unit(benchmark::kMicrosecond);

void BM_BusParameterSheetToIdle(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(SecondsToIdle([] {
            CPropSheetL2Options sheet(kProfibus, "Bus Profile DP", nullptr, 0);
            sheet.DoModalEx(nullptr);
        }));
}
BENCHMARK(BM_BusParameterSheetToIdle)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_ProfibusSheetToIdle(benchmark::State& state) {
    for (auto _ : state)
        state.SetIterationTime(SecondsToIdle([] {
            CPropSheetProperties sheet(kProfibus, kProfibus, nullptr, 0);
            sheet.DoModal();
        }));
}
BENCHMARK(BM_ProfibusSheetToIdle)->UseManualTime()->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/k4pages_bench_XXXXXX";
    if (::mkdtemp(pattern) == nullptr)
        return 1;
    const fs::path dir = pattern;
    ::setenv("K4_REGISTRY", (dir / "registry.db").c_str(), 1);
    ::setenv("K4_DEBUG_OUTPUT", (dir / "debug.txt").c_str(), 1);
    if (K4StoreStart() != 0) {
        std::fprintf(stderr, "pages_bench: the store does not start: %s\n", K4StoreStartMessage().c_str());
        return 1;
    }
    afx::HeadlessHost host;
    g_host = &host;
    AfxSetUiHost(&host);
    // Warm: registry, catalog and the store's cache.
    InOpenSheet(kProfibus, [](CPropSheetProperties&) {});
    InOpenSheet(kMpi, [](CPropSheetProperties&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    AfxSetUiHost(nullptr);
    K4StoreShutdown();
    std::error_code ec;
    fs::remove_all(dir, ec);
    return 0;
}
