// The setting of every control test: the real store on a fresh registry file with the small catalog
// of this folder, the headless host, and the test page run in a sheet step by step.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "platform/afx/Driver.h"
#include "platform/afx/HeadlessHost.h"
#include "platform/afx/WindowModel.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/RegistryFile.h"
#include "tests/panel/k4epmpix/controls/ControlsTestPage.h"

namespace controls_test {

constexpr const char* kDevice = "TEST(L2)";
constexpr const char* kNone = "<none>";

// Every change the store makes, one line each: "write NAME VALUE", "writendi NAME VALUE".
struct Changes {
    std::vector<std::string> lines;
    int id = 0;
    Changes() {
        id = K4StoreAddObserver(
            [this](K4StoreChange c, const std::string&, const std::string& n, const std::string& v) {
                if (c == K4StoreChange::Write)
                    lines.push_back("write " + n + " " + v);
                else if (c == K4StoreChange::WriteNdi)
                    lines.push_back("writendi " + n + " " + v);
                else
                    lines.push_back("other " + n);
            });
    }
    ~Changes() { K4StoreRemoveObserver(id); }
    Changes(const Changes&) = delete;
    Changes& operator=(const Changes&) = delete;
};

using Step = std::function<void(CControlsTestPage&)>;

inline Step Click(int id) {
    return [id](CControlsTestPage&) { EXPECT_EQ(afx::Driver::Click(id), ""); };
}
inline Step Select(int id, int index) {
    return [id, index](CControlsTestPage&) { EXPECT_EQ(afx::Driver::SelectIndex(id, index), ""); };
}
inline Step Type(int id, std::string text) {
    return [id, text](CControlsTestPage&) { EXPECT_EQ(afx::Driver::Type(id, text), ""); };
}
inline Step Ok() {
    return [](CControlsTestPage&) { EXPECT_EQ(afx::Driver::Ok(), ""); };
}
inline Step Cancel() {
    return [](CControlsTestPage&) { EXPECT_EQ(afx::Driver::Cancel(), ""); };
}

// The items a combo box or list box shows, and its selected item's text ("<none>" without one).
inline std::vector<std::string> Items(const CWnd& box) {
    std::vector<std::string> items;
    if (const afx::WindowState* s = afx::WindowModel::Instance().Find(box.GetSafeHwnd()))
        for (const afx::ListItem& item : s->items)
            items.push_back(item.text);
    return items;
}
inline std::string Selected(const CWnd& box) {
    const afx::WindowState* s = afx::WindowModel::Instance().Find(box.GetSafeHwnd());
    if (s == nullptr || s->curSel < 0 || s->curSel >= static_cast<int>(s->items.size()))
        return kNone;
    return s->items[static_cast<std::size_t>(s->curSel)].text;
}
inline std::vector<std::string> Values(const CStringList& list) {
    std::vector<std::string> values;
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr;)
        values.push_back(list.GetNext(pos).GetString());
    return values;
}

// The source tree: as ctest gives it, else the one this test was built from, so that the test
// runs from any working folder.
inline std::string sourceDir() {
    const char* root = std::getenv("K4_TEST_SOURCE_DIR");
    return root != nullptr && *root != '\0' ? root : K4_SOURCE_DIR;
}

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/k4controls-XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        const std::string source = sourceDir();
        ::setenv("K4_REGISTRY", (m_dir + "/registry.db").c_str(), 1);
        ::setenv("K4_CATALOG", (source + "/tests/panel/k4epmpix/controls/catalog.json").c_str(), 1);
        ::setenv("K4_DEBUG_OUTPUT", (m_dir + "/debug.txt").c_str(), 1);
        ::setenv("LANG", "en_US.UTF-8", 1);
        ::unsetenv("LC_ALL");
        ::unsetenv("LC_MESSAGES");
        K4RegistryReset();
        K4StoreShutdown();
        K4StoreClearFailures();
        ASSERT_EQ(K4StoreStart(), 0) << K4StoreStartMessage();
        m_previousHost = AfxGetUiHost();
        AfxSetUiHost(&m_host);
    }
    void TearDown() override {
        AfxSetUiHost(m_previousHost);
        K4StoreShutdown();
        K4StoreClearFailures();
        K4RegistryReset();
        std::filesystem::remove_all(m_dir);
    }

    // A device of a network type and board; further values as name/value pairs.
    static void MakeDevice(const std::string& cpType, const std::string& board,
                           const std::vector<std::pair<std::string, std::string>>& values = {}) {
        ASSERT_EQ(K4StoreCreateDevice(kDevice), 0);
        Set("CP_TYPE", cpType);
        if (!board.empty())
            Set("DeviceID", board);
        for (const auto& [name, value] : values)
            Set(name, value);
    }
    static void Set(const std::string& name, const std::string& value) {
        ASSERT_EQ(LogDeviceSetValue(kDevice, name.c_str(), value.c_str()), 0) << name;
    }
    static std::string Get(const std::string& name) {
        std::string value;
        return LogDeviceGetValue(kDevice, name.c_str(), value) == 0 ? value : kNone;
    }
    static std::string GetNdi(const std::string& entry) {
        std::string value;
        return KVCF_LogDeviceGetNdi(kDevice, entry.c_str(), value) == 0 ? value : kNone;
    }

    // Runs the page in a sheet; each idle turn of the sheet's loop takes the next step. The last
    // step ends the sheet (OK or Cancel). Returns the sheet's result.
    int Run(CControlsTestPage& page, std::vector<Step> steps) {
        CPropertySheet sheet("Controls");
        sheet.AddPage(&page);
        std::size_t next = 0;
        m_host.SetIdleHandler([&](afx::HeadlessHost&) {
            if (next >= steps.size())
                return false;
            steps[next++](page);
            return true;
        });
        const int result = static_cast<int>(sheet.DoModal());
        m_host.SetIdleHandler(nullptr);
        EXPECT_EQ(next, steps.size()) << "the sheet ended before every step ran";
        return result;
    }

    static ControlsSetup Bind() {
        ControlsSetup s;
        s.device = kDevice;
        return s;
    }

    afx::HeadlessHost m_host;
    UiHost* m_previousHost = nullptr;
    std::string m_dir;
};

} // namespace controls_test
