// The main window of k4pgpc on the offscreen platform: the access points with network type and
// board alias, Properties opening the module's sheet with the window as its disabled owner, and
// the list read again afterwards.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QTreeWidget>

#include "host/k4pgpc/GuiDeviceList.h"
#include "platform/afx/Driver.h"
#include "platform/afx/WindowModel.h"
#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Library.h"
#include "platform/win/RegistryFile.h"

namespace {

using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);

// Gives a test a fresh registry file in a temporary directory, the store started on it, the module
// loaded as a shared library and m_host installed as the process's UI host. TearDown takes these
// away in the opposite order, so the module is unloaded while its host and the store are still in
// place.
class GuiDeviceListTest : public ::testing::Test {
protected:
    void SetUp() override {
        char dir[] = "/tmp/k4guilist_XXXXXX";
        ASSERT_NE(::mkdtemp(dir), nullptr);
        m_dir = dir;
        ::setenv("K4_REGISTRY", (m_dir + "/registry.db").c_str(), 1);
        ::setenv("K4_DEBUG_OUTPUT", (m_dir + "/debug.txt").c_str(), 1);
        ::unsetenv("K4_CATALOG");
        // Closes what an earlier test in this process may have left open, after the variables
        // above are set, so that the start below works on this test's registry file.
        K4StoreShutdown();
        K4RegistryReset();
        ASSERT_EQ(K4StoreStart(), 0) << K4StoreStartMessage();
        m_previous = AfxGetUiHost();
        AfxSetUiHost(&m_host);
        m_module = LoadLibraryA(K4EPMPIX_PATH);
        ASSERT_NE(m_module, nullptr) << K4LastLoadError();
        m_entry = reinterpret_cast<DllEntryFn>(GetProcAddress(m_module, "DllEntryFkt"));
        ASSERT_NE(m_entry, nullptr);
    }
    void TearDown() override {
        m_host.SetStepHandler({});
        // TearDown also runs when an ASSERT ended SetUp early, and then the module may not have
        // been loaded.
        if (m_module)
            FreeLibrary(m_module);
        AfxSetUiHost(m_previous);
        K4StoreShutdown();
        K4RegistryReset();
        std::filesystem::remove_all(m_dir);
    }

    qthost::QtUiHost m_host;
    UiHost* m_previous = nullptr;
    HMODULE m_module = nullptr;
    DllEntryFn m_entry = nullptr;
    std::string m_dir;
};

// Matches the whole text of the first column and gives nullptr when no row has it. The tree owns
// the item.
QTreeWidgetItem* Row(QTreeWidget* list, const std::string& device) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).toStdString() == device)
            return list->topLevelItem(i);
    return nullptr;
}

TEST_F(GuiDeviceListTest, PropertiesOpensTheSheetOverTheDisabledListAndRefreshesIt) {
    const std::string device = "PC Adapter(PROFIBUS)";
    bool sheetRan = false;
    GuiDeviceList window(m_host, [&](HWND owner, const std::string& name) {
        return m_entry(owner, name.c_str(), name.c_str());
    });
    window.show();
    QTreeWidgetItem* row = Row(window.List(), device);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1).toStdString(), "PROFIBUS (L2)");
    EXPECT_EQ(row->text(2).toStdString(), "PC adapter (*KVRB140)"); // the board by its alias

    window.Select(device);
    // Runs inside the sheet's modal loop while OpenProperties below is still waiting, so the
    // disabled owner can be observed here.
    m_host.SetStepHandler([&]() -> bool {
        sheetRan = true;
        HWND sheet = afx::Driver::TopModal();
        EXPECT_NE(m_host.WidgetOf(sheet), nullptr);
        // The lambda returns bool, so ASSERT_NE, which returns nothing, cannot be used; the null
        // case needs its own way out before the widget is dereferenced.
        if (!m_host.WidgetOf(sheet))
            return false;
        EXPECT_FALSE(window.isEnabled()) << "the list waits while its sheet runs";
        EXPECT_TRUE(m_host.WidgetOf(sheet)->isVisible());
        EXPECT_TRUE(m_host.WidgetOf(sheet)->isEnabled());
        // Meanwhile another program changes the store: the list shows it when the sheet is done.
        LogDeviceSetValue(device.c_str(), "CP_TYPE", "MPI");
        m_host.SetStepHandler({});
        afx::Driver::Cancel();
        return true;
    });
    window.OpenProperties();
    EXPECT_TRUE(sheetRan);
    EXPECT_TRUE(window.isEnabled());
    // The list has been read again, so the item found earlier may be gone and the row is looked up
    // by name once more.
    row = Row(window.List(), device);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1).toStdString(), "MPI (MPI)");
    EXPECT_EQ(window.Selected(), device) << "the selection stays on the device";
}

} // namespace
