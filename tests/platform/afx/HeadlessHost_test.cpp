// The headless host: timers on the virtual clock, posted messages from other threads and
// scripted message boxes.
#include <gtest/gtest.h>

#include <thread>

#include "TestResources.h"
#include "platform/afx/Driver.h"
#include "platform/afx/afxwin.h"

namespace {
// Checks the headless host without real waiting: a dialog logs its timer ticks and posted events
// in the order the loop delivers them, and each test compares the whole log. Script steps run when
// the loop is idle and move the virtual clock or post messages, and the last one ends the dialog.
// The remaining tests call message boxes, the wait cursor and help directly and read back what the
// host recorded.
constexpr UINT WM_SCP_EVENT = 0x8064;

class CTimerDlg : public CDialog {
public:
    CTimerDlg() : CDialog(IDD_SAMPLE) {}
    std::vector<std::string> log;

protected:
    afx_msg void OnTimer(UINT_PTR id) {
        log.push_back(std::to_string(id) + "@" + std::to_string(win::K4GetClock().NowMs()));
        if (id == 2)
            KillTimer(2); // one-shot
    }
    afx_msg LRESULT OnScpEvent(WPARAM w, LPARAM l) {
        log.push_back("event " + std::to_string(w) + " " + std::to_string(l));
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTimerDlg, CDialog)
ON_WM_TIMER()
ON_MESSAGE(WM_SCP_EVENT, OnScpEvent)
END_MESSAGE_MAP()
} // namespace

using HeadlessHostTest = HostTest;

TEST_F(HeadlessHostTest, TimersFireInOrderOnTheVirtualClockAndKilledOnesNever) {
    CTimerDlg dlg;
    Script({[&] {
                dlg.SetTimer(5, 1000);
                dlg.SetTimer(2, 100);
                dlg.SetTimer(9, 250);
                // From 0 to 600 timer 2 falls due at 100 and timer 9 at 250 and 500; timer 5 waits
                // for 1000.
                host.Advance(600);
            },
            [&] {
                // Removed at 600, before its next tick at 750.
                dlg.KillTimer(9);
                host.Advance(1500);
            },
            [] { ::Sleep(1000); }, // sleeping moves the clock; the loop fires what fell due
            [&] { dlg.EndDialog(IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // Advance takes the clock from 600 to 2100, so timer 5 is logged at its due times 1000 and
    // 2000. Sleep then jumps to 3100 without delivering anything, so the tick due at 3000 is
    // logged as 5@3100.
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"2@100", "9@250", "9@500", "5@1000", "5@2000", "5@3100"}));
    EXPECT_FALSE(host.HasTimers()); // the window's timers went with it
}

TEST_F(HeadlessHostTest, MessagePostedFromAnotherThreadReachesTheLoop) {
    CTimerDlg dlg;
    std::thread poster;
    Script({[&] {
                // The handle is copied first, so the other thread never touches the dialog object.
                HWND h = dlg.m_hWnd;
                poster = std::thread([h] { ::PostMessageA(h, WM_SCP_EVENT, 7, 3); });
                // Holds this step until the message is queued; otherwise the next step could end
                // the dialog before the message arrives.
                EXPECT_TRUE(host.WaitForPosted(10000));
            },
            [&] { dlg.EndDialog(IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // A std::thread must be joined before it is destroyed, or the program terminates.
    poster.join();
    EXPECT_EQ(dlg.log, std::vector<std::string>{"event 7 3"});
}

TEST_F(HeadlessHostTest, MessagePostedForLaterArrivesAmongTheTimersAtItsTime) {
    CTimerDlg dlg;
    Script({[&] {
                dlg.SetTimer(5, 1000);
                host.PostMessageAt(dlg.m_hWnd, WM_SCP_EVENT, 1, 0, 2500);
                host.PostMessageAt(dlg.m_hWnd, WM_SCP_EVENT, 2, 0, 1000); // same time as a timer set first
                dlg.KillTimer(0); // a timer id of its own never removes a posted message
                // Stops one millisecond short of the third tick of timer 5 at 3000, which keeps it
                // out of the log.
                host.Advance(2999);
            },
            [&] { dlg.EndDialog(IDOK); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"5@1000", "event 2 0", "5@2000", "event 1 0"}));
}

namespace {
// Global because the callback is a plain function pointer and cannot capture the test's state.
std::vector<DWORD_PTR> g_helpCalls;
void helpCallback(LPHELPINFO info) {
    g_helpCalls.push_back(info->dwContextId);
}
} // namespace

TEST_F(HeadlessHostTest, MessageBoxesTakeScriptedAnswersInOrderElseTheirDefault) {
    // The first answer goes to the Yes/No box; the second box uses up the other two.
    host.QueueAnswer(IDNO);
    host.QueueAnswer(IDHELP); // Help runs the callback and the box stays for the next answer
    host.QueueAnswer(IDOK);
    EXPECT_EQ(::MessageBoxA(nullptr, "Weiter?", "Frage", MB_YESNO | MB_ICONQUESTION), IDNO);
    MSGBOXPARAMSA p;
    p.lpszText = "Hinweis";
    p.lpszCaption = "Warning";
    p.dwStyle = MB_OK | MB_HELP | MB_ICONINFORMATION;
    p.dwContextHelpId = 61;
    p.dwLanguageId = 0x0407;
    p.lpfnMsgBoxCallback = helpCallback;
    EXPECT_EQ(::MessageBoxIndirectA(&p), IDOK);
    EXPECT_EQ(g_helpCalls, std::vector<DWORD_PTR>{61});

    // With the answer queue empty the default button decides: MB_DEFBUTTON2 picks No out of
    // Yes/No, and without it the first button wins.
    struct Case {
        UINT style;
        int answer;
    } const defaults[] = {{MB_YESNO | MB_DEFBUTTON2, IDNO},
                          {MB_YESNOCANCEL, IDYES},
                          {MB_RETRYCANCEL | MB_DEFBUTTON2, IDCANCEL},
                          {MB_OK, IDOK}};
    for (const Case& c : defaults)
        EXPECT_EQ(::MessageBoxA(nullptr, "t", "c", c.style), c.answer);

    const auto& boxes = host.MessageBoxes();
    // One Yes/No box, one box with help and four defaults make six; the Help answer does not
    // record its box twice.
    ASSERT_EQ(boxes.size(), 6u);
    EXPECT_EQ(boxes[1].caption, "Warning");
    EXPECT_EQ(boxes[1].helpId, 61u);
    EXPECT_EQ(boxes[1].languageId, 0x0407u);
    EXPECT_EQ(boxes[1].style, MB_OK | MB_HELP | MB_ICONINFORMATION);
}

TEST_F(HeadlessHostTest, WaitCursorAndHelpAreRecorded) {
    {
        // The inner scope ends the wait cursor, which lowers the depth to 0 while the total stays
        // at 1.
        CWaitCursor wait;
        EXPECT_EQ(host.WaitCursorDepth(), 1);
    }
    EXPECT_EQ(host.WaitCursorDepth(), 0);
    EXPECT_EQ(host.WaitCursorTotal(), 1);
    // The path is split at "::/" into the help file and the topic inside it.
    EXPECT_NE(::HtmlHelpA(nullptr, "/opt/k4/K4EPMPIX.chm::/HIDD_PAGE_L2.htm", 1, 0), nullptr);
    ASSERT_EQ(host.HelpShown().size(), 1u);
    EXPECT_EQ(host.HelpShown()[0].file, "/opt/k4/K4EPMPIX.chm");
    EXPECT_EQ(host.HelpShown()[0].topic, "HIDD_PAGE_L2.htm");
}

TEST(HeadlessHostClock, TheHostSetDrivesTheProcessClockAndAGoneHostLeavesIt) {
    // What the driver and everyone below the hosts read is the clock of the host set, and only
    // while it is set: a host destroyed while still set must not leave its clock behind.
    const ULONGLONG before = win::K4GetClock().NowMs();
    {
        afx::HeadlessHost host;
        AfxSetUiHost(&host);
        EXPECT_EQ(&win::K4GetClock(), &host.GetClock());
        EXPECT_TRUE(win::K4GetClock().IsVirtual());
        host.Advance(1234);
        ::Sleep(66);
        EXPECT_EQ(win::K4GetClock().NowMs(), 1300u);
        AfxSetUiHost(nullptr);
        EXPECT_EQ(&win::K4GetClock(), &win::K4DefaultClock());
        AfxSetUiHost(&host);
    }
    EXPECT_EQ(&win::K4GetClock(), &win::K4DefaultClock());
    EXPECT_EQ(win::K4GetClock().NowMs(), before);
}
