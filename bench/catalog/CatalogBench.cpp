// Opening the device catalog: the shipped folder, and generated single-file catalogs of 0.5 to
// 40 MB shaped like the shipped one (boards with attributes and a layer, global parameters
// with enumerations, bus parameter collections, default templates; thousands of keys in each
// section). Peers on the same 10 MB text: the JSON library parsing it into its map-ordered object
// type (the floor of any reader built on it) and into its insertion-ordered type (the reader's old
// form, whose keyed insertion scans every key before it).
//
// Freed memory stays with the process in every benchmark here (no trimming, no separate mappings),
// so that each size reuses the pages of the iteration before it. With glibc's defaults it returns
// memory at the larger sizes only (its thresholds adapt up to 32 MB), and the time per MB at 10 MB
// and beyond measured the kernel handing out zeroed pages, not the open. BM_OpenCatalogFreshPages
// gives the other case at every size: each open on pages new to the process, as in a program that
// opens its catalog once.
#include "platform/k4epaapi/Catalog.h"
#include "platform/win/JsonDocument.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <malloc.h>
#include <unistd.h>

namespace {

// Builds catalog texts out of numbered fragments and times how long k4store::Catalog takes to load
// them, next to nlohmann parsing the same text from memory. Each fragment builder returns one
// named JSON member without a comma, and generate joins them into four sections. generated() makes
// the files on first use and the benchmarks share them; open runs the timed loop for the shipped
// folder and the generated files alike. The index in each key keeps the keys of a section
// distinct, so no entry replaces another.
std::string unit(int i) {
    const std::string n = std::to_string(i);
    std::ostringstream s;
    s << "\"*KVRB" << n << "\": {\"text\": {\"en\": \"Board " << n << "\", \"de\": \"Baugruppe " << n
      << "\"}, \"attributes\": {\"Alias\": \"Board " << n
      << "\", \"USBSupported\": \"true\", \"SupportModem\": \"false\", \"SupportAddressChk\": \"false\"}, "
         "\"parameters\": {\"L4_TIMEOUT\": {\"enum\": [\"10/10 s\", \"30/30 s\", \"60/60 s\"]}}}";
    return s.str();
}

std::string parameter(int i) {
    const std::string n = std::to_string(i);
    return "\"P" + n + "\": {\"type\": \"enum\", \"ParamDesc\": {\"en\": \"Parameter " + n +
           "\", \"de\": \"Parameter " + n +
           "\"}, \"enum\": [{\"value\": \"0\", \"text\": {\"en\": \"off\", \"de\": \"aus\"}}, {\"value\": "
           "\"1\", "
           "\"text\": {\"en\": \"on\", \"de\": \"ein\"}, \"implies\": {\"Q" +
           n + "\": \"7\"}}]}";
}

std::string collection(int i) {
    std::string rates;
    for (int r = 0; r < 4; ++r)
        rates +=
            std::string(r ? ", " : "") + "\"" + std::to_string(r) +
            "\": {\"tslot\": 100, \"MaxTsdr\": 60, \"MinTsdr\": 11, \"tset\": 1, \"tqui\": 0, \"tgap\": 10, "
            "\"retries\": 1, \"ttr\": 616, \"DP_Watchdog\": 3696}";
    return "\"C" + std::to_string(i) + "\": {\"busparam\": {\"0\": {\"baudrate\": {" + rates + "}}}}";
}

// The DeviceID names the board that unit makes for the same i, so template 5 points to *KVRB5,
// which generate puts in the same catalog.
std::string templ(int i) {
    const std::string n = std::to_string(i);
    return "\"Device " + n + "\": {\"CP_TYPE\": \"L2\", \"DeviceID\": \"*KVRB" + n +
           "\", \"ts_adr\": \"0\", \"soft_entry\": \"0\", \"L4_TIMEOUT\": \"10\", \"baudrate\": \"3\", "
           "\"highest_adr\": \"126\", \"ComPort\": \"1\", \"busparam\": \"0\", \"tslot\": \"300\", "
           "\"MaxTsdr\": \"150\", \"ttr\": \"616\"}";
}

// A catalog of at least `bytes` bytes.
std::string generate(std::size_t bytes) {
    std::string boards, params, colls, templs;
    // The size is tested before each round and a round adds one entry to each section, so the
    // sections stay equal in count and the text passes the wanted size by less than one round plus
    // the frame around the sections.
    for (int i = 0; boards.size() + params.size() + colls.size() + templs.size() < bytes; ++i) {
        const char* sep = i ? ",\n" : "";
        boards += sep + unit(i);
        params += sep + parameter(i);
        colls += sep + collection(i);
        templs += sep + templ(i);
    }
    return "{\"_note\": \"generated\",\n\"parameters\": {" + params + "},\n\"boards\": {" + boards +
           "},\n\"collections\": {" + colls + "},\n\"templates\": {\"DefaultLogDevices\": {" + templs +
           "}}}\n";
}

// Generated catalogs by size in kB, written once per run into one temporary folder.
struct Generated {
    std::string dir;
    std::map<int, std::string> files; // kB -> path
    std::map<int, std::string> texts;
    Generated() {
        char tmpl[] = "/tmp/k4catalog-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
    }
    ~Generated() { std::filesystem::remove_all(dir); }
    const std::string& text(int kB) {
        auto it = texts.find(kB);
        if (it == texts.end())
            it = texts.emplace(kB, generate(static_cast<std::size_t>(kB) * 1000)).first;
        return it->second;
    }
    const std::string& file(int kB) {
        auto it = files.find(kB);
        if (it == files.end()) {
            const std::string path = dir + "/" + std::to_string(kB) + "kb.json";
            std::ofstream(path) << text(kB);
            it = files.emplace(kB, path).first;
        }
        return it->second;
    }
};
// Built on the first call, so a run filtered to the shipped catalog writes no files; destroyed at
// exit, which removes the folder.
Generated& generated() {
    static Generated g;
    return g;
}

// `freshPages`: the heap is handed back to the system before each open.
void open(benchmark::State& state, const std::string& path, bool freshPages = false) {
    std::error_code ec;
    const auto size = std::filesystem::is_directory(path)
                          ? [&] {
                                std::uintmax_t total = 0;
                                for (const auto& e : std::filesystem::directory_iterator(path))
                                    if (e.is_regular_file() && e.path().extension() == ".json")
                                        total += e.file_size();
                                return total;
                            }()
                          : std::filesystem::file_size(path, ec);
    for (auto _ : state) {
        auto catalog = std::make_unique<k4store::Catalog>();
        std::string error;
        if (!catalog->load(path, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(catalog.get());
        // Opening is measured; freeing the catalog belongs to the store's shutdown.
        state.PauseTiming();
        catalog.reset();
        if (freshPages)
            ::malloc_trim(0);
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_OpenShippedCatalog(benchmark::State& state) {
    open(state, K4_SOURCE_DIR "/catalog");
}
BENCHMARK(BM_OpenShippedCatalog)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

// The argument is the catalog's size in kB; the time per MB should not grow with it.
void BM_OpenCatalog(benchmark::State& state) {
    open(state, generated().file(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_OpenCatalog)
    ->Arg(500)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(10000)
    ->Arg(20000)
    ->Arg(40000)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// 1, 4, 10 and 40 MB: the sizes the ratios of 10 times the bytes are taken at.
void atFourSizes(benchmark::internal::Benchmark* b) {
    b->Arg(1000)->Arg(4000)->Arg(10000)->Arg(40000);
    b->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
}

void BM_OpenCatalogFreshPages(benchmark::State& state) {
    open(state, generated().file(static_cast<int>(state.range(0))), true);
}
BENCHMARK(BM_OpenCatalogFreshPages)->Apply(atFourSizes);

// The open's phases at the same sizes, so that a time per MB that grows can be traced to one of
// them: reading the file into memory, and reading the text into the document and dropping it
// again (both inside the open).
void BM_CatalogPhaseReadFile(benchmark::State& state) {
    const std::string& path = generated().file(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        std::string text, error;
        if (!k4json::readInputFileText(path, text, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(text.data());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(
        state.iterations() * generated().text(static_cast<int>(state.range(0))).size()));
}
BENCHMARK(BM_CatalogPhaseReadFile)->Apply(atFourSizes);

void BM_CatalogPhaseParse(benchmark::State& state) {
    const std::string& text = generated().text(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        k4json::JsonDocument doc;
        std::string error;
        if (!k4json::parseJsonDocument(text, doc, error))
            state.SkipWithError(error.c_str());
        benchmark::DoNotOptimize(&doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_CatalogPhaseParse)->Apply(atFourSizes);

// The peers do what the open does with its own document: read the text into it and drop it again,
// both timed (the open drops its document before it returns).
template <typename Json> void parseAndFree(benchmark::State& state) {
    const std::string& text = generated().text(10000);
    for (auto _ : state) {
        Json doc = Json::parse(text);
        benchmark::DoNotOptimize(&doc);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_PeerJsonParse10MB(benchmark::State& state) {
    parseAndFree<nlohmann::json>(state);
}
BENCHMARK(BM_PeerJsonParse10MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PeerOrderedJsonParse10MB(benchmark::State& state) {
    parseAndFree<nlohmann::ordered_json>(state);
}
BENCHMARK(BM_PeerOrderedJsonParse10MB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

int main(int argc, char** argv) {
    ::mallopt(M_MMAP_MAX, 0);
    ::mallopt(M_TRIM_THRESHOLD, INT_MAX);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
