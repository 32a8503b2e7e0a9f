// The setting of the page tests: the real store on a fresh registry with the shipped catalog, and
// a sheet of the module run in this process under a scenario script on the headless host. The
// transcript has the script runner's lines and every write of the store, as `k4pgpc run` prints.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <sstream>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "host/k4pgpc/K4pgpcDevices.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/RegistryFile.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"
#include "tests/K4TestEnvironment.h"

namespace pages_test {

constexpr const char* kDevice = "T";
constexpr const char* kMissing = "<missing>";

// The lines of a run, as the module's other tests read those of k4pgpc.
struct Transcript : RunResult {
    // Every line that begins with prefix, in order.
    std::vector<std::string> All(const std::string& prefix) const {
        std::vector<std::string> found;
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                found.push_back(l);
        return found;
    }
    // What the store was told to change: "write", "delete", "writendi" and "deletendi" lines.
    std::vector<std::string> Changes() const {
        std::vector<std::string> found;
        for (const std::string& l : lines)
            if (l.rfind("write ", 0) == 0 || l.rfind("delete ", 0) == 0 || l.rfind("writendi ", 0) == 0 ||
                l.rfind("deletendi ", 0) == 0 || l.rfind("deletedevice ", 0) == 0)
                found.push_back(l);
        return found;
    }
    // The changes of the device itself, leaving out the sheet's remembered page (a setting of
    // the window that a read-only sheet stores too).
    std::vector<std::string> DeviceChanges() const {
        std::vector<std::string> found;
        for (const std::string& c : Changes())
            if (c.find(" KVCF_Register# ") == std::string::npos)
                found.push_back(c);
        return found;
    }
    // The changes, leaving out those of the local connection page that shares some sheets with
    // the pages under test (its port and modem values).
    std::vector<std::string> ChangesBesidesLocalConnection() const {
        std::vector<std::string> found;
        for (const std::string& c : Changes()) {
            // "KIND DEVICE NAME ...": the third word names the value.
            std::istringstream words(c);
            std::string kind, device, name;
            words >> kind >> device >> name;
            if (name != "ComPort" && name != "ComDriverName" && name != "UseModem" && name != "Device")
                found.push_back(c);
        }
        return found;
    }
    // The last "dump" line of control id.
    std::string Ctl(int id) const {
        const std::string prefix = "ctl " + std::to_string(id) + " ";
        std::string last;
        for (const std::string& l : lines)
            if (l.compare(0, prefix.size(), prefix) == 0)
                last = l;
        return last;
    }
};

// A "write" line of the transcript.
inline std::string Written(const std::string& name, const std::string& value) {
    return std::string("write ") + kDevice + " " + name + " \"" + value + "\"";
}

// Whether the dump line of a control shows attribute=value (e.g. "enabled=0", "text=\"11\"").
inline bool Shows(const std::string& ctlLine, const std::string& attribute) {
    return ctlLine.find(" " + attribute) != std::string::npos;
}

class PageTest : public ::testing::Test {
protected:
    void SetUp() override {
        k4test::Options options;
        options.catalog = k4test::Options::Catalog::StoreDefault;
        options.english = true;
        ASSERT_TRUE(m_env.enter("k4pages", options));
        m_dir = m_env.dir();
        K4StoreShutdown();
        K4RegistryReset();
        K4StoreClearFailures();
        ASSERT_EQ(K4StoreStart(), 0) << K4StoreStartMessage();
    }
    void TearDown() override {
        K4StoreShutdown();
        K4StoreClearFailures();
        K4RegistryReset();
        m_env.leave();
    }

    // The device kDevice made from a template of the catalog, then the given values set (an empty
    // value deletes the parameter).
    static void MakeDevice(const char* templ,
                           std::initializer_list<std::pair<const char*, const char*>> values = {}) {
        K4RegDelKey((std::string("SOFTWARE\\Korvant\\Norix\\LogDevices\\") + kDevice).c_str());
        ASSERT_EQ(K4StoreCreateDevice(kDevice), 0);
        for (unsigned long i = 0;; ++i) {
            char name[260] = {}, data[260] = {};
            unsigned long nl = 260, dl = 260;
            if (TemplateGetEnumValue("DefaultLogDevices", templ, i, name, &nl, data, &dl) != 0)
                break;
            ASSERT_EQ(LogDeviceSetValue(kDevice, name, data), 0) << name;
        }
        ASSERT_EQ(KVCF_LogDeviceSetNdi(kDevice, "DefLogDevice", templ), 0);
        for (const auto& [name, value] : values)
            Set(name, value);
    }
    static void Set(const char* name, const char* value) {
        if (*value == '\0')
            LogDeviceDelValue(kDevice, name);
        else
            ASSERT_EQ(LogDeviceSetValue(kDevice, name, value), 0) << name << " " << value;
    }
    static void SetNdi(const char* name, const char* value) {
        ASSERT_EQ(KVCF_LogDeviceSetNdi(kDevice, name, value), 0);
    }
    static std::string Get(const char* name) {
        std::string value;
        return LogDeviceGetValue(kDevice, name, value) == 0 ? value : kMissing;
    }

    // Runs openUi under the script; the store's changes go into the transcript.
    static Transcript Run(const std::string& script, const std::function<int()>& openUi) {
        std::istringstream in(script);
        std::ostringstream out;
        afx::scenario::ScenarioRunner runner(in, out);
        const int observer = K4PgpcObserveStore(runner);
        Transcript t;
        t.exitCode = runner.Run(openUi);
        K4StoreRemoveObserver(observer);
        std::istringstream lines(out.str());
        for (std::string line; std::getline(lines, line);)
            t.lines.push_back(line);
        return t;
    }

    k4test::Environment m_env;
    std::filesystem::path m_dir;
};

} // namespace pages_test
