// The bus listener's speed. The decoder takes a recorded mixed ring (tokens, gap polls and their
// answers, DP start-up and cyclic exchange in SD1, SD2 and SD3 frames, short acknowledgements,
// 0xFF bytes doubled as PARMRK delivers them, a spoilt frame in a hundred) from memory; its peers
// are the same bytes without marks and a plain pass that only adds them up (the memory's floor).
// The rate search finds a 187.5 kbit/s DP ring and a 9.6 kbit/s PPI network on the simulated bus,
// real time, from the lowest rate of the network up; its peers are the rates each network hears
// last (PPI 187.5 kbit/s, PROFIBUS 12 Mbit/s).
#include <benchmark/benchmark.h>

#include <random>

#include "platform/k4onlinx/BusListener.h"
#include "platform/k4onlinx/fdl/FrameWriter.h"
#include "tests/platform/k4onlinx/bussim/BusSimProcess.h"

namespace {

using fdl::FrameWriter;
using Bytes = FrameWriter::Bytes;

constexpr std::size_t kRecording = 8u << 20; // bytes of the recorded ring
constexpr std::size_t kRead = 4096;          // what one read of the port gives at most

Bytes Recording(bool marked) {
    std::mt19937 random(11);
    Bytes out;
    out.reserve(kRecording + 512);
    const std::uint8_t srd = FrameWriter::Request(fdl::kReqSrdHigh, true);
    const std::uint8_t status = FrameWriter::Request(fdl::kReqFdlStatus);
    const std::uint8_t answer = FrameWriter::Response(fdl::StationType::Slave, 0x8);
    int gap = 10;
    while (out.size() < kRecording) {
        std::vector<Bytes> round;
        for (int slave : {20, 21, 22, 23}) {
            Bytes outputs(static_cast<std::size_t>(random() % 32 + 2));
            for (auto& b : outputs)
                b = static_cast<std::uint8_t>(random());
            round.push_back(FrameWriter::Frame(slave, 2, srd, outputs));
            round.push_back(FrameWriter::Frame(2, slave, answer, Bytes(outputs.rbegin(), outputs.rend())));
        }
        round.push_back(FrameWriter::Frame(20, 2, srd, {1, 2, 3, 4, 5, 6, 7, 8}));
        round.push_back(FrameWriter::Frame(22, 2, srd, {0x80, 0x01, 0x0A}, 61, 62));
        round.push_back(FrameWriter::ShortAck());
        round.push_back(FrameWriter::Frame(gap, 2, status));
        if (gap % 3 == 0)
            round.push_back(FrameWriter::Frame(2, gap, FrameWriter::Response(fdl::StationType::MasterReady, 0)));
        gap = gap >= 126 ? 10 : gap + 1;
        round.push_back(FrameWriter::Token(5, 2));
        round.push_back(FrameWriter::Token(2, 5));
        for (Bytes& f : round) {
            if (random() % 100 == 0)
                f[random() % f.size()] ^= 0x10;
            const Bytes wire = marked ? FrameWriter::Marked(f) : f;
            out.insert(out.end(), wire.begin(), wire.end());
        }
    }
    return out;
}

void Decode(benchmark::State& state, bool marked) {
    static const Bytes withMarks = Recording(true);
    static const Bytes plain = Recording(false);
    const Bytes& bytes = marked ? withMarks : plain;
    std::uint64_t frames = 0;
    for (auto _ : state) {
        fdl::StationTable table;
        fdl::FdlDecoder decoder(&table, marked ? fdl::FdlDecoder::Input::Marked : fdl::FdlDecoder::Input::Plain);
        for (std::size_t at = 0; at < bytes.size(); at += kRead)
            decoder.Feed(bytes.data() + at, std::min(kRead, bytes.size() - at));
        decoder.Flush();
        frames = decoder.Counts().goodFrames;
        benchmark::DoNotOptimize(table.Picture(0).ring.size());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    state.counters["frames"] = static_cast<double>(frames);
}

void BM_DecodeMarkedRingIntoTheStationTable(benchmark::State& state) {
    Decode(state, true);
}
void BM_DecodePlainRingIntoTheStationTable(benchmark::State& state) {
    Decode(state, false);
}

// The floor: every byte of the recording read once and added up.
void BM_PeerSumTheBytes(benchmark::State& state) {
    static const Bytes bytes = Recording(true);
    for (auto _ : state) {
        unsigned sum = 0;
        for (std::uint8_t b : bytes)
            sum += b;
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}

void Search(benchmark::State& state, std::vector<std::string> bus, fdl::Network network, unsigned expected) {
    char dir[] = "/tmp/k4listener-bench-XXXXXX";
    if (::mkdtemp(dir) == nullptr) {
        state.SkipWithError("no temporary folder");
        return;
    }
    BusSimProcess sim(std::move(bus), std::string(dir) + "/report.json");
    for (auto _ : state) {
        k4onlinx::BusListener listener;
        std::string error;
        if (!listener.Open(sim.Path(), error)) {
            state.SkipWithError(error.c_str());
            break;
        }
        const fdl::RateSearchResult r = listener.Search(network);
        if (r.outcome != fdl::RateSearchResult::Outcome::Found || r.rate.bitsPerSecond != expected) {
            state.SkipWithError("the search did not find the bus's rate");
            break;
        }
        state.counters["rates heard"] = static_cast<double>(r.trials.size());
    }
    sim.Stop();
    std::remove((std::string(dir) + "/report.json").c_str());
    ::rmdir(dir);
}

void BM_RateSearchProfibusDpRingAt187k5(benchmark::State& state) {
    Search(state, {"--rate", "187500", "--masters", "2,5", "--slaves", "20,21,22", "--hsa", "40", "--dp"},
           fdl::Network::Profibus, 187500);
}
void BM_RateSearchPpiNetworkAt9k6(benchmark::State& state) {
    Search(state, {"--rate", "9600", "--masters", "0,2", "--hsa", "31"}, fdl::Network::Ppi, 9600);
}

// Peers: the rate each network hears last.
void BM_RateSearchPpiNetworkAt187k5(benchmark::State& state) {
    Search(state, {"--rate", "187500", "--masters", "0,2", "--hsa", "31"}, fdl::Network::Ppi, 187500);
}
void BM_RateSearchProfibusDpRingAt12M(benchmark::State& state) {
    Search(state, {"--rate", "12000000", "--masters", "2", "--slaves", "20,21", "--hsa", "40", "--dp"},
           fdl::Network::Profibus, 12000000);
}

} // namespace

BENCHMARK(BM_DecodeMarkedRingIntoTheStationTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlainRingIntoTheStationTable)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerSumTheBytes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RateSearchProfibusDpRingAt187k5)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_RateSearchPpiNetworkAt9k6)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_RateSearchPpiNetworkAt187k5)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK(BM_RateSearchProfibusDpRingAt12M)->Unit(benchmark::kMillisecond)->Iterations(10)->UseRealTime();
BENCHMARK_MAIN();
