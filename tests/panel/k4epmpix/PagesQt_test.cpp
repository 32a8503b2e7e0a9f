// The pages of every default access point in the window, in English and in German: each text of a
// label, check box or radio button fits its control at the desktop's font, so that none is cut off.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QLabel>
#include <QTimer>

#include "platform/afx/Driver.h"
#include "platform/afx/afxwin.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Library.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace {

using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);

// What a fresh registry holds: one access point per default template.
constexpr const char* kDefaultAccessPoints[] = {
    "PC Adapter(MPI)",
    "PC Adapter(PROFIBUS)",
    "PC Adapter(Auto)",
    "PC Adapter(PPI)",
    "PC/PPI cable(PPI)",
    "PC/PPI cable with modem(PPI)",
    "PPI multi-master cable(PPI)",
    "PPI card(PPI)",
    "PC/QS adapter(MPI)",
    "PROFIBUS card(PROFIBUS)",
    "PROFIBUS card(MPI)",
    "PROFIBUS card(Auto)",
};

// What of a control's text lies outside its rectangle, empty when it fits.
std::string Overflow(QWidget* widget) {
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        if (label->text().isEmpty() || !label->isVisible())
            return {};
        const int needed =
            label->wordWrap() ? label->heightForWidth(label->width()) : label->sizeHint().height();
        if (needed > label->height())
            return "label \"" + label->text().toStdString() + "\" needs " + std::to_string(needed) + " of " +
                   std::to_string(label->height()) + " px";
        return {};
    }
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        if (!button->isVisible() || button->text().isEmpty())
            return {};
        // Multi-line buttons come wrapped at blanks: every line must have its height.
        const int lines = static_cast<int>(button->text().count('\n')) + 1;
        const int needed = lines * button->fontMetrics().height();
        if (needed > button->height())
            return "button \"" + button->text().toStdString() + "\" needs " + std::to_string(needed) +
                   " of " + std::to_string(button->height()) + " px";
    }
    return {};
}

class PagesWindowTest : public SerialPortsFixture {
protected:
    // One serial port on every machine (COM1 on ttyS0), so that no page stops at a port warning.
    void SetUp() override {
        SerialPortsFixture::SetUp();
        AddTty("ttyS0");
    }
};

TEST_F(PagesWindowTest, EveryTextFitsItsControlInBothLanguages) {
    qthost::QtUiHost host;
    UiHost* previous = AfxGetUiHost();
    AfxSetUiHost(&host);
    std::vector<std::string> overflows;
    int pagesSeen = 0;
    for (const char* letter : {"B", "A"}) {
        SCOPED_TRACE(letter);
        SetLanguage(letter);
        HMODULE module = LoadLibraryA(K4_MODULE_DIR "/K4EPMPIX.DLL");
        ASSERT_NE(module, nullptr) << K4LastLoadError();
        auto entry = reinterpret_cast<DllEntryFn>(GetProcAddress(module, "DllEntryFkt"));
        ASSERT_NE(entry, nullptr);

        for (const std::string device : kDefaultAccessPoints) {
            // Page by page: the mirror shows a page on the next turn of the loop after the switch.
            int page = -1;
            QTimer poll;
            poll.setInterval(10);
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* sheet =
                    dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(afx::Driver::TopModal()));
                if (sheet == nullptr) {
                    afx::Driver::Cancel(); // a message box of the set-up
                    return;
                }
                CPropertyPage* shown = page >= 0 ? sheet->GetActivePage() : nullptr;
                if (shown != nullptr) {
                    ++pagesSeen;
                    for (CWnd* child = shown->GetWindow(GW_CHILD); child != nullptr;
                         child = child->GetWindow(GW_HWNDNEXT))
                        if (const std::string o = Overflow(host.WidgetOf(child->m_hWnd)); !o.empty())
                            overflows.push_back(std::string(letter) + " " + device + " page " +
                                                std::to_string(page) + " control " +
                                                std::to_string(child->GetDlgCtrlID()) + ": " + o);
                }
                if (++page < sheet->GetPageCount())
                    afx::Driver::Tab(page);
                else
                    afx::Driver::Cancel();
            });
            // Not a timing check: only a way out should a sheet never close.
            QTimer rescue;
            rescue.setSingleShot(true);
            QObject::connect(&rescue, &QTimer::timeout, [] { afx::Driver::Close(); });
            rescue.start(30000);
            poll.start();
            EXPECT_NE(entry(nullptr, device.c_str(), device.c_str()), -1) << device;
            poll.stop();
        }
        FreeLibrary(module);
    }
    EXPECT_EQ(overflows, std::vector<std::string>{});
    // At least one page of every access point in each language was looked at.
    EXPECT_GE(pagesSeen, static_cast<int>(2 * std::size(kDefaultAccessPoints)));
    AfxSetUiHost(previous);
}

} // namespace
