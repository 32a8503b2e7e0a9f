// Registry speed on a file of its own: one warm read on an open key, the open-read-close a store
// read makes, one write transaction, ten writes in one K4RegistryTransaction, and reading the
// computed serial port map; plain SQLite on an equal table as the peer of the reads and writes.
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "platform/win/RegistryTransaction.h"
#include "platform/win/SystemKeys.h"

#include "bench/RawSqlitePeer.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

// One device's key, where the store keeps its values.
const std::string kKeyPath = std::string(kLogDevicesKey) + "\\PC Adapter(PROFIBUS)";
// Points into kKeyPath's buffer, so it must stay defined after it: objects of one file are
// initialised in the order they are defined.
const char* const kKey = kKeyPath.c_str();

// Builds a fresh folder with a registry whose device key holds forty texts, param0 to param39,
// which the benchmarks below read and overwrite; the folder is removed when the object is
// destroyed at exit.
struct Environment {
    std::string dir;
    Environment() {
        char tmpl[] = "/tmp/k4reg-bench-XXXXXX";
        dir = ::mkdtemp(tmpl);
        ::setenv("K4_REGISTRY", (dir + "/registry.db").c_str(), 1);
        K4RegistryReset();
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
        for (int i = 0; i < 40; ++i) {
            const std::string name = "param" + std::to_string(i);
            // The size counts the terminating zero, as REG_SZ data does: five digits and one zero
            // make 6.
            RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("12345"), 6);
        }
        RegCloseKey(h);
    }
    ~Environment() { std::filesystem::remove_all(dir); }
};

// Made on the first call, so each benchmark calls it ahead of its loop to have the key seeded
// outside the timing.
Environment& env() {
    static Environment e;
    return e;
}

RawSqlitePeer& peer() {
    // Calling env() here completes the environment first; statics are destroyed in reverse order,
    // so the peer goes before its folder is removed.
    static RawSqlitePeer p(env().dir + "/peer.db");
    return p;
}

// Two texts in turn, so that every write changes the value.
const BYTE* nextText(int& i) {
    // From i = 0 the first call makes i 1 and gives "54321", the second makes it 2 and gives
    // "12345". Both texts have five characters, so callers can pass a fixed size of 6.
    return reinterpret_cast<const BYTE*>((++i & 1) != 0 ? "54321" : "12345");
}

void BM_QueryOpenKey(benchmark::State& state) {
    env();
    HKEY h = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &h);
    char buf[260];
    for (auto _ : state) {
        // The query overwrites size with the length of the value, so it is set back to the whole
        // buffer on each pass.
        DWORD size = sizeof buf;
        benchmark::DoNotOptimize(
            RegQueryValueExA(h, "param17", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
    }
    RegCloseKey(h);
}
BENCHMARK(BM_QueryOpenKey);

void BM_OpenQueryClose(benchmark::State& state) {
    env();
    char buf[260];
    for (auto _ : state) {
        HKEY h = nullptr;
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &h);
        DWORD size = sizeof buf;
        benchmark::DoNotOptimize(
            RegQueryValueExA(h, "param17", nullptr, nullptr, reinterpret_cast<BYTE*>(buf), &size));
        RegCloseKey(h);
    }
}
BENCHMARK(BM_OpenQueryClose);

void BM_PeerSqliteRead(benchmark::State& state) {
    env();
    for (auto _ : state)
        benchmark::DoNotOptimize(peer().read("param17"));
}
BENCHMARK(BM_PeerSqliteRead);

void BM_SetValue(benchmark::State& state) {
    env();
    HKEY h = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &h);
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(RegSetValueExA(h, "param3", 0, REG_SZ, nextText(i), 6));
    RegCloseKey(h);
}
BENCHMARK(BM_SetValue);

void BM_TransactionOfTen(benchmark::State& state) {
    env();
    HKEY h = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &h);
    static const char* const names[] = {"param0", "param1", "param2", "param3", "param4",
                                        "param5", "param6", "param7", "param8", "param9"};
    int i = 0;
    for (auto _ : state) {
        K4RegistryTransaction txn;
        // Taken once per pass, not once per name: ten calls are an even number, so each name would
        // get the same text again on the next pass.
        const BYTE* text = nextText(i);
        for (const char* name : names)
            RegSetValueExA(h, name, 0, REG_SZ, text, 6);
        // The commit stays inside the loop, so its cost counts in the time of the ten writes.
        benchmark::DoNotOptimize(txn.commit());
    }
    RegCloseKey(h);
}
BENCHMARK(BM_TransactionOfTen);

void BM_PeerSqliteWrite(benchmark::State& state) {
    env();
    int i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(peer().write("param3", reinterpret_cast<const char*>(nextText(i))));
}
BENCHMARK(BM_PeerSqliteWrite);

void BM_SerialCommEnum(benchmark::State& state) {
    env();
    HKEY h = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", 0, KEY_READ, &h);
    for (auto _ : state) {
        char name[64];
        // In and out like the size of a query: the room in name going in, the length of the name
        // coming out.
        DWORD len = sizeof name;
        benchmark::DoNotOptimize(RegEnumValueA(h, 0, name, &len, nullptr, nullptr, nullptr, nullptr));
    }
    RegCloseKey(h);
}
BENCHMARK(BM_SerialCommEnum);

} // namespace

BENCHMARK_MAIN();
