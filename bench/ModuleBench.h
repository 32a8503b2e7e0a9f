// The frame of a benchmark program that runs the module in its own process: a temporary folder
// with a fresh registry, debug channel and shared-object names, the store started, the module
// loaded by its Windows name, the benchmarks run, and everything removed again.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Library.h"
#include "platform/win/NamedObject.h"

namespace k4bench {

using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);

// Runs the registered benchmarks with the module of moduleDir loaded; *entry is its DllEntryFkt
// and *dir the temporary folder while they run. Returns the program's exit code.
inline int RunWithModule(int argc, char** argv, const char* program, const char* moduleDir, DllEntryFn* entry,
                         std::filesystem::path* dir) {
    namespace fs = std::filesystem;
    std::string pattern = "/tmp/" + std::string(program) + "_XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr)
        return 1;
    *dir = pattern;
    ::setenv("K4_REGISTRY", (*dir / "registry.db").c_str(), 1);
    ::setenv("K4_DEBUG_OUTPUT", (*dir / "debug.txt").c_str(), 1);
    ::setenv("K4_SHM_PREFIX", dir->filename().c_str(), 1);
    if (K4StoreStart() != 0)
        return 1;
    HMODULE module = LoadLibraryA((std::string(moduleDir) + "/K4EPMPIX.DLL").c_str());
    *entry = module ? reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllEntryFkt")) : nullptr;
    if (*entry == nullptr) {
        std::fprintf(stderr, "%s: cannot load the module: %s\n", program, K4LastLoadError().c_str());
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    FreeLibrary(module);
    K4StoreShutdown();
    std::error_code ec;
    for (const auto& file : fs::directory_iterator(K4SharedObjectFolder(), ec))
        if (file.path().filename().string().rfind(dir->filename().string(), 0) == 0)
            fs::remove(file.path(), ec);
    fs::remove_all(*dir, ec);
    return 0;
}

} // namespace k4bench
