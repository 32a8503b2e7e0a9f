// The whole-registry and one-device transfers at three sizes, each run as the program is run (a
// process of its own on a registry file made once per size): k4reg export of 125, 1 250 and
// 10 000 devices of 30 values, and k4pgpc export and import of one device of 1 000, 10 000 and
// 100 000 values besides the 30 of its model. The goal: linear, so ten times the size takes about ten times
// as long.
#include <benchmark/benchmark.h>

#include "bench/ProgramRun.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr const char* kLogDevices = R"(HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvant\\Norix\\LogDevices\\)";
constexpr const char* kBigDevice = "Zugang gross";

double run(const char* program, const std::vector<std::string>& args) {
    return k4bench::TimeProgramRun(program, args);
}

// One key of k4reg's JSON with `values` text values besides its network type.
void writeKey(std::ofstream& out, const std::string& name, long values) {
    out << R"({"path": ")" << kLogDevices << name
        << R"(", "values": [{"name": "CP_TYPE", "type": "sz", "data": "MPI"})";
    for (long v = 0; v < values; ++v)
        out << R"(, {"name": "v)" << v << R"(", "type": "sz", "data": "x)" << v << R"("})";
    out << R"(], "subkeys": []})";
}

class Files {
public:
    Files() {
        ::setenv("K4_CATALOG", K4_SOURCE_DIR "/catalog", 1);
        char tmpl[] = "/tmp/k4-export-bench-XXXXXX";
        dir_ = ::mkdtemp(tmpl);
    }
    ~Files() {
        std::error_code ec;
        fs::remove_all(dir_, ec);
    }
    // A registry of `devices` devices of `values` values each, made through k4reg import.
    const std::string& registry(long devices, long values) {
        const std::string path =
            dir_ + "/registry-" + std::to_string(devices) + "x" + std::to_string(values) + ".db";
        auto it = made_.find(path);
        if (it != made_.end())
            return it->second;
        const std::string json = dir_ + "/made.json";
        {
            std::ofstream out(json);
            out << R"({"keys": [)";
            for (long d = 0; d < devices; ++d) {
                if (d > 0)
                    out << ", ";
                char name[32];
                std::snprintf(name, sizeof name, "Zugang %05ld", d);
                writeKey(out, devices == 1 ? kBigDevice : name, values);
            }
            out << "]}\n";
        }
        ::setenv("K4_REGISTRY", path.c_str(), 1);
        run(K4REG_PROGRAM, {"import", json});
        return made_.emplace(path, path).first->second;
    }
    // A registry with the seeded devices and one more, "PC Adapter(PROFIBUS)"'s values and
    // `extra` more, made the way a user would: exported, grown and imported by k4pgpc.
    const std::string& oneDevice(long extra) {
        const std::string path = dir_ + "/one-" + std::to_string(extra) + ".db";
        auto it = made_.find(path);
        if (it != made_.end())
            return it->second;
        ::setenv("K4_REGISTRY", path.c_str(), 1);
        const std::string base = file("base.json");
        fs::remove(base);
        run(K4PGPC_PROGRAM, {"export", "PC Adapter(PROFIBUS)", base});
        std::ifstream in(base);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string mark = "\"values\": {";
        const auto at = text.find(mark);
        if (at == std::string::npos)
            std::abort();
        std::string more;
        for (long v = 0; v < extra; ++v)
            more += "\"v" + std::to_string(v) + "\": \"x" + std::to_string(v) + "\", ";
        text.insert(at + mark.size(), more);
        const std::string grown = file("grown.json");
        std::ofstream(grown) << text;
        run(K4PGPC_PROGRAM, {"import", grown, "--as", kBigDevice});
        return made_.emplace(path, path).first->second;
    }
    std::string file(const std::string& name) const { return dir_ + "/" + name; }

private:
    std::string dir_;
    std::map<std::string, std::string> made_;
};

Files& files() {
    static Files f;
    return f;
}

void K4regExport(benchmark::State& state) {
    const std::string& registry = files().registry(state.range(0), 29);
    for (auto _ : state) {
        ::setenv("K4_REGISTRY", registry.c_str(), 1);
        state.SetIterationTime(run(K4REG_PROGRAM, {"export"}));
    }
    state.counters["devices"] = static_cast<double>(state.range(0));
}

void K4pgpcExportOne(benchmark::State& state) {
    const std::string& registry = files().oneDevice(state.range(0));
    const std::string out = files().file("one.json");
    for (auto _ : state) {
        ::setenv("K4_REGISTRY", registry.c_str(), 1);
        fs::remove(out);
        state.SetIterationTime(run(K4PGPC_PROGRAM, {"export", kBigDevice, out}));
    }
    state.counters["values"] = static_cast<double>(state.range(0));
}

void K4pgpcImportOne(benchmark::State& state) {
    const std::string& registry = files().oneDevice(state.range(0));
    ::setenv("K4_REGISTRY", registry.c_str(), 1);
    const std::string saved = files().file("saved-" + std::to_string(state.range(0)) + ".json");
    fs::remove(saved);
    run(K4PGPC_PROGRAM, {"export", kBigDevice, saved});
    for (auto _ : state) {
        ::setenv("K4_REGISTRY", registry.c_str(), 1);
        state.SetIterationTime(run(K4PGPC_PROGRAM, {"import", saved, "--replace"}));
    }
    state.counters["values"] = static_cast<double>(state.range(0));
}

BENCHMARK(K4regExport)->Arg(125)->Arg(1250)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(K4pgpcExportOne)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(K4pgpcImportOne)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
