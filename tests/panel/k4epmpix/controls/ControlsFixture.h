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
#include "tests/K4TestEnvironment.h"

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

using k4test::sourceDir;

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override {
        k4test::Options options;
        options.catalog = k4test::Options::Catalog::Given;
        options.catalogPath = sourceDir() + "/tests/panel/k4epmpix/controls/catalog.json";
        options.english = true;
        ASSERT_TRUE(m_env.enter("k4controls", options));
        m_dir = m_env.dir().string();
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
        m_env.leave();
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
    k4test::Environment m_env;
    std::string m_dir;
};

} // namespace controls_test
