// Opening the device catalog: the shipped folder, and generated single-file catalogs of about 1 MB
// and 10 MB shaped like the shipped one (boards with attributes and a layer, global parameters
// with enumerations, bus parameter collections, default templates; thousands of keys in each
// section). Peers on the same 10 MB text: the JSON library parsing it into its map-ordered object
// type (the floor of any reader built on it) and into its insertion-ordered type (the reader's old
// form, whose keyed insertion scans every key before it).
#include "platform/k4epaapi/Catalog.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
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

struct Generated {
    std::string dir;
    std::string small, large; // file paths
    std::string largeText;
    Generated() {
        // mkdtemp writes the folder's real name over the X's, so this must be a writable array,
        // not a pointer to a literal.
        char tmpl[] = "/tmp/k4catalog-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        small = dir + "/1mb.json";
        large = dir + "/10mb.json";
        // The unnamed stream is closed at the end of the statement, so the file is complete before
        // a benchmark opens it.
        std::ofstream(small) << generate(1000 * 1000);
        largeText = generate(10 * 1000 * 1000);
        std::ofstream(large) << largeText;
    }
    ~Generated() { std::filesystem::remove_all(dir); }
};

// Built on the first call, so a run filtered to the shipped catalog writes no files; destroyed at
// exit, which removes the folder.
Generated& generated() {
    static Generated g;
    return g;
}

void open(benchmark::State& state, const std::string& path) {
    std::error_code ec;
    // A folder counts the .json files directly inside it and nothing else: .json files of 300 and
    // 200 bytes beside a text file give 500.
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
        // The reset stands between pause and resume; left to the end of the loop body, the
        // destructor would run on the clock.
        catalog.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * size));
    state.counters["bytes"] = static_cast<double>(size);
}

void BM_OpenShippedCatalog(benchmark::State& state) {
    open(state, K4_SOURCE_DIR "/catalog");
}
BENCHMARK(BM_OpenShippedCatalog)->Unit(benchmark::kMicrosecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_OpenCatalog1MB(benchmark::State& state) {
    // The argument is evaluated before open starts its loop, so making the files is not timed.
    open(state, generated().small);
}
BENCHMARK(BM_OpenCatalog1MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_OpenCatalog10MB(benchmark::State& state) {
    open(state, generated().large);
}
BENCHMARK(BM_OpenCatalog10MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PeerJsonParse10MB(benchmark::State& state) {
    const std::string& text = generated().largeText;
    // The parsed value dies at the end of the statement, inside the timed loop, so this figure
    // includes the freeing that open leaves out.
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PeerJsonParse10MB)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

void BM_PeerOrderedJsonParse10MB(benchmark::State& state) {
    const std::string& text = generated().largeText;
    for (auto _ : state)
        benchmark::DoNotOptimize(nlohmann::ordered_json::parse(text));
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
BENCHMARK(BM_PeerOrderedJsonParse10MB)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(3)
    ->ReportAggregatesOnly(true);

} // namespace

BENCHMARK_MAIN();
