// Registry speed on a file of its own: one warm read on an open key, the open-read-close a store
// read makes, one write transaction, and reading the computed serial port map.
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

constexpr const char* kKey = "SOFTWARE\\Korvant\\Norix\\LogDevices\\PC Adapter(PROFIBUS)";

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
            RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("12345"), 6);
        }
        RegCloseKey(h);
    }
    ~Environment() { std::filesystem::remove_all(dir); }
};

Environment& env() {
    static Environment e;
    return e;
}

void BM_QueryOpenKey(benchmark::State& state) {
    env();
    HKEY h = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &h);
    char buf[260];
    for (auto _ : state) {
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

void BM_SetValue(benchmark::State& state) {
    env();
    HKEY h = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_ALL_ACCESS, &h);
    for (auto _ : state)
        benchmark::DoNotOptimize(
            RegSetValueExA(h, "param3", 0, REG_SZ, reinterpret_cast<const BYTE*>("54321"), 6));
    RegCloseKey(h);
}
BENCHMARK(BM_SetValue);

void BM_SerialCommEnum(benchmark::State& state) {
    env();
    HKEY h = nullptr;
    RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", 0, KEY_READ, &h);
    for (auto _ : state) {
        char name[64];
        DWORD len = sizeof name;
        benchmark::DoNotOptimize(RegEnumValueA(h, 0, name, &len, nullptr, nullptr, nullptr, nullptr));
    }
    RegCloseKey(h);
}
BENCHMARK(BM_SerialCommEnum);

} // namespace

BENCHMARK_MAIN();
