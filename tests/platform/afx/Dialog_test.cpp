// Modal dialogs: template lookup, data exchange on OK, nested loops and their order of ending.
#include <gtest/gtest.h>

#include "TestResources.h"
#include "platform/afx/Driver.h"
#include "platform/afx/afxwin.h"

using afx::Driver;

namespace {
// Runs modal dialogs from inside their own loops: Script hands its steps to the host, which runs
// one each time a loop goes idle, so steps see a live dialog and the checks after DoModal see the
// ended one. CNumberDlg carries a number and a text through data exchange. COuterDlg starts a
// second loop from a button handler, and CCheckDlg exchanges data while it stays open. Each script
// must bring its dialog to an end, since a loop that idles with no action left returns -1.
class CNumberDlg : public CDialog {
public:
    explicit CNumberDlg(UINT id = IDD_SAMPLE, CWnd* parent = nullptr) : CDialog(id, parent) {}
    int m_nValue = 5;
    CString m_sText = "init";
    int inits = 0;
    void DoDataExchange(CDataExchange* pDX) override {
        // The same two calls serve both directions, with pDX choosing between loading the controls
        // and reading them back.
        DDX_Text(pDX, IDC_BUDDY, m_nValue);
        DDX_Text(pDX, IDC_EDIT, m_sText);
    }
    BOOL OnInitDialog() override {
        // Counted before the base call, so a zero proves that dialog initialisation was never
        // reached.
        ++inits;
        return CDialog::OnInitDialog();
    }
};

// Opens a second dialog from its push button; records the order in which the loops end.
class COuterDlg : public CDialog {
public:
    // The log is held by reference, so the caller's vector must outlive the dialog.
    explicit COuterDlg(std::vector<std::string>& log) : CDialog(IDD_SAMPLE), m_log(log) {}
    std::vector<std::string>& m_log;

protected:
    afx_msg void OnPush() {
        CNumberDlg inner(IDD_SAMPLE, this);
        // Blocks inside the click handler until the inner loop has ended, so the entry below
        // always follows whatever the inner dialog logged.
        INT_PTR r = inner.DoModal();
        m_log.push_back("inner " + std::to_string(r));
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(COuterDlg, CDialog)
ON_BN_CLICKED(IDC_PUSH, OnPush)
END_MESSAGE_MAP()
} // namespace

using DialogTest = HostTest;

TEST_F(DialogTest, MissingTemplateGivesNoWindow) {
    // Taken before the attempts, so a window left behind by a failed creation would show as a
    // higher count.
    std::size_t before = afx::WindowModel::Instance().Count();
    CNumberDlg dlg(IDD_MISSING);
    EXPECT_EQ(dlg.DoModal(), -1);
    EXPECT_FALSE(dlg.Create(IDD_MISSING));
    EXPECT_EQ(dlg.m_hWnd, nullptr);
    EXPECT_EQ(dlg.inits, 0);
    EXPECT_EQ(afx::WindowModel::Instance().Count(), before);
}

TEST_F(DialogTest, OkExchangesDataAndBadNumberKeepsTheDialog) {
    CNumberDlg dlg;
    // Queued before the run because the message box for the bad number appears inside DoModal.
    host.QueueAnswer(IDOK);
    // An empty string from the driver means the input was delivered, not that the dialog accepted
    // it: the first OK returns "" and the dialog still stays open.
    Script({[] { EXPECT_EQ(Driver::Type(IDC_BUDDY, "12x"), ""); },
            [] { EXPECT_EQ(Driver::Ok(), ""); }, // refused: the number does not parse
            [] {
                // The refused exchange puts the focus back on the field that failed.
                EXPECT_EQ(Driver::Dump(IDC_BUDDY).find("focus=1") != std::string::npos, true);
                // Blanks around the number are accepted, so " 42 " arrives as 42.
                Driver::Type(IDC_BUDDY, " 42 ");
                Driver::Type(IDC_EDIT, "neu");
            },
            [] { EXPECT_EQ(Driver::Ok(), ""); }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nValue, 42);
    EXPECT_STREQ(dlg.m_sText, "neu");
    ASSERT_EQ(host.MessageBoxes().size(), 1u);
    EXPECT_EQ(host.MessageBoxes()[0].text, "Enter an integer.");
    EXPECT_EQ(dlg.m_hWnd, nullptr); // the window is gone after the run
}

TEST_F(DialogTest, CancelCloseBoxAndIdleWithoutActionEndTheRun) {
    struct Case {
        const char* name;
        std::function<void()> act;
        INT_PTR result;
    } const cases[] = {
        {"cancel", [] { Driver::Cancel(); }, IDCANCEL},
        {"close box", [] { Driver::Close(); }, IDCANCEL},
        {"nothing", nullptr, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CNumberDlg dlg;
        // Each case replaces the idle handler of the one before. The null case removes it, so the
        // loop finds nothing to do and gives up with -1.
        if (c.act)
            Script({c.act});
        else
            host.SetIdleHandler(nullptr);
        EXPECT_EQ(dlg.DoModal(), c.result);
        EXPECT_EQ(dlg.m_nValue, 5); // Cancel exchanges nothing back
    }
    // One host serves all three cases, so a single error shows that cancel and the close box added
    // none.
    ASSERT_EQ(host.Errors().size(), 1u);
    EXPECT_EQ(host.Errors()[0], "idle without action");
}

TEST_F(DialogTest, NestedLoopsEndInnerFirstAndTheOwnerIsDisabledMeanwhile) {
    std::vector<std::string> log;
    COuterDlg outer(log);
    HWND outerWnd = nullptr;
    // The click does not return until the inner dialog is finished, so the next two steps run from
    // the inner loop while this one is still on the stack. Script advances its index before
    // calling a step, which is what lets the handler be entered again.
    Script({[&] {
                outerWnd = Driver::TopModal();
                Driver::Click(IDC_PUSH);
            },
            [&] {
                EXPECT_NE(Driver::TopModal(), outerWnd);
                EXPECT_FALSE(::IsWindowEnabled(outerWnd));
                EXPECT_EQ(host.ModalDepth(), 2);
                // Ending the outer dialog first does not end the inner loop.
                ::EndDialog(outerWnd, 77);
            },
            [&] {
                // One idle turn later both loops still exist; the outer one has only stored its
                // result 77.
                EXPECT_EQ(host.ModalDepth(), 2);
                log.push_back("ok inner");
                Driver::Ok();
            }});
    EXPECT_EQ(outer.DoModal(), 77);
    // IDOK is 1, hence "inner 1", logged once the inner loop has returned to OnPush.
    EXPECT_EQ(log, (std::vector<std::string>{"ok inner", "inner 1"}));
}

namespace {
// A dialog whose check box and value are bound by data exchange and whose default button the
// dialog moves to its push button once the box is ticked.
class CCheckDlg : public CDialog {
public:
    CCheckDlg() : CDialog(IDD_SAMPLE) {}
    int m_nCheck = BST_CHECKED;
    CString m_sText = "Wert";
    void DoDataExchange(CDataExchange* pDX) override {
        DDX_Check(pDX, IDC_CHECK, m_nCheck);
        DDX_Text(pDX, IDC_EDIT, m_sText);
    }

protected:
    afx_msg void OnCheck() {
        // The automatic check box has already toggled when the click arrives, so the member must
        // be read back before it decides: from checked, one click gives BST_UNCHECKED and the
        // default goes to IDC_PUSH.
        UpdateData(TRUE);
        SetDefID(m_nCheck == BST_CHECKED ? IDOK : IDC_PUSH);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCheckDlg, CDialog)
ON_BN_CLICKED(IDC_CHECK, OnCheck)
END_MESSAGE_MAP()

DWORD buttonType(CWnd* dlg, int id) {
    // Masks off the other style bits such as WS_CHILD and WS_TABSTOP, leaving only the button kind
    // to compare.
    return dlg->GetDlgItem(id)->GetStyle() & BS_TYPEMASK;
}
} // namespace

TEST_F(DialogTest, CheckAndTextExchangeBothWaysAndTheDefaultButtonMoves) {
    CCheckDlg dlg;
    Script({[&] {
                // OnInitDialog put the members into the controls.
                EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), 1u);
                CString t;
                dlg.GetDlgItemText(IDC_EDIT, t);
                EXPECT_STREQ(t, "Wert");
                // The id is in the low word of the result; the high word carries a flag.
                EXPECT_EQ(LOWORD(dlg.GetDefID()), IDOK);
                EXPECT_EQ(Driver::Click(IDC_CHECK), "");
                EXPECT_EQ(dlg.m_nCheck, BST_UNCHECKED);
                EXPECT_EQ(LOWORD(dlg.GetDefID()), IDC_PUSH);
                // Moving the default also swaps the button styles, so exactly one of the two is
                // drawn as default.
                EXPECT_EQ(buttonType(&dlg, IDC_PUSH), static_cast<DWORD>(BS_DEFPUSHBUTTON));
                EXPECT_EQ(buttonType(&dlg, IDOK), static_cast<DWORD>(BS_PUSHBUTTON));
                EXPECT_EQ(Driver::Type(IDC_EDIT, "neu"), "");
            },
            [&] {
                dlg.m_nCheck = BST_CHECKED;
                dlg.m_sText = "zurück";
                // Overwrites the "neu" typed in the previous step with the member values.
                dlg.UpdateData(FALSE);
                EXPECT_EQ(dlg.IsDlgButtonChecked(IDC_CHECK), 1u);
                CString t;
                dlg.GetDlgItemText(IDC_EDIT, t);
                EXPECT_STREQ(t, "zurück");
                EXPECT_EQ(Driver::Click(IDC_CHECK), "");
                // Typed after the click, whose handler had read "zurück" into the member, so only
                // the exchange on OK can bring "neu" back.
                EXPECT_EQ(Driver::Type(IDC_EDIT, "neu"), "");
                Driver::Ok();
            }});
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.m_nCheck, BST_UNCHECKED);
    EXPECT_STREQ(dlg.m_sText, "neu");
}
