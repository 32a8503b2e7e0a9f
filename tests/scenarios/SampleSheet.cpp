// The runner's sample sheet.
#include "tests/scenarios/SampleSheet.h"

#include <string>

BEGIN_MESSAGE_MAP(CSampleFirstPage, CPropertyPage)
ON_WM_TIMER()
END_MESSAGE_MAP()

BOOL CSampleFirstPage::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    // Needs the page's window, so it cannot move to the constructor. The period is 1000 ms.
    SetTimer(kSampleTimer, 1000);
    return TRUE;
}

void CSampleFirstPage::OnTimer(UINT_PTR nIDEvent) {
    if (nIDEvent == kSampleTimer)
        SetDlgItemText(IDC_SAMPLE_TICKS, std::to_string(++m_nTicks).c_str());
}

// Returning FALSE keeps this page active; the base class is asked only once a name is there.
BOOL CSampleSecondPage::OnKillActive() {
    CString name;
    GetDlgItemText(IDC_SAMPLE_NAME, name);
    if (name.IsEmpty()) {
        MessageBox("Enter a name.", "Sample Sheet", MB_OK | MB_ICONEXCLAMATION);
        return FALSE;
    }
    return CPropertyPage::OnKillActive();
}

// The sheet keeps pointers to the pages, which live as long as it does as members. Order of adding
// is page order.
CSampleSheet::CSampleSheet() : CPropertySheet("Sample Sheet") {
    AddPage(&m_first);
    AddPage(&m_second);
}

// 0x20000 comes off before the number enters the topic name: 0x2006E gives page110.htm.
void CSampleSheet::WinHelp(DWORD dwData, UINT nCmd) {
    // The help file lives in some folder of the machine; the transcript names only the file.
    std::string address = "/opt/sample/help/sample.chm::/page" + std::to_string(dwData - 0x20000) + ".htm";
    HtmlHelpA(m_hWnd, address.c_str(), HH_DISPLAY_TOPIC, 0);
}
