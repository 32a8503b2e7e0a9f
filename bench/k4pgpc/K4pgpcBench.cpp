// The k4pgpc commands at 10, 1 000 and 10 000 logical devices: show, set, check and export of one
// device, each run as the program is run (a process of its own on a registry file of that many
// devices), and list, whose time goes with the number of devices; and the program's start alone
// (--version). The goals: one device's commands at 10 000 devices at most 1.2 times their time at
// 10; list at most 5 µs a device. K4_BENCH_PEER_K4PGPC names another k4pgpc (an older build, say)
// that every benchmark runs for as well, as Peer<name>, in the same run on the same files.
#include "bench/ProgramRun.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "platform/win/RegistryTransaction.h"
#include "platform/win/SystemKeys.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The device every registry is seeded with (the catalog's default) and whose values each made
// device copies.
constexpr const char* kModel = "PC Adapter(PROFIBUS)";

std::string deviceName(long i) {
    char name[32];
    std::snprintf(name, sizeof name, "Zugang %05ld", i);
    return name;
}

// A registry file with `devices` logical devices besides the seeded ones, made once per size.
class Registries {
public:
    // K4_BENCH_REGISTRIES names a folder that keeps the registry files for the next run (and for
    // looking at one command on its own); otherwise they are made in a temporary one.
    Registries() {
        ::setenv("K4_CATALOG", K4_SOURCE_DIR "/catalog", 1);
        if (const char* kept = std::getenv("K4_BENCH_REGISTRIES"); kept != nullptr && *kept != '\0') {
            dir_ = kept;
            keep_ = true;
            fs::create_directories(dir_);
            return;
        }
        char tmpl[] = "/tmp/k4pgpc-bench-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    ~Registries() {
        std::error_code ec;
        if (!keep_)
            fs::remove_all(dir_, ec);
    }
    const std::string& file(long devices) {
        auto it = files_.find(devices);
        if (it != files_.end())
            return it->second;
        const std::string path = dir_ + "/registry-" + std::to_string(devices) + ".db";
        if (keep_ && fs::exists(path))
            return files_.emplace(devices, path).first->second;
        ::setenv("K4_REGISTRY", path.c_str(), 1);
        K4StoreShutdown();
        K4RegistryReset();
        if (K4StoreStart() != 0)
            std::abort();
        std::vector<std::pair<std::string, std::string>> values;
        for (unsigned long index = 0;; ++index) {
            char name[260], data[260];
            unsigned long nameLength = sizeof name, dataLength = sizeof data;
            if (KVCF_LogDeviceGetEnumValue(kModel, nullptr, index, name, &nameLength, data, &dataLength) != 0)
                break;
            values.emplace_back(name, data);
        }
        if (values.empty())
            std::abort();
        // Written straight into the registry in one transaction, as a store holds them: the
        // values in the device's key, the entry in its Ndi key.
        K4StoreShutdown();
        K4RegistryTransaction transaction;
        if (transaction.status() != 0)
            std::abort();
        for (long i = 0; i < devices; ++i) {
            const std::string key = std::string(kLogDevicesKey) + "\\" + deviceName(i);
            HKEY h = nullptr;
            if (RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                nullptr) != 0)
                std::abort();
            for (const auto& [name, data] : values)
                RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(data.c_str()),
                               static_cast<DWORD>(data.size() + 1));
            RegCloseKey(h);
            RegSetKeyValueA(HKEY_LOCAL_MACHINE, (key + "\\Ndi").c_str(), "DefLogDevice", REG_SZ, kModel,
                            static_cast<DWORD>(std::strlen(kModel) + 1));
        }
        if (transaction.commit() != 0)
            std::abort();
        K4StoreShutdown();
        K4RegistryReset();
        return files_.emplace(devices, path).first->second;
    }
    const std::string& dir() const { return dir_; }

private:
    std::string dir_;
    bool keep_ = false;
    std::map<long, std::string> files_;
};

Registries& registries() {
    static Registries r;
    return r;
}

// Runs `program` with `args` on the registry file; the seconds it took. check exits 1 when it
// finds something; anything else is a failure of the command.
double run(const char* program, const std::string& registry, const std::vector<std::string>& args) {
    ::setenv("K4_REGISTRY", registry.c_str(), 1);
    return k4bench::TimeProgramRun(program, args, 1);
}

void command(benchmark::State& state, const char* program, const std::vector<std::string>& args) {
    const long devices = state.range(0);
    const std::string& registry = registries().file(devices);
    for (auto _ : state)
        state.SetIterationTime(run(program, registry, args));
    state.counters["devices"] = static_cast<double>(devices);
}

// One device in the middle of the registry's order.
std::string middle(benchmark::State& state) {
    return deviceName(state.range(0) / 2);
}

void Show(benchmark::State& state, const char* program) {
    command(state, program, {"show", middle(state)});
}
void Set(benchmark::State& state, const char* program) {
    const std::string device = middle(state);
    const long devices = state.range(0);
    const std::string& registry = registries().file(devices);
    int i = 0;
    for (auto _ : state)
        state.SetIterationTime(
            run(program, registry, {"set", device, "ts_adr", std::to_string(1 + (++i % 2))}));
    state.counters["devices"] = static_cast<double>(devices);
}
void Check(benchmark::State& state, const char* program) {
    command(state, program, {"check", middle(state)});
}
void Export(benchmark::State& state, const char* program) {
    command(state, program, {"export", middle(state), registries().dir() + "/export.json"});
}
void List(benchmark::State& state, const char* program) {
    command(state, program, {"list"});
    state.counters["per_device"] =
        benchmark::Counter(static_cast<double>(state.range(0)),
                           benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}
// The program's start and end with nothing to do: no store, no registry.
void Start(benchmark::State& state, const char* program) {
    for (auto _ : state)
        state.SetIterationTime(k4bench::TimeProgramRun(program, {"--version"}));
}

struct Case {
    const char* name;
    void (*body)(benchmark::State&, const char*);
    bool bySize; // at 10, 1 000 and 10 000 devices
};
constexpr Case kCases[] = {{"Show", Show, true},     {"Set", Set, true},   {"Check", Check, true},
                           {"Export", Export, true}, {"List", List, true}, {"Start", Start, false}};

void Register(const std::string& name, const Case& c, const char* program) {
    auto* b = benchmark::RegisterBenchmark(name.c_str(),
                                           [c, program](benchmark::State& state) { c.body(state, program); });
    if (c.bySize)
        b->Arg(10)->Arg(1000)->Arg(10000);
    b->UseManualTime()->Unit(benchmark::kMillisecond);
}

} // namespace

int main(int argc, char** argv) {
    const char* peer = std::getenv("K4_BENCH_PEER_K4PGPC");
    for (const Case& c : kCases) {
        Register(c.name, c, K4PGPC_PROGRAM);
        if (peer != nullptr && *peer != '\0')
            Register(std::string("Peer") + c.name, c, peer);
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
