// Controls under user input: what each action changes, which notification the parent gets,
// and what hidden or disabled controls refuse.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "TestResources.h"
#include "platform/afx/Driver.h"
#include "platform/afx/afxwin.h"

using afx::Driver;

namespace {
// A modeless sample dialog that logs each notification with the state its handler sees.
class CSampleDlg : public CDialog {
public:
    CSampleDlg() : CDialog(IDD_SAMPLE) {}
    // Entries stay in order of arrival and are not cleared between actions, so comparing the whole
    // vector also catches a notification too many.
    std::vector<std::string> log;
    CButton m_check;
    CComboBox m_combo;
    CSpinButtonCtrl m_spin;
    CEdit m_buddy;

    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Control(pDX, IDC_CHECK, m_check);
        DDX_Control(pDX, IDC_COMBO, m_combo);
        DDX_Control(pDX, IDC_SPIN, m_spin);
        DDX_Control(pDX, IDC_BUDDY, m_buddy);
    }
    BOOL OnInitDialog() override {
        // The base call runs the data exchange that attaches the four control members, so it must
        // come before the combo box is filled and the spin button gets its buddy.
        CDialog::OnInitDialog();
        for (const char* t : {"9.6 kbit/s", "187.5 kbit/s", "1.5 Mbit/s"})
            m_combo.AddString(t);
        m_spin.SetBuddy(&m_buddy);
        m_spin.SetRange(0, 126);
        return TRUE;
    }

protected:
    afx_msg void OnCheck() { log.push_back("check=" + std::to_string(m_check.GetCheck())); }
    afx_msg void OnPush() { log.push_back("push"); }
    afx_msg void OnCombo() { log.push_back("combo=" + std::to_string(m_combo.GetCurSel())); }
    afx_msg void OnEdit() { log.push_back("edit"); }
    afx_msg void OnListDbl() { log.push_back("listdbl"); }
    afx_msg void OnRadio() { log.push_back("radio"); }
    // The buddy's text is read inside the handler, which shows whether the edit was updated before
    // the scroll message arrived. Comparing bar with the address of m_spin checks that the handler
    // gets the attached member object and not another wrapper for the same window.
    afx_msg void OnVScroll(UINT code, UINT pos, CScrollBar* bar) {
        CString t;
        m_buddy.GetWindowText(t);
        log.push_back("vscroll " + std::to_string(code) + " " + std::to_string(pos) + " " + t.str() +
                      (bar == &m_spin ? " spin" : " ?"));
    }
    DECLARE_MESSAGE_MAP()
};

// A control without an entry here leaves no trace in the log. Of the radio buttons only
// IDC_RADIO_B has one.
BEGIN_MESSAGE_MAP(CSampleDlg, CDialog)
ON_BN_CLICKED(IDC_CHECK, OnCheck)
ON_BN_CLICKED(IDC_PUSH, OnPush)
ON_CBN_SELCHANGE(IDC_COMBO, OnCombo)
ON_EN_CHANGE(IDC_EDIT, OnEdit)
ON_LBN_DBLCLK(IDC_LIST, OnListDbl)
ON_BN_CLICKED(IDC_RADIO_B, OnRadio)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

// A combo box that takes its own selection change and lets the parent have it too.
class CReflectCombo : public CComboBox {
public:
    int seen = 0;

protected:
    afx_msg BOOL OnSel() {
        ++seen;
        // FALSE means the notification is not used up and goes on to the parent; with TRUE the
        // dialog's OnCombo would not run.
        return FALSE;
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CReflectCombo, CComboBox)
ON_CONTROL_REFLECT_EX(CBN_SELCHANGE, OnSel)
END_MESSAGE_MAP()

// Driver actions look for controls in the topmost modal window; these tests run the dialog
// modeless and put it on the modal stack themselves.
class ControlsTest : public HostTest {
protected:
    void SetUp() override {
        HostTest::SetUp();
        ASSERT_TRUE(dlg.Create(IDD_SAMPLE));
        dlg.ShowWindow(SW_SHOW); // the template has no WS_VISIBLE
        afx::WindowModel::Instance().PushModal(dlg.m_hWnd);
    }
    void TearDown() override {
        // The modal entry is removed while m_hWnd still holds the handle; after DestroyWindow
        // there would be no handle left to name it by.
        afx::WindowModel::Instance().PopModal(dlg.m_hWnd);
        dlg.DestroyWindow();
        HostTest::TearDown();
    }
    CSampleDlg dlg;
};
} // namespace

TEST_F(ControlsTest, AutoCheckBoxTogglesBeforeItsNotification) {
    EXPECT_EQ(Driver::Click(IDC_CHECK), "");
    EXPECT_EQ(Driver::Click(IDC_CHECK), "");
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"check=1", "check=0"}));
    dlg.m_check.SetCheck(BST_CHECKED); // programmatic: no notification
    EXPECT_EQ(dlg.log.size(), 2u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), 1u);
}

TEST_F(ControlsTest, HiddenOrDisabledControlsIgnoreInput) {
    struct Case {
        const char* name;
        std::function<void(CSampleDlg&)> make;
        const char* reason;
    } const cases[] = {
        {"hidden", [](CSampleDlg& d) { d.GetDlgItem(IDC_PUSH)->ShowWindow(SW_HIDE); },
         "control 1002 is hidden"},
        {"disabled", [](CSampleDlg& d) { d.GetDlgItem(IDC_PUSH)->EnableWindow(FALSE); },
         "control 1002 is disabled"},
        {"parent disabled", [](CSampleDlg& d) { d.EnableWindow(FALSE); }, "control 1002 is disabled"},
        {"parent hidden", [](CSampleDlg& d) { d.ShowWindow(SW_HIDE); }, "control 1002 is hidden"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.make(dlg);
        // The reason names the clicked button even where its dialog was hidden or disabled, so the
        // state of the parent counts as well as the control's own.
        EXPECT_EQ(Driver::Click(IDC_PUSH), c.reason);
        EXPECT_TRUE(dlg.log.empty());
        // Both states of dialog and button are restored whichever the row changed, so that the
        // next row fails for its own reason alone.
        dlg.ShowWindow(SW_SHOW), dlg.EnableWindow(TRUE);
        dlg.GetDlgItem(IDC_PUSH)->ShowWindow(SW_SHOW);
        dlg.GetDlgItem(IDC_PUSH)->EnableWindow(TRUE);
    }
    EXPECT_EQ(Driver::Click(IDC_PUSH), "");
    // One entry after five clicks: the four refused ones were dropped, not kept for later.
    EXPECT_EQ(dlg.log, std::vector<std::string>{"push"});
    EXPECT_EQ(Driver::Click(4711), "no control 4711");
    EXPECT_EQ(Driver::Click(IDC_GROUP), "control 1013 is a group box");
}

TEST_F(ControlsTest, ComboSelectionByTextAndIndexNotifiesOnce) {
    // The item is found regardless of case, here at index 1.
    EXPECT_EQ(Driver::SelectText(IDC_COMBO, "187.5 KBIT/S"), "");
    EXPECT_EQ(Driver::SelectIndex(IDC_COMBO, 2), "");
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"combo=1", "combo=2"}));
    CString text;
    dlg.m_combo.GetWindowText(text);
    EXPECT_STREQ(text, "1.5 Mbit/s");
    // Three items have the indexes 0 to 2, so 3 is the first one refused. The count of 2 at the
    // end of the test also proves that refused selections notify nobody.
    EXPECT_EQ(Driver::SelectIndex(IDC_COMBO, 3), "control 1004 has no item #3");
    EXPECT_EQ(Driver::SelectText(IDC_COMBO, "12 Mbit/s"), "control 1004 has no item \"12 Mbit/s\"");
    dlg.m_combo.SetCurSel(0); // programmatic: no notification
    EXPECT_EQ(dlg.log.size(), 2u);
}

TEST_F(ControlsTest, ReflectedNotificationReachesControlAndParent) {
    CReflectCombo combo;
    // The window must be released by its first object before a second one can take it over.
    dlg.m_combo.Detach();
    ASSERT_TRUE(combo.SubclassDlgItem(IDC_COMBO, &dlg));
    EXPECT_EQ(Driver::SelectIndex(IDC_COMBO, 1), "");
    EXPECT_EQ(combo.seen, 1);
    EXPECT_EQ(dlg.log, std::vector<std::string>{"combo=-1"}); // the parent's m_combo is detached now
    // The window belongs to the dialog and outlives this local object, so the link is ended before
    // combo leaves scope.
    combo.Detach();
}

TEST_F(ControlsTest, ComboAndListItemsKeepInsertionOrderUnlessSorted) {
    CListBox* list = static_cast<CListBox*>(dlg.GetDlgItem(IDC_LIST));
    for (const char* t : {"PPI", "MPI", "DP"})
        list->AddString(t);
    EXPECT_EQ(list->InsertString(1, "L2"), 1);
    // The list is now PPI, L2, MPI, DP. FindStringExact compares the whole text and FindString
    // only its beginning, both without regard to case; -1 starts the search at the first item.
    EXPECT_EQ(list->FindStringExact(-1, "mpi"), 2);
    EXPECT_EQ(list->FindString(-1, "p"), 0);
    EXPECT_EQ(list->DeleteString(9), LB_ERR);
    list->SetCurSel(3);
    // DeleteString returns the number of items left, 4 - 1 = 3, and LB_ERR for an index that does
    // not exist.
    EXPECT_EQ(list->DeleteString(0), 3);
    EXPECT_EQ(list->GetCurSel(), 2); // the selected item moved up with the others
    CString t;
    list->GetText(2, t);
    EXPECT_STREQ(t, "DP");
    EXPECT_EQ(Driver::DoubleClick(IDC_LIST), "");
    EXPECT_EQ(dlg.log, std::vector<std::string>{"listdbl"});

    list->ModifyStyle(0, LBS_SORT);
    list->ResetContent();
    // With LBS_SORT set, AddString places each item by its text. The order ignores case and gives
    // a, b, C; by character code C would come first.
    for (const char* x : {"b", "C", "a"})
        list->AddString(x);
    list->GetText(0, t);
    EXPECT_STREQ(t, "a");
    list->GetText(2, t);
    EXPECT_STREQ(t, "C");
}

TEST_F(ControlsTest, TypingAndProgrammaticTextBothSendEditChange) {
    CEdit* edit = static_cast<CEdit*>(dlg.GetDlgItem(IDC_EDIT));
    EXPECT_FALSE(edit->GetModify());
    edit->SetWindowText("set");
    EXPECT_FALSE(edit->GetModify()); // setting the text does not touch the flag
    EXPECT_EQ(Driver::Type(IDC_EDIT, "typed"), "");
    EXPECT_TRUE(edit->GetModify());
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"edit", "edit"}));
    edit->LimitText(3);
    // Text over the limit is cut, not refused: the action succeeds and the first three characters
    // stay.
    EXPECT_EQ(Driver::Type(IDC_EDIT, "123456"), "");
    CString t;
    edit->GetWindowText(t);
    EXPECT_STREQ(t, "123");
    edit->SetReadOnly(TRUE);
    EXPECT_TRUE(edit->GetStyle() & ES_READONLY);
    EXPECT_EQ(Driver::Type(IDC_EDIT, "x"), "control 1003 is read-only");
    edit->SetSel(0, -1);
    // An end of -1 selects up to the end of the text. The start 0 is in the low word, the end 3 in
    // the high word.
    EXPECT_EQ(edit->GetSel(), static_cast<DWORD>(MAKELONG(0, 3)));
}

TEST_F(ControlsTest, AutoRadioUnchecksItsGroupOnly) {
    dlg.CheckDlgButton(IDC_RADIO_A, 1);
    // CheckDlgButton sets a single button and clears no other, so A and C are both checked before
    // the click. C is in another group than B and must stay checked.
    dlg.CheckDlgButton(IDC_RADIO_C, 1);
    EXPECT_EQ(Driver::Click(IDC_RADIO_B), "");
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_A), 0u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_B), 1u);
    EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_RADIO_C), 1u);
    EXPECT_EQ(dlg.log, std::vector<std::string>{"radio"});
}

TEST_F(ControlsTest, SpinMovesBuddyThenScrollsTwice) {
    EXPECT_EQ(Driver::Spin(IDC_SPIN, 31), "");
    // Code 4 is SB_THUMBPOSITION and code 8 SB_ENDSCROLL. The buddy already shows 31 at the first
    // of them.
    EXPECT_EQ(dlg.log, (std::vector<std::string>{"vscroll 4 31 31 spin", "vscroll 8 31 31 spin"}));
    EXPECT_EQ(LOWORD(dlg.m_spin.GetPos()), 31);
    EXPECT_EQ(Driver::Spin(IDC_SPIN, 127), "position 127 is outside 0..126");

    // GetRange packs the upper bound into the low word and the lower bound into the high word; -5
    // in 16 bits is 0xFFFB.
    struct Range {
        int lo, hi;
        DWORD packed;
    } const ranges[] = {{0, 126, static_cast<DWORD>(MAKELONG(126, 0))},
                        {-5, 20, static_cast<DWORD>(MAKELONG(20, 0xFFFB))}};
    for (const Range& r : ranges) {
        dlg.m_spin.SetRange(static_cast<short>(r.lo), static_cast<short>(r.hi));
        EXPECT_EQ(dlg.m_spin.GetRange(), r.packed);
    }
    dlg.m_spin.SetRange(0, 10); // the position follows the new range, and the buddy shows it
    CString t;
    dlg.m_buddy.GetWindowText(t);
    EXPECT_STREQ(t, "10");
    UDACCEL acc[3] = {{0, 1}, {2, 5}, {4, 25}};
    EXPECT_TRUE(dlg.m_spin.SetAccel(3, acc));
    UDACCEL back[3];
    EXPECT_EQ(dlg.m_spin.GetAccel(3, back), 3u);
    EXPECT_EQ(back[2].nInc, 25u);
    // SetBase returns the previous base. For 8 it returns 0 and changes nothing, so the base is
    // still 16 afterwards.
    EXPECT_EQ(dlg.m_spin.SetBase(16), 10);
    EXPECT_EQ(dlg.m_spin.SetBase(8), 0);
    EXPECT_EQ(dlg.m_spin.GetBase(), 16u);
}

TEST_F(ControlsTest, TreeOrderGeometryAndWalk) {
    CWnd* ok = dlg.GetDlgItem(IDOK);
    CWnd* push = dlg.GetDlgItem(IDC_PUSH);
    // The first argument is the window to stand behind, so OK comes directly after the push
    // button. The flags make the four zeros count for nothing.
    ok->SetWindowPos(push, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    EXPECT_EQ(push->GetWindow(GW_HWNDNEXT), ok);
    EXPECT_EQ(dlg.GetTopWindow()->GetDlgCtrlID(), IDC_CHECK);
    RECT r;
    push->GetWindowRect(&r);
    dlg.ScreenToClient(&r);
    // The template's dialog units become pixels with a base of 6 by 13, rounded down: 7 * 6 / 4 is
    // 10 and 20 * 13 / 8 is 32.
    EXPECT_EQ(r.left, 7 * 6 / 4);
    EXPECT_EQ(r.top, 20 * 13 / 8);
    push->MoveWindow(6, 10, 80, 20);
    push->GetClientRect(&r);
    EXPECT_EQ(r.right, 80);
    char cls[32];
    EXPECT_EQ(::GetClassNameA(push->m_hWnd, cls, sizeof cls), 6);
    EXPECT_STREQ(cls, "Button");
    // The low word holds the style bits of the control class itself; 7 is BS_GROUPBOX.
    EXPECT_EQ(::GetWindowLongA(dlg.GetDlgItem(IDC_GROUP)->m_hWnd, GWL_STYLE) & 0xFFFF, 7);
    EXPECT_FALSE(push->EnableWindow(FALSE));
    EXPECT_TRUE(push->EnableWindow(TRUE)); // it was disabled before
    EXPECT_EQ(dlg.GetDlgItem(4711), nullptr);
}

TEST_F(ControlsTest, DumpShowsTheState) {
    Driver::SelectIndex(IDC_COMBO, 1);
    EXPECT_EQ(Driver::Dump(IDC_COMBO),
              "ctl 1004 ComboBox text=\"187.5 kbit/s\" enabled=1 visible=1 checked=0 sel=1 "
              "items=[\"9.6 kbit/s\",\"187.5 kbit/s\",\"1.5 Mbit/s\"] focus=1 readonly=0");
    // Quote and backslash get a backslash, the line feed becomes \n and another control character
    // two hex digits, which keeps a dumped text on one line.
    EXPECT_EQ(Driver::Quote("a\"b\\\n\x01"), "\"a\\\"b\\\\\\n\\x01\"");
}

// Progress bars as the detection page drives them: positions stay inside the range, a step past
// the end starts again from the lower bound, and each setter answers with the previous position.
TEST_F(ControlsTest, ProgressStaysInsideItsRange) {
    CProgressCtrl bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 10), &dlg, 1200));
    bar.SetRange(0, 10);
    bar.SetStep(4);
    struct Step {
        const char* what;
        std::function<int()> act;
        int returned;
        int pos;
    } const steps[] = {
        {"SetPos", [&] { return bar.SetPos(7); }, 0, 7},
        {"SetPos above", [&] { return bar.SetPos(15); }, 7, 10},
        {"SetPos below", [&] { return bar.SetPos(-3); }, 10, 0},
        {"OffsetPos", [&] { return bar.OffsetPos(6); }, 0, 6},
        {"StepIt", [&] { return bar.StepIt(); }, 6, 10},
        {"StepIt wraps", [&] { return bar.StepIt(); }, 10, 4},
        {"narrower range",
         [&] {
             bar.SetRange(5, 8);
             return bar.GetPos();
         },
         5, 5},
    };
    // The rows run in order on the same bar, so each starts where the last one stopped. From 6 a
    // step of 4 lands on 10, which is still inside; the next would reach 14 and ends at 4 instead.
    // The range 5 to 8 then lifts that 4 to 5.
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        EXPECT_EQ(s.act(), s.returned);
        EXPECT_EQ(bar.GetPos(), s.pos);
    }
    int lo = -1, hi = -1;
    bar.GetRange(lo, hi);
    EXPECT_EQ(lo, 5);
    EXPECT_EQ(hi, 8);
    bar.DestroyWindow();
}

// The animation takes its clip from the resource module; a clip id that does not exist opens
// nothing and then nothing plays.
TEST_F(ControlsTest, AnimationPlaysOnlyAnOpenClip) {
    struct Case {
        const char* what;
        DWORD style;
        UINT clip;
        BOOL opened;
        BOOL playingAfterOpen;
    } const cases[] = {
        {"clip", 0, IDR_CLIP, TRUE, FALSE},
        {"autoplay", ACS_AUTOPLAY, IDR_CLIP, TRUE, TRUE},
        {"missing clip", ACS_AUTOPLAY, IDD_MISSING, FALSE, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CAnimateCtrl anim;
        ASSERT_TRUE(anim.Create(WS_CHILD | WS_VISIBLE | c.style, CRect(0, 0, 40, 40), &dlg, 1201));
        EXPECT_EQ(anim.Open(c.clip), c.opened);
        EXPECT_EQ(anim.IsOpen(), c.opened);
        EXPECT_EQ(anim.GetClipId(), c.opened ? c.clip : 0u);
        EXPECT_EQ(anim.IsPlaying(), c.playingAfterOpen);
        // The two -1 values mean up to the last frame and repeat without end. Play also succeeds
        // on a clip that autoplay has already started.
        EXPECT_EQ(anim.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1)), c.opened);
        EXPECT_EQ(anim.IsPlaying(), c.opened);
        EXPECT_EQ(anim.Stop(), c.opened);
        EXPECT_FALSE(anim.IsPlaying());
        // The clip is started again so that Close meets a running one; after Stop alone, the check
        // that nothing plays would prove nothing about Close.
        anim.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1));
        // Close returns TRUE even in the row where no clip was opened.
        EXPECT_TRUE(anim.Close());
        EXPECT_FALSE(anim.IsOpen());
        EXPECT_FALSE(anim.IsPlaying());
        EXPECT_FALSE(anim.Play(0, 1, 1));
        anim.DestroyWindow();
    }
}
