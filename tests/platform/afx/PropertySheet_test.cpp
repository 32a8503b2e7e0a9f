// The property sheet protocol: pages built on first activation, leaving a page, OK / Cancel
// order over the created pages, the start page, help and the buttons as child windows.
#include <gtest/gtest.h>

#include <functional>

#include "TestResources.h"
#include "platform/afx/Driver.h"
#include "platform/afx/afxwin.h"

using afx::Driver;

namespace {
// Shared by the pages and the sheet, so one list shows how their callbacks interleave. It is
// global and outlives each sheet, so it must be cleared before a run whose log is compared whole.
std::vector<std::string> g_log;

// Writes each protocol callback to g_log as a word plus its own index, so "kill1" is OnKillActive
// of the page built with index 1. The index is fixed at construction and does not follow the page
// when its position in the sheet changes.
class CLogPage : public CPropertyPage {
public:
    CLogPage(UINT id, int index) : CPropertyPage(id), m_index(index) {}
    BOOL m_bAllowLeave = TRUE;
    BOOL OnInitDialog() override {
        g_log.push_back("init" + std::to_string(m_index));
        return CPropertyPage::OnInitDialog();
    }
    BOOL OnSetActive() override {
        g_log.push_back("set" + std::to_string(m_index));
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        g_log.push_back("kill" + std::to_string(m_index));
        // The entry is logged before the answer is known, so a refused leave shows as "kill" too.
        // With m_bAllowLeave FALSE the base class is not called at all.
        return m_bAllowLeave && CPropertyPage::OnKillActive();
    }
    void OnOK() override { g_log.push_back("ok" + std::to_string(m_index)); }
    void OnCancel() override { g_log.push_back("cancel" + std::to_string(m_index)); }

private:
    int m_index;
};

class CLogSheet : public CPropertySheet {
public:
    CLogSheet(UINT start) : CPropertySheet("Eigenschaften", nullptr, start) {
        // The order here gives the pages the positions 0, 1 and 2, matching the indexes they were
        // built with; the expected logs rely on that.
        for (CLogPage* p : {&a, &b, &c})
            AddPage(p);
    }
    CLogPage a{IDD_PAGE1, 0}, b{IDD_PAGE2, 1}, c{IDD_PAGE3, 2};
    // Replaces the base handling, so a help request leaves only its context number in the log.
    void WinHelp(DWORD dwData, UINT nCmd) override { g_log.push_back("help " + std::to_string(dwData)); }

protected:
    afx_msg void OnDestroy() {
        // The index is read before the base handler runs, so the entry tells which page was active
        // when the sheet went down.
        g_log.push_back("destroy active=" + std::to_string(GetActiveIndex()));
        CPropertySheet::OnDestroy();
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CLogSheet, CPropertySheet)
ON_WM_DESTROY()
END_MESSAGE_MAP()

class SheetTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        g_log.clear();
    }
};
} // namespace

TEST_F(SheetTest, LeavingAPageAsksItAndFalseKeepsTheTab) {
    for (BOOL allow : {FALSE, TRUE}) {
        SCOPED_TRACE(allow);
        // SetUp clears the log once per test, but this loop opens two sheets.
        g_log.clear();
        CLogSheet sheet(0);
        sheet.a.m_bAllowLeave = allow;
        int after = -1;
        // The driver answers "" in both runs, so a refusal can be seen only in the active index
        // and the log.
        Script({[&] { EXPECT_EQ(Driver::Tab(1), ""); },
                [&] {
                    after = sheet.GetActiveIndex();
                    sheet.a.m_bAllowLeave = TRUE;
                    Driver::Cancel();
                }});
        EXPECT_EQ(sheet.DoModal(), IDCANCEL);
        EXPECT_EQ(after, allow ? 1 : 0);
        std::vector<std::string> expected =
            allow ? std::vector<std::string>{"init0", "set0", "kill0", "init1", "set1", "destroy active=1"}
                  : std::vector<std::string>{"init0", "set0", "kill0", "destroy active=0"};
        // Inserting at end() - 1 puts the entry just before "destroy". When leaving is allowed,
        // the log ends cancel0, cancel1, destroy active=1; page 2 was never opened, so there is no
        // cancel2.
        expected.insert(expected.end() - 1, {"cancel0"});
        if (allow)
            expected.insert(expected.end() - 1, {"cancel1"});
        EXPECT_EQ(g_log, expected);
    }
}

TEST_F(SheetTest, OkAsksTheActivePageThenCommitsCreatedPagesInIndexOrder) {
    CLogSheet sheet(2);
    Script({[] { Driver::TabTitle("Erste"); }, [] { Driver::Ok(); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // Page 2 was created first, yet ok0 comes before ok2: the commits go by index, not by
    // creation. Only the active page 0 is asked by OK, and page 1, never created, gets neither
    // init nor ok.
    EXPECT_EQ(g_log, (std::vector<std::string>{"init2", "set2", "kill2", "init0", "set0", "kill0", "ok0",
                                               "ok2", "destroy active=0"}));
    EXPECT_EQ(sheet.a.m_hWnd, nullptr);
}

TEST_F(SheetTest, StartPageBeyondTheLastOpensTheFirst) {
    CLogSheet sheet(7);
    Script({[&] {
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        Driver::Close(); // the close box ends like Cancel
    }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // There is no kill0: closing does not ask the active page whether it may be left.
    EXPECT_EQ(g_log, (std::vector<std::string>{"init0", "set0", "cancel0", "destroy active=0"}));
}

TEST_F(SheetTest, APageDrawnDisabledInItsTemplateTakesInput) {
    // Start index 2 opens page c directly, the page whose template is under test.
    CLogSheet sheet(2);
    Script({[&] {
        EXPECT_TRUE(sheet.c.IsWindowEnabled());
        EXPECT_EQ(Driver::Click(IDC_PAGE_BUTTON), "");
        Driver::Cancel();
    }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST_F(SheetTest, ButtonsAreChildWindowsTheModuleMayRearrange) {
    CLogSheet sheet(0);
    Script({[&] {
                std::vector<std::string> dump = Driver::DumpAll();
                // Guards the fixed indexes below. A failure leaves only this step, and the later
                // ones still run and close the sheet.
                ASSERT_GE(dump.size(), 6u);
                EXPECT_EQ(dump[0].rfind("ctl 1 Button text=\"OK\" enabled=1 visible=1", 0), 0u);
                EXPECT_EQ(dump[2].rfind("ctl 12321 Button text=\"&Apply\" enabled=0", 0), 0u);
                EXPECT_EQ(dump[4].rfind("ctl 1100 Button", 0), 0u); // then the page's controls
                CWnd* ok = sheet.GetDlgItem(IDOK);
                ok->ShowWindow(SW_HIDE);
                // The driver reports the obstacle instead of pressing the button, so the sheet
                // stays open for the next steps.
                EXPECT_EQ(Driver::Ok(), "control 1 is hidden");
                EXPECT_EQ(Driver::Apply(), "control 12321 is disabled");
                // The literal is split because a hex escape takes every hex digit that follows:
                // unsplit, the "e" of "en" would become part of \x9F.
                sheet.GetDlgItem(IDCANCEL)->SetWindowText("&Schlie\xC3\x9F"
                                                          "en");
            },
            [] { EXPECT_EQ(Driver::Help(), ""); }, [] { Driver::Cancel(); }});
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    // Help on a page asks for 0x20000 plus the dialog id of the active page, here page 0.
    EXPECT_NE(std::find(g_log.begin(), g_log.end(), "help " + std::to_string(0x20000 + IDD_PAGE1)),
              g_log.end());
}

TEST_F(SheetTest, EndOfSessionReachesTheSheet) {
    CLogSheet sheet(1);
    bool allowed = false;
    Script({[&] {
        EXPECT_EQ(Driver::EndSession(&allowed), "");
        // DoModal returns whatever value EndDialog was given, not just IDOK or IDCANCEL.
        sheet.EndDialog(3);
    }});
    EXPECT_EQ(sheet.DoModal(), 3);
    EXPECT_TRUE(allowed);
}

// The module switches pages itself (the PPI page's one-shot timer, the Default button): the same
// leave / enter protocol as a tab click, and the page list as it stands.
TEST_F(SheetTest, ProgrammaticSwitchFollowsTheProtocolAndPagesAreCounted) {
    CLogSheet sheet(0);
    EXPECT_EQ(sheet.GetPageCount(), 3);
    EXPECT_EQ(sheet.GetPage(1), &sheet.b);
    EXPECT_EQ(sheet.GetPage(3), nullptr);
    EXPECT_EQ(sheet.GetPageIndex(&sheet.c), 2);
    sheet.AddPage(&sheet.b); // a page is in a sheet once
    EXPECT_EQ(sheet.GetPageCount(), 3);
    EXPECT_TRUE(sheet.SetActivePage(1)); // before the window: the start page
    struct Case {
        const char* what;
        std::function<BOOL()> act;
        BOOL result;
        int active;
        std::vector<std::string> log;
    };
    // The cases build on each other and cannot be reordered: each starts on the page the previous
    // one left active, going 1, 1, 1, 2, 0. A page logs "init" only on its first visit.
    std::vector<Case> cases = {
        {"past the last", [&] { return sheet.SetActivePage(3); }, FALSE, 1, {}},
        {"the active one", [&] { return sheet.SetActivePage(1); }, TRUE, 1, {}},
        {"refused",
         [&] {
             sheet.b.m_bAllowLeave = FALSE;
             BOOL r = sheet.SetActivePage(&sheet.c);
             // Lifted again at once, because the next case has to leave this page.
             sheet.b.m_bAllowLeave = TRUE;
             return r;
         },
         FALSE,
         1,
         {"kill1"}},
        {"by page", [&] { return sheet.SetActivePage(&sheet.c); }, TRUE, 2, {"kill1", "init2", "set2"}},
        {"by index", [&] { return sheet.SetActivePage(0); }, TRUE, 0, {"kill2", "init0", "set0"}},
        {"remove the active page",
         [&] {
             // The removed page is not asked, so no kill0 appears. Page b moves from position 1 to
             // 0 and becomes active; its window already exists, so it logs set1 without init1.
             sheet.RemovePage(0);
             return TRUE;
         },
         TRUE,
         0,
         {"set1"}},
    };
    Script({[&] {
                EXPECT_EQ(sheet.GetActiveIndex(), 1);
                for (const Case& c : cases) {
                    SCOPED_TRACE(c.what);
                    // Drops what opening the sheet or the previous case logged, so each case
                    // compares only its own callbacks.
                    g_log.clear();
                    EXPECT_EQ(c.act(), c.result);
                    EXPECT_EQ(sheet.GetActiveIndex(), c.active);
                    EXPECT_EQ(g_log, c.log);
                }
                EXPECT_EQ(sheet.GetPageCount(), 2);
                EXPECT_EQ(sheet.GetActivePage(), &sheet.b);
                EXPECT_EQ(sheet.a.m_hWnd, nullptr);
                g_log.clear();
            },
            [] { Driver::Ok(); }});
    EXPECT_EQ(sheet.DoModal(), IDOK);
    // After the removal b and c stand at positions 0 and 1 but still log as 1 and 2, hence ok1 and
    // ok2 beside active=0.
    EXPECT_EQ(g_log, (std::vector<std::string>{"kill1", "ok1", "ok2", "destroy active=0"}));
}

namespace {
// A desktop in German: the platform labels a sheet's own buttons in its language.
class GermanDesktopHost : public afx::HeadlessHost {
public:
    DWORD UserLanguage() const override { return 0x0407; }
};
} // namespace

// Uses no fixture because it installs its own host, one per language.
TEST(SheetButtons, TheSheetsOwnButtonsSpeakTheDesktopsLanguage) {
    for (const auto& [german, texts] :
         {std::pair{false, std::vector<std::string>{"OK", "Cancel", "&Apply", "Help"}},
          {true,
           {"OK", "Abbrechen",
            "\xC3\x9C&"
            "bernehmen",
            "Hilfe"}}}) {
        GermanDesktopHost germanHost;
        afx::HeadlessHost englishHost;
        afx::HeadlessHost& host = german ? germanHost : englishHost;
        AfxSetUiHost(&host);
        CLogSheet sheet(0);
        std::vector<std::string> shown;
        host.SetIdleHandler([&](afx::HeadlessHost&) {
            // Same order as the expected texts, since the two lists are compared whole.
            for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP}) {
                CString text;
                sheet.GetDlgItem(id)->GetWindowText(text);
                shown.push_back(text.GetString());
            }
            Driver::Cancel();
            host.SetIdleHandler({});
            return true;
        });
        sheet.DoModal();
        // Both hosts are locals of this pass, so the global pointer is cleared before they are
        // destroyed.
        AfxSetUiHost(nullptr);
        EXPECT_EQ(shown, texts) << german;
    }
}
