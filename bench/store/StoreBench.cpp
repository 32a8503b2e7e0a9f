// Store speed on a registry file of its own: a warm LogDeviceGetValue, the full set of reads the
// PROFIBUS page makes when it is set up, single writes, ten values and a bus profile in one
// transaction, starting the store with the shipped catalog; plain SQLite on an equal table as
// the peer of the reads, the writes and ten writes in one transaction.
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/RegistryFile.h"
#include "platform/win/SystemKeys.h"

#include "bench/RawSqlitePeer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr const char* kDevice = "PC Adapter(PROFIBUS)";

struct Environment {
    std::string dir;
    Environment() {
        char tmpl[] = "/tmp/k4store-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::setenv("K4_REGISTRY", (dir + "/registry.db").c_str(), 1);
        ::setenv("K4_CATALOG", K4_SOURCE_DIR "/catalog", 1);
        K4RegistryReset();
        K4StoreShutdown();
        K4StoreStart(); // the embedded default gives the PROFIBUS device
    }
    ~Environment() { std::filesystem::remove_all(dir); }
};

Environment& env() {
    static Environment e;
    return e;
}

void BM_GetValueWarm(benchmark::State& state) {
    env();
    std::string value;
    LogDeviceGetValue(kDevice, "baudrate", value);
    for (auto _ : state) {
        char buffer[260];
        unsigned long length = sizeof buffer;
        benchmark::DoNotOptimize(LogDeviceGetValue(kDevice, "baudrate", buffer, &length));
    }
}
BENCHMARK(BM_GetValueWarm)->Repetitions(5)->ReportAggregatesOnly(true);

// Peers of the same run: plain SQLite on an equal table (bench/RawSqlitePeer.h).
RawSqlitePeer& peer() {
    static RawSqlitePeer p(env().dir + "/raw.db");
    return p;
}

void BM_RawSqlitePointRead(benchmark::State& state) {
    RawSqlitePeer& r = peer();
    const bool inTransaction = state.range(0) != 0;
    if (inTransaction)
        r.begin();
    for (auto _ : state)
        benchmark::DoNotOptimize(r.read("param17"));
    if (inTransaction)
        r.commit();
}
BENCHMARK(BM_RawSqlitePointRead)->Arg(0)->Arg(1)->Repetitions(5)->ReportAggregatesOnly(true);

// The writes measured below, each changing what it writes from one call to the next.

// A value rewritten: one UPDATE, a transaction of its own.
void rawWrite(int i) {
    benchmark::DoNotOptimize(peer().write("param3", (i & 1) ? "1" : "2"));
}

// Ten values rewritten in one transaction: what SQLite itself makes of ten values against one.
void rawTenWrites(int i) {
    static const char* const names[] = {"param3", "param4", "param5",  "param6",  "param7",
                                        "param8", "param9", "param10", "param11", "param12"};
    RawSqlitePeer& r = peer();
    const char* text = (i & 1) ? "1" : "2";
    r.begin();
    for (const char* name : names)
        benchmark::DoNotOptimize(r.write(name, text));
    r.commit();
}

void setValue(int i) {
    benchmark::DoNotOptimize(LogDeviceSetValue(kDevice, "ts_adr", (i & 1) ? "1" : "2"));
}

// Ten values of the device written in one store transaction, as a caller writes a profile.
void setTenInOneTransaction(int i) {
    static const char* const names[] = {"baudrate", "tslot", "MaxTsdr", "MinTsdr", "tset",
                                        "tqui",     "tgap",  "retries", "ttr",     "DP_Watchdog"};
    const char* text = (i & 1) ? "1" : "2";
    benchmark::DoNotOptimize(K4StoreTransaction([&]() -> K4STATUS {
        for (const char* name : names)
            if (const K4STATUS st = LogDeviceSetValue(kDevice, name, text))
                return st;
        return K4_STORE_OK;
    }));
}

// A bus profile: its set of nine values, the choice and the derived times, in one transaction.
void applyProfile(int i) {
    benchmark::DoNotOptimize(KVCF_LogDeviceEnumSetProfile(kDevice, "busparam", (i & 1) ? "1" : "0"));
}

// The writes, each under the name of its own benchmark and of its counter in the loop below.
struct Write {
    const char* benchmark;
    const char* counter;
    void (*write)(int);
};
enum { kRaw, kRawTen, kSet, kTen, kProfile, kWrites };
constexpr Write kWriteList[kWrites] = {
    {"BM_RawSqliteWrite", "raw_us", rawWrite},
    {"BM_RawSqliteTenWrites", "raw_ten_us", rawTenWrites},
    {"BM_SetValue", "set_us", setValue},
    {"BM_SetTenInOneTransaction", "ten_us", setTenInOneTransaction},
    {"BM_ApplyProfile", "profile_us", applyProfile},
};

const bool kWritesRegistered = [] {
    for (const Write& w : kWriteList)
        benchmark::RegisterBenchmark(w.benchmark,
                                     [write = w.write](benchmark::State& state) {
                                         env();
                                         int i = 0;
                                         for (auto _ : state)
                                             write(++i);
                                     })
            ->Unit(benchmark::kMicrosecond)
            ->Repetitions(5)
            ->ReportAggregatesOnly(true);
    return true;
}();

// The same writes in turn in one loop, each timed on its own: the load of this shared machine
// drifts between benchmarks that run one after the other, and moves their ratios; here every
// write and its peer meet the same load. Counters: the median time of each in microseconds and
// the ratios of those medians. The median leaves out the few writes that carry one of SQLite's
// checkpoints (every thousand pages or so, on the store's file and the peer's alike), which land
// on whichever write passes the mark and would shift the means from one run to the next.
void BM_WritesInTurn(benchmark::State& state) {
    env();
    using Clock = std::chrono::steady_clock;
    std::vector<double> samples[kWrites];
    int i = 0;
    for (auto _ : state) {
        ++i;
        // The first write of a turn pays for what the last one pushed out of the caches: the
        // turns start with each write in turn.
        for (std::size_t k = 0; k < kWrites; ++k) {
            const std::size_t w = (static_cast<std::size_t>(i) + k) % kWrites;
            const auto t0 = Clock::now();
            kWriteList[w].write(i);
            samples[w].push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
        }
    }
    double median[kWrites] = {};
    for (std::size_t w = 0; w < kWrites; ++w) {
        auto& v = samples[w];
        if (v.empty())
            return;
        std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
        median[w] = v[v.size() / 2];
        state.counters[kWriteList[w].counter] = median[w];
    }
    state.counters["set/raw"] = median[kSet] / median[kRaw];
    state.counters["raw_ten/raw"] = median[kRawTen] / median[kRaw];
    state.counters["ten/set"] = median[kTen] / median[kSet];
    state.counters["profile/set"] = median[kProfile] / median[kSet];
}
BENCHMARK(BM_WritesInTurn)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void readValue(const char* name) {
    char buffer[260];
    unsigned long length = sizeof buffer;
    benchmark::DoNotOptimize(LogDeviceGetValue(kDevice, name, buffer, &length));
}

void bindSpinEdit(const char* name) {
    std::string text;
    for (const char* attr : {"type", "min", "max", "step", "base", "DisplayMultiplier", "DisplayStep"})
        LogDeviceGetParamDesc(kDevice, name, attr, text);
    readValue(name);
}

// The store reads of the main sheet and the PROFIBUS page from construction to the end of
// OnInitDialog, as a list kept by hand: the store's share of the set-up alone. The real page is
// measured in bench/sheet (BM_ProfibusPageSetUp, OnInitDialog of the page in an open sheet); when
// the page's reads change, this list must follow them.
void profibusPageSetUp() {
    std::string text;
    readValue("DeviceID");
    readValue("CP_TYPE");
    for (unsigned long i = 0;; ++i) {
        char n[260], d[260];
        unsigned long nl = 260, dl = 260;
        if (LogDeviceGetEnumNdiValue(kDevice, i, n, &nl, d, &dl) != 0)
            break;
    }
    KVCF_LogDeviceGetNdi(kDevice, "KVCF_Register#", text);
    KVCF_LogDeviceGetNdi(kDevice, "OpenConnection", text);
    KVCF_LogDeviceGetNdi(kDevice, "ConfiguredByXdb", text);
    bindSpinEdit("n_master");
    bindSpinEdit("n_slaves");
    bindSpinEdit("ts_adr");
    readValue("DeviceID");
    char attr[260];
    unsigned long al = sizeof attr;
    KVCF_GetBoardAttribute("*KVRB140", "SupportAddressChk", attr, &al);
    readValue("soft_entry");
    readValue("soft_entry");
    std::vector<std::string> list;
    KVCF_LogDeviceGetMostSpecializedEnumList(kDevice, "L4_TIMEOUT", list);
    readValue("L4_TIMEOUT");
    KVCF_LogDeviceGetAverageEnumList(kDevice, "baudrate", list);
    readValue("busparam");
    for (const std::string& e : list)
        KVCF_ProfileCollectionExists("L2", "busparam\\0\\baudrate", e.substr(0, e.find('/')).c_str());
    readValue("baudrate");
    KVCF_LogDeviceGetAverageEnumList(kDevice, "highest_adr", list);
    readValue("highest_adr");
    readValue("LOC_SUBNET_NB");
    readValue("DP_MODE");
    KVCF_LogDeviceGetNdi(kDevice, "OpenConnection", text);
    KVCF_LogDeviceGetNdi(kDevice, "ConfiguredByXdb", text);
    for (int i = 0; i < 5; ++i) {
        const std::string index = std::to_string(i);
        if (LogDeviceGetParamDesc(kDevice, ("busparam\\" + index).c_str(), "ParamDesc", text) != 0)
            break;
        readValue("baudrate");
        KVCF_ProfileCollectionExists("L2", ("busparam\\" + index + "\\baudrate").c_str(), "3");
    }
    readValue("busparam");
    K4RegGetValue(kKvcfKey, "LoadDefault", text);
    readValue("busparam");
    readValue("DP_MODE");
}

void BM_StoreReadsOfAPageSetUp(benchmark::State& state) {
    env();
    profibusPageSetUp();
    for (auto _ : state)
        profibusPageSetUp();
}
BENCHMARK(BM_StoreReadsOfAPageSetUp)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// A page that stores one value and sets itself up again: the reads after this process's own
// write.
void BM_StoreReadsOfAPageSetUpAfterAWrite(benchmark::State& state) {
    env();
    int i = 0;
    for (auto _ : state) {
        setValue(++i);
        profibusPageSetUp();
    }
}
BENCHMARK(BM_StoreReadsOfAPageSetUpAfterAWrite)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

void BM_StartWithShippedCatalog(benchmark::State& state) {
    env();
    for (auto _ : state) {
        K4StoreShutdown();
        benchmark::DoNotOptimize(K4StoreStart());
    }
}
BENCHMARK(BM_StartWithShippedCatalog)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
