// The runner's sample dialog.
#include "tests/scenarios/SampleDlg.h"

#include "platform/afx/AfxRes.h"
#include "platform/afx/CDataExchange.h"

// The two push handlers are routed here. OK needs no entry: OnOK is virtual, and the base class
// calls the override.
BEGIN_MESSAGE_MAP(CSampleDlg, CDialog)
ON_BN_CLICKED(IDC_SAMPLE_ENABLE, OnEnable)
ON_BN_CLICKED(IDC_SAMPLE_ASK, OnAsk)
END_MESSAGE_MAP()

namespace {
// A missing id becomes an empty text, because building a std::string from a null pointer is
// undefined.
std::string Text(UINT id) {
    const char* text = K4FindStringResource(nullptr, id);
    return text != nullptr ? text : "";
}
} // namespace

CSampleDlg::CSampleDlg(std::function<void(const std::string&, const std::string&)> commit)
    : CDialog(IDD_SAMPLE), m_commit(std::move(commit)) {}

// Only ties the members to their windows; no values are moved, so OnOK reads the controls itself.
void CSampleDlg::DoDataExchange(CDataExchange* pDX) {
    DDX_Control(pDX, IDC_SAMPLE_ENABLE, m_enable);
    DDX_Control(pDX, IDC_SAMPLE_VALUE, m_value);
    DDX_Control(pDX, IDC_SAMPLE_MODE, m_mode);
}

BOOL CSampleDlg::OnInitDialog() {
    // Goes first because it runs DoDataExchange; before that m_value and m_mode have no window.
    CDialog::OnInitDialog();
    m_value.SetWindowText("42");
    for (const char* mode : {"Alpha", "Beta", "Gamma"})
        m_mode.AddString(mode);
    // With an item selected from the start, GetCurSel gives OnAsk and OnOK a valid index.
    m_mode.SetCurSel(0);
    return TRUE;
}

void CSampleDlg::OnEnable() {
    m_value.EnableWindow(m_enable.GetCheck() == BST_CHECKED);
}

void CSampleDlg::OnAsk() {
    CString mode;
    m_mode.GetLBText(m_mode.GetCurSel(), mode);
    CString question;
    question.Format(Text(IDS_SAMPLE_ASK).c_str(), mode.GetString());
    if (MessageBox(question, Text(IDS_SAMPLE_CAPTION).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES)
        m_value.SetWindowText(mode);
}

void CSampleDlg::OnOK() {
    CString value, mode;
    m_value.GetWindowText(value);
    m_mode.GetLBText(m_mode.GetCurSel(), mode);
    // Values are committed before the base class ends the dialog, and in this order.
    m_commit("value", value.GetString());
    m_commit("mode", mode.GetString());
    CDialog::OnOK();
}
