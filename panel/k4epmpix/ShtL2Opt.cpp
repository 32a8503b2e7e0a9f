// The bus parameter sheet: its one page, the button row for editing or viewing, and the result.
#include "panel/k4epmpix/ShtL2Opt.h"

#include <string>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/PgeL2Opt.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

// Shows one page of bus parameters either for editing or for viewing only. The constructor reads
// the board data and creates the page, and OnInitDialog asks IsEditable which mode applies and
// rearranges the buttons to match. DoModalEx runs the sheet and reports a change only if it was
// confirmed with OK.
constexpr int kButtonLeft = 6; // left edge of the first button of the row

// The user-defined profile may be stored as the number or as the word, in upper or lower case.
bool IsUserDefinedProfile(const CString& sProfile) {
    return sProfile.CompareNoCase("3") == 0 || sProfile.CompareNoCase("User") == 0;
}

// MoveWindow takes a child's position in client coordinates of its parent, while GetWindowRect
// gives screen coordinates. pButton must not be null.
CRect ClientRectOf(const CWnd& sheet, CWnd* pButton) {
    CRect rc;
    pButton->GetWindowRect(&rc);
    sheet.ScreenToClient(&rc);
    return rc;
}

} // namespace

CPropSheetL2Options::CPropSheetL2Options(LPCSTR lpszLogDevice, LPCSTR lpszCaption, CWnd* pParentWnd,
                                         UINT iSelectPage)
    : CPropertySheet(lpszCaption, pParentWnd, iSelectPage) {
    K4TRACE(TRC_START, "CPropSheetL2Options: ", ">> start: Gerät '%s'", lpszLogDevice ? lpszLogDevice : "");
    m_sLogDevice = lpszLogDevice;
    bool bRead = false;
    CString sValue = k4param::ReadValue(m_sLogDevice, "DeviceID", CString(), &bRead);
    if (bRead)
        m_sDeviceID = sValue;
    sValue = k4param::ReadValue(m_sLogDevice, "CP_TYPE", CString(), &bRead);
    if (bRead)
        m_sCpType = sValue;
    // The sheet owns the page: AddPage only registers it, and the destructor deletes it.
    m_pPage = new CPropPageL2Options;
    AddPage(m_pPage);
    m_bModified = FALSE;
    K4TRACE(TRC_RETURN, "CPropSheetL2Options: ", "<< return: CP_TYPE '%s' DeviceID '%s'",
            m_sCpType.GetString(), m_sDeviceID.GetString());
}

CPropSheetL2Options::~CPropSheetL2Options() {
    delete m_pPage;
}

// One hindrance is enough to make the sheet view-only. Example: busparam "user" without the two
// flags can be edited, busparam "2" cannot.
BOOL CPropSheetL2Options::IsEditable(const CString& sLogDevice) {
    const CString sOpenConnection = k4param::ReadNdi(sLogDevice, "OpenConnection");
    const CString sConfiguredByXdb = k4param::ReadNdi(sLogDevice, "ConfiguredByXdb");
    const CString sProfile = k4param::ReadValue(sLogDevice, "busparam");
    return sOpenConnection.CompareNoCase("true") != 0 && sConfiguredByXdb.CompareNoCase("true") != 0 &&
           IsUserDefinedProfile(sProfile);
}

INT_PTR CPropSheetL2Options::DoModalEx(BOOL* pbModified) {
    K4TRACE(TRC_START, "DoModalEx: ", ">> start: Gerät '%s'", m_sLogDevice.GetString());
    const INT_PTR nResult = DoModal();
    // A change followed by Cancel is reported as FALSE. The caller may pass null if it needs only
    // the result.
    if (pbModified != nullptr)
        *pbModified = (m_bModified && nResult == IDOK) ? TRUE : FALSE;
    K4TRACE(TRC_RETURN, "DoModalEx: ", "<< return: Ergebnis %d, geändert %d", static_cast<int>(nResult),
            m_bModified);
    return nResult;
}

BOOL CPropSheetL2Options::OnInitDialog() {
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Gerät '%s'", m_sLogDevice.GetString());
    const BOOL bResult = CPropertySheet::OnInitDialog();
    const BOOL bEditable = IsEditable(m_sLogDevice);

    CWnd* pOk = GetDlgItem(IDC_SHEET_OK);
    CWnd* pCancel = GetDlgItem(IDC_SHEET_CANCEL);
    CWnd* pDefault = GetDlgItem(IDC_SHEET_DEFAULT);
    CWnd* pHelp = GetDlgItem(IDC_SHEET_HELP);
    // If one button is missing, the whole row stays as it was, in either mode.
    if (pOk == nullptr || pCancel == nullptr || pDefault == nullptr || pHelp == nullptr) {
        K4TRACE(TRC_ANOMALY, "OnInitDialog: ", "<< return: Schaltflächen fehlen");
        return bResult;
    }

    const CRect rcDefault = ClientRectOf(*this, pDefault);
    pDefault->ShowWindow(SW_HIDE);
    CRect rcOk = ClientRectOf(*this, pOk);
    // Shifts the button without resizing it: with a left edge at 200 the offset is -194 and the
    // new edge is 6.
    rcOk.OffsetRect(kButtonLeft - rcOk.left, 0);
    pOk->MoveWindow(&rcOk);

    if (bEditable) {
        pCancel->MoveWindow(&rcDefault);
        K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Bearbeiten");
        return bResult;
    }

    pOk->ShowWindow(SW_HIDE);
    // rcOk already holds the shifted position, so the closing button starts the row in place of
    // the hidden OK. It remains the Cancel button under another label.
    pCancel->MoveWindow(&rcOk);
    pCancel->SetWindowText(sLoadResString(IDS_CLOSE));
    pHelp->SetWindowText(sLoadResString(IDS_HELP));
    // The style only draws the default frame, while DM_SETDEFID decides which button Enter
    // presses; both must move away from the hidden OK.
    pOk->ModifyStyle(BS_DEFPUSHBUTTON, 0);
    pCancel->ModifyStyle(0, BS_DEFPUSHBUTTON);
    SendMessage(DM_SETDEFID, IDC_SHEET_CANCEL);
    pCancel->SetFocus();
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Nur anzeigen");
    return bResult;
}
