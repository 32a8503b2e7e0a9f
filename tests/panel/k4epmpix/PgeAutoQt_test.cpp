// One search in the window: the Qt host in real time, the simulated driver on a thread of its own
// answering after about a second. The page keeps taking input while the driver works, and the
// results arrive from the driver's thread into the results dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include <QAbstractButton>
#include <QTimer>

#include "platform/afx/Driver.h"
#include "platform/afx/WindowModel.h"
#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Library.h"
#include "platform/win/RegistryFile.h"
#include "tests/K4TestEnvironment.h"

namespace {

using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);

constexpr char kDevice[] = "PC Adapter(Auto)";
constexpr int kFindNetwork = 1094;
constexpr int kCancelSearch = 1103;
constexpr int kAddress = 1044;
constexpr int kNetType = 1100;
constexpr UINT kResultsDialog = 148;

std::string Text(HWND hwnd) {
    const afx::WindowState* s = afx::WindowModel::Instance().Find(hwnd);
    return s != nullptr ? s->text : std::string();
}
bool Visible(HWND hwnd) {
    return hwnd != nullptr && afx::WindowModel::Instance().EffectivelyVisible(hwnd);
}
bool Enabled(HWND hwnd) {
    return hwnd != nullptr && afx::WindowModel::Instance().EffectivelyEnabled(hwnd);
}

TEST(PgeAutoWindowTest, SearchInTheWindowStaysResponsiveAndTheResultsArrive) {
    k4test::Environment env;
    ASSERT_TRUE(env.enter("k4autoqt", {}));
    env.set("K4_DRIVER_SCENARIO", "profibus-one-second");
    K4StoreShutdown();
    K4RegistryReset();
    ASSERT_EQ(K4StoreStart(), 0) << K4StoreStartMessage();

    qthost::QtUiHost host; // real time: no script clock
    UiHost* previous = AfxGetUiHost();
    AfxSetUiHost(&host);
    HMODULE module = LoadLibraryA(K4_MODULE_DIR "/K4EPMPIX.DLL");
    ASSERT_NE(module, nullptr) << K4LastLoadError();
    auto entry = reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllEntryFkt"));
    ASSERT_NE(entry, nullptr);

    bool clicked = false, typedWhileSearching = false, results = false;
    std::string netType;
    QTimer poll;
    poll.setInterval(20);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        HWND top = afx::Driver::TopModal();
        auto* dialog = dynamic_cast<CDialog*>(CWnd::FromHandlePermanent(top));
        if (dialog != nullptr && dialog->m_nIDTemplate == kResultsDialog) {
            results = true;
            netType = Text(afx::Driver::Find(kNetType));
            afx::Driver::Cancel(); // the dialog's Close
            return;
        }
        if (top == nullptr || dialog != nullptr)
            return;
        if (!clicked) {
            // The user presses the widget, as in the window.
            auto* button = qobject_cast<QAbstractButton*>(host.WidgetOf(afx::Driver::Find(kFindNetwork)));
            ASSERT_NE(button, nullptr);
            clicked = true;
            button->click();
            return;
        }
        if (!results && !typedWhileSearching && Visible(afx::Driver::Find(kCancelSearch))) {
            // While the driver's thread works the page takes typing (the path the edit's widget takes).
            EXPECT_FALSE(Enabled(afx::Driver::Find(kFindNetwork)));
            EXPECT_EQ(afx::Driver::TypeWindow(afx::Driver::Find(kAddress), "5"), "");
            typedWhileSearching = Text(afx::Driver::Find(kAddress)) == "5";
            return;
        }
        if (results)
            afx::Driver::Cancel(); // the sheet
    });
    // Not a timing check: only a way out should the results never come.
    QTimer::singleShot(30000, [&] {
        if (afx::Driver::TopModal() != nullptr)
            afx::Driver::Close();
    });
    poll.start();
    entry(nullptr, kDevice, kDevice);
    poll.stop();

    EXPECT_TRUE(clicked);
    EXPECT_TRUE(typedWhileSearching);
    EXPECT_TRUE(results);
    EXPECT_EQ(netType, "PROFIBUS");
    std::string value;
    EXPECT_NE(LogDeviceGetValue(kDevice, "busparam", value), 0); // deleted with the dialog

    FreeLibrary(module);
    AfxSetUiHost(previous);
    K4StoreShutdown();
    K4RegistryReset();
}

} // namespace
