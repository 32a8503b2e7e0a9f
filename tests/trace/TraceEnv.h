// One test's world for the trace facility: the test environment with its folder also the runtime
// folder (which holds the named objects and the default trace files), named objects under a
// prefix of their own and the event log in a file, all removed afterwards.
#pragma once

#include <csignal>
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
#include "tests/K4TestEnvironment.h"
#include "trace/K4otrcRingLayout.h"
#include "trace/K4otrcShared.h"

inline const char* const kTrcParamsKey = trc::kSettingsKey;
inline const char* const kTraceObjectNames[] = {trc::kMutexName, trc::kSectionName, trc::kRingName,
                                                trc::kFileStateName};

class TraceEnv {
public:
    TraceEnv() {
        k4test::Options options;
        options.eventLog = true;
        // The private folder of the shared objects and default trace files is this test's.
        options.runtimeDir = true;
        options.shmPrefix = true;
        if (!m_env.enter("k4trc", options))
            std::abort();
        K4RegistryReset();
        TrcReset();
        TrcSetProcessTag("test");
    }
    ~TraceEnv() {
        TrcReset();
        for (const char* name : kTraceObjectNames)
            K4RemoveNamedObject(name);
        K4RegistryReset();
        m_env.leave();
    }
    TraceEnv(const TraceEnv&) = delete;
    TraceEnv& operator=(const TraceEnv&) = delete;

    // An environment variable of this test alone, as it was again when the test ends.
    void setVariable(const char* name, const std::string& value) { m_env.set(name, value); }
    void unsetVariable(const char* name) { m_env.unset(name); }

    std::string file(const std::string& name) const { return m_env.file(name); }
    const std::filesystem::path& dir() const { return m_env.dir(); }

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
        set("Path", dir().string());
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

    // A process that takes the trace lock and stops holding it, as a hung tracer does: its pid once
    // it holds the lock, -1 when it could not take it. endHolder kills it.
    static pid_t holdTraceLock() {
        int held[2];
        if (::pipe(held) != 0)
            return -1;
        const pid_t holder = ::fork();
        if (holder == 0) {
            HANDLE m = CreateMutexA(nullptr, FALSE, trc::kMutexName);
            if (m == nullptr || WaitForSingleObject(m, 0) != WAIT_OBJECT_0 || ::write(held[1], "x", 1) != 1)
                ::_exit(1);
            ::pause();
            ::_exit(0);
        }
        ::close(held[1]);
        char c = 0;
        const bool holds = holder > 0 && ::read(held[0], &c, 1) == 1;
        ::close(held[0]);
        if (!holds && holder > 0)
            endHolder(holder);
        return holds ? holder : -1;
    }
    static void endHolder(pid_t holder) {
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
    }

    static std::string read(const std::string& path) { return k4test::readFile(path); }
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> out;
        std::stringstream s(text);
        for (std::string l; std::getline(s, l);)
            out.push_back(l);
        return out;
    }
    std::string debugFile() const { return m_env.debugFile(); }
    std::string debugOutput() const { return read(debugFile()); }
    std::string events() const { return read(file("events.txt")); }

private:
    k4test::Environment m_env;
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
