// One test's world for the trace facility: a temporary folder (also the runtime folder, which holds
// the named objects and the default trace files), a registry file in it, named objects under a
// prefix of their own and the debugger channel in a file, all removed afterwards.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/win/NamedObject.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "trace/K4otrc.h"
#include "trace/K4otrcRingLayout.h"

inline const char* const kTrcParamsKey = "Software\\Korvant\\Norix\\TrcParams";
inline const char* const kTraceObjectNames[] = {trc::kMutexName, trc::kSectionName, trc::kRingName,
                                                trc::kFileStateName};

class TraceEnv {
public:
    TraceEnv() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "k4trc-XXXXXX").string();
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        dir_ = tmpl;
        static int serial = 0;
        prefix_ = "k4trc" + std::to_string(::getpid()) + "_" + std::to_string(++serial) + "_";
        ::setenv("K4_SHM_PREFIX", prefix_.c_str(), 1);
        // The private folder of the shared objects and default trace files is this test's.
        ::setenv("XDG_RUNTIME_DIR", dir_.c_str(), 1);
        ::setenv("K4_REGISTRY", file("registry.db").c_str(), 1);
        ::setenv("K4_DEBUG_OUTPUT", file("debug.txt").c_str(), 1);
        ::setenv("K4_EVENT_LOG", file("events.txt").c_str(), 1);
        K4RegistryReset();
        TrcReset();
        TrcSetProcessTag("test");
    }
    ~TraceEnv() {
        TrcReset();
        for (const char* name : kTraceObjectNames)
            K4RemoveNamedObject(name);
        K4RegistryReset();
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    TraceEnv(const TraceEnv&) = delete;
    TraceEnv& operator=(const TraceEnv&) = delete;

    std::string file(const std::string& name) const { return (dir_ / name).string(); }
    const std::filesystem::path& dir() const { return dir_; }

    static void set(const char* name, const std::string& value) {
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTrcParamsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr);
        RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                       static_cast<DWORD>(value.size() + 1));
        RegCloseKey(h);
    }
    static void setDword(const char* name, DWORD value) {
        HKEY h = nullptr;
        RegCreateKeyExA(HKEY_LOCAL_MACHINE, kTrcParamsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                        nullptr);
        RegSetValueExA(h, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value), sizeof value);
        RegCloseKey(h);
    }
    // FILE output into this test's folder.
    void useFiles(const std::string& fileName = "trace") const {
        set("Output", "FILE");
        set("Path", dir_.string());
        set("FileName", fileName);
    }

    // SM output into a ring of `size` bytes, TEXT records of the information level.
    static void useRing(const std::string& size) {
        set("Output", "SM");
        set("sm_size", size);
        set("Format", "TEXT");
        set("Level", "64");
    }

    // Raises the shared change count the way another process announces new settings.
    static void bump() {
        HANDLE h = OpenFileMappingA(FILE_MAP_WRITE, FALSE, trc::kSectionName);
        if (h == nullptr)
            return;
        auto* count = static_cast<std::uint32_t*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 4));
        if (count != nullptr) {
            ++*count;
            UnmapViewOfFile(count);
        }
        CloseHandle(h);
    }

    static std::string read(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::stringstream s(text);
        for (std::string l; std::getline(s, l);)
            out.push_back(l);
        return out;
    }
    std::string debugOutput() const { return read(file("debug.txt")); }
    std::string events() const { return read(file("events.txt")); }

private:
    std::filesystem::path dir_;
    std::string prefix_;
};

// Runs `body` in a child process and returns its exit status (the child never returns to the test).
template <typename F> int inChild(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        int rc = body();
        ::_exit(rc);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
