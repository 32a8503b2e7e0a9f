// The fixture of the module's tests: a fresh registry file, debug channel and shared-object names
// per test, the store started on them, and small helpers to set registry texts and make devices.
#pragma once

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "tests/K4TestEnvironment.h"
#include "tests/K4TestSharedObjects.h"

// The output lines and exit code of a program run.
struct RunResult {
    int exitCode = -1;
    std::vector<std::string> lines;
    bool Has(const std::string& line) const {
        for (const std::string& l : lines)
            if (l == line)
                return true;
        return false;
    }
    bool HasPrefix(const std::string& prefix) const { return !Find(prefix).empty(); }
    std::string Find(const std::string& prefix) const {
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                return l;
        return std::string();
    }
    std::string Text() const {
        std::string all;
        for (const std::string& l : lines)
            all += l + "\n";
        return all;
    }
};

// The shell command line that runs `program` with `args`, each in single quotes.
inline std::string ShellCommand(const char* program, const std::vector<std::string>& args) {
    std::string command = std::string("'") + program + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    return command;
}

// Runs a shell command line and collects what it prints (standard error too, when the command
// redirects it).
inline RunResult RunCommand(const std::string& command) {
    RunResult result;
    FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return result;
    std::string out;
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
        out.append(buffer, n);
    const int status = ::pclose(pipe);
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        result.lines.push_back(line);
    return result;
}

class ModuleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        k4test::Options options;
        options.shmPrefix = true;
        ASSERT_TRUE(m_env.enter("k4module", options));
        m_dir = m_env.dir();
        K4StoreShutdown();
        K4RegistryReset();
        ASSERT_EQ(K4StoreStart(), 0) << K4StoreStartMessage();
    }
    void TearDown() override {
        K4StoreShutdown();
        K4RegistryReset();
        k4test::removeSharedObjects(m_dir.filename().string());
        m_env.leave();
    }

    static void SetRegistryText(HKEY root, const char* key, const char* name, const char* value) {
        HKEY h = nullptr;
        ASSERT_EQ(RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                 static_cast<DWORD>(std::strlen(value) + 1)),
                  ERROR_SUCCESS);
        RegCloseKey(h);
    }

    // The user interface language the store reports: a letter, A German, B English.
    static void SetLanguage(const char* letter) {
        SetRegistryText(HKEY_CURRENT_USER, "SOFTWARE\\Korvant\\Norix", "Language", letter);
    }

    // A device made from a template, with its network type and board replaced when given.
    static void AddDevice(const std::string& device, const char* templ, const char* cpType = nullptr,
                          const char* deviceId = nullptr) {
        ASSERT_EQ(K4StoreCreateDevice(device.c_str()), 0);
        for (unsigned long i = 0;; ++i) {
            char name[260] = {}, data[260] = {};
            unsigned long nl = 260, dl = 260;
            if (TemplateGetEnumValue("DefaultLogDevices", templ, i, name, &nl, data, &dl) != 0)
                break;
            ASSERT_EQ(LogDeviceSetValue(device.c_str(), name, data), 0) << name;
        }
        ASSERT_EQ(KVCF_LogDeviceSetNdi(device.c_str(), "DefLogDevice", templ), 0);
        if (cpType != nullptr) {
            ASSERT_EQ(LogDeviceSetValue(device.c_str(), "CP_TYPE", cpType), 0);
        }
        if (deviceId != nullptr) {
            ASSERT_EQ(LogDeviceSetValue(device.c_str(), "DeviceID", deviceId), 0);
        }
    }

    k4test::Environment m_env;
    std::filesystem::path m_dir;
};

// The module fixture with a serial device tree of its own (the store's K4_SYSFS_ROOT and
// K4_DEV_ROOT): no port until AddTty makes one.
class SerialPortsFixture : public ModuleFixture {
protected:
    void SetUp() override {
        ModuleFixture::SetUp();
        m_env.fakeSerialPorts();
    }
    // A serial port on a UART, e.g. "ttyS0", that the user may open.
    void AddTty(const std::string& name) {
        std::filesystem::create_directories(m_dir / "sys/class/tty" / name / "device");
        std::ofstream(m_dir / "sys/class/tty" / name / "type") << "4\n";
        std::ofstream(m_dir / "dev" / name) << "";
    }
};
