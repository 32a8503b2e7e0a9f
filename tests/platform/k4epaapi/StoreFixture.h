// A fresh registry file and the shipped catalog (or a fixture) for each store test.
#pragma once

#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/RegistryFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

inline std::string sourceDir() {
    const char* s = std::getenv("K4_TEST_SOURCE_DIR");
    return s != nullptr ? s : ".";
}

inline std::string fixturePath(const std::string& name) {
    return sourceDir() + "/tests/platform/k4epaapi/fixtures/" + name;
}

// One line per change, as the scenario runner prints them.
struct ChangeLog {
    std::vector<std::string> lines;
    int id = 0;
    ChangeLog() {
        id = K4StoreAddObserver(
            [this](K4StoreChange c, const std::string& d, const std::string& n, const std::string& v) {
                switch (c) {
                case K4StoreChange::Write:
                    lines.push_back("write " + d + " " + n + " \"" + v + "\"");
                    break;
                case K4StoreChange::Delete:
                    lines.push_back("delete " + d + " " + n);
                    break;
                case K4StoreChange::WriteNdi:
                    lines.push_back("writendi " + d + " " + n + " \"" + v + "\"");
                    break;
                case K4StoreChange::DeleteNdi:
                    lines.push_back("deletendi " + d + " " + n);
                    break;
                case K4StoreChange::DeleteDevice:
                    lines.push_back("deletedevice " + d);
                    break;
                }
            });
    }
    ~ChangeLog() { K4StoreRemoveObserver(id); }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/k4store-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        ::setenv("K4_REGISTRY", (m_dir + "/registry.db").c_str(), 1);
        ::setenv("K4_CATALOG", catalog().c_str(), 1);
        ::setenv("K4_DEBUG_OUTPUT", (m_dir + "/debug.txt").c_str(), 1);
        ::setenv("LANG", "en_US.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        K4RegistryReset();
        K4StoreShutdown();
        K4StoreClearFailures();
    }
    void TearDown() override {
        K4StoreShutdown();
        K4StoreClearFailures();
        K4RegistryReset();
        std::filesystem::remove_all(m_dir);
    }
    virtual std::string catalog() const { return sourceDir() + "/catalog"; }

    // Reads a value, or "<none>".
    static std::string get(const std::string& device, const std::string& name) {
        std::string v;
        return LogDeviceGetValue(device.c_str(), name.c_str(), v) == 0 ? v : "<none>";
    }
    static void set(const std::string& device, const std::string& name, const std::string& value) {
        ASSERT_EQ(LogDeviceSetValue(device.c_str(), name.c_str(), value.c_str()), 0);
    }
    // A device of the given network type and board, as the host creates one.
    static void makeDevice(const std::string& device, const std::string& cpType, const std::string& board) {
        set(device, "CP_TYPE", cpType);
        set(device, "DeviceID", board);
    }

    std::string m_dir;
};
