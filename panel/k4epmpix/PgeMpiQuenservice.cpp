// The local-connection page of a remote adapter: direct port or modem connection.
#include "panel/k4epmpix/PgeMpiQuenservice.h"

#include "__src/k4string32x.h"
#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

namespace {

// Chooses between a direct port and a modem for a remote adapter, both kept in the one parameter
// Device: "0" stands for the modem, another value for the direct connection. OnInitDialog derives
// the radio buttons from the stored value, the click handlers enable or disable the port list to
// match, and OnOK turns the choice back into a Device value. m_sBoundDevice keeps the value found
// at set-up, so that OnOK can tell a switch to the modem from a device that was on it already.
constexpr const char* kDeviceParam = "Device";
// Device "0": no local port, the adapter is reached over the modem.
constexpr const char* kNoLocalPort = "0";

} // namespace

BEGIN_MESSAGE_MAP(CPropPageMpiQuenservice, CPropertyPage)
ON_BN_CLICKED(IDC_QUENSERVICE_DIRECT, OnDirectConnection)
ON_BN_CLICKED(IDC_QUENSERVICE_MODEM, OnModemConnection)
ON_CBN_SELCHANGE(IDC_QUENSERVICE_PORT, OnSelchangePort)
END_MESSAGE_MAP()

CPropPageMpiQuenservice::CPropPageMpiQuenservice() : CPropertyPage(IDD_PAGE_MPI_QUENSERVICE) {}

CPropPageMpiQuenservice::~CPropPageMpiQuenservice() = default;

void CPropPageMpiQuenservice::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_QUENSERVICE_RATE, m_cbBaudrate);
    DDX_Control(pDX, IDC_QUENSERVICE_PORT, m_cbPort);
}

bool CPropPageMpiQuenservice::IsReadOnly() const {
    return m_pSheet != nullptr && m_pSheet->m_bReadOnly;
}

void CPropPageMpiQuenservice::EnableDefault() {
    if (m_pSheet != nullptr)
        m_pSheet->EnableDefaultButton();
}

BOOL CPropPageMpiQuenservice::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    // Either pointer may be null if the template lacks the button, so each use tests it.
    m_pBtnDirect = GetDlgItem(IDC_QUENSERVICE_DIRECT);
    m_pBtnModem = GetDlgItem(IDC_QUENSERVICE_MODEM);
    m_cbBaudrate.ShowWindow(SW_HIDE);
    if (CWnd* pLabel = GetDlgItem(IDC_QUENSERVICE_RATE_LABEL))
        pLabel->ShowWindow(SW_HIDE);

    const CString sDevice = m_pSheet != nullptr ? m_pSheet->m_sLogDevice : CString();
    const CString sPort = k4param::ReadValue(sDevice, kDeviceParam);
    // Kept unchanged until OnOK, even when the user switches between the buttons in the meantime.
    m_sBoundDevice = sPort;

    // Bound while hidden, so that the filling does not show; the user sees the port he chooses
    // for the direct connection.
    m_cbPort.ShowWindow(SW_HIDE);
    // Set ahead of Read so that the binding already runs with the flag in place.
    m_cbPort.m_bReadOnly = IsReadOnly();
    m_cbPort.Read(sDevice, kDeviceParam);
    m_cbPort.ShowWindow(SW_SHOW);

    // Everything but "0" counts as direct, also an empty value.
    if (sPort != kNoLocalPort) {
        CheckDlgButton(IDC_QUENSERVICE_DIRECT, BST_CHECKED);
        CheckDlgButton(IDC_QUENSERVICE_MODEM, BST_UNCHECKED);
        // The buttons must be checked before this call, because the handler acts only when its own
        // button is checked.
        OnDirectConnection();
        if (m_pBtnModem != nullptr)
            m_pBtnModem->ModifyStyle(0, WS_TABSTOP);
    } else {
        CheckDlgButton(IDC_QUENSERVICE_MODEM, BST_CHECKED);
        CheckDlgButton(IDC_QUENSERVICE_DIRECT, BST_UNCHECKED);
        // Disables the port list: with a stored "0" the page opens with the list visible but
        // greyed.
        OnModemConnection();
        if (m_pBtnDirect != nullptr)
            m_pBtnDirect->ModifyStyle(0, WS_TABSTOP);
    }
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Device '%s', %s", sPort.GetString(),
            sPort != kNoLocalPort ? "direkt" : "Modem");
    return TRUE;
}

void CPropPageMpiQuenservice::OnDirectConnection() {
    K4TRACE(TRC_START, "OnDirectConnection: ", ">> start");
    EnableDefault();
    if (IsDlgButtonChecked(IDC_QUENSERVICE_DIRECT) == BST_CHECKED) {
        m_cbPort.EnableWindow(TRUE);
        m_cbPort.SetFocus();
        // An unchecked radio button can lose its tab stop; adding it again keeps the modem choice
        // reachable with the Tab key.
        if (m_pBtnModem != nullptr)
            m_pBtnModem->ModifyStyle(0, WS_TABSTOP);
    }
    K4TRACE(TRC_RETURN, "OnDirectConnection: ", "<< return");
}

void CPropPageMpiQuenservice::OnModemConnection() {
    K4TRACE(TRC_START, "OnModemConnection: ", ">> start");
    EnableDefault();
    // The click enables Default in either case, but the port list is disabled only if both buttons
    // exist and the modem is really the checked one.
    if (m_pBtnDirect != nullptr && m_pBtnModem != nullptr &&
        IsDlgButtonChecked(IDC_QUENSERVICE_MODEM) == BST_CHECKED) {
        m_cbPort.EnableWindow(FALSE);
        m_pBtnDirect->ModifyStyle(0, WS_TABSTOP);
    }
    K4TRACE(TRC_RETURN, "OnModemConnection: ", "<< return");
}

void CPropPageMpiQuenservice::OnSelchangePort() {
    K4TRACE(TRC_INFO, "OnSelchangePort: ", "Auswahl %d", m_cbPort.GetCurSel());
    EnableDefault();
}

void CPropPageMpiQuenservice::OnOK() {
    K4TRACE(TRC_START, "OnOK: ", ">> start: direkt %u", IsDlgButtonChecked(IDC_QUENSERVICE_DIRECT));
    // A sheet that only shows has no OK; should one come all the same, it must not write either.
    if (IsReadOnly()) {
        K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Nur lesen");
        CPropertyPage::OnOK();
        return;
    }
    // The port list is written only for the direct connection. For the modem the list may still
    // show a port, so its selection is ignored and "0" is written instead, and only if Device was
    // something else at set-up: a stored "0" causes no write, a stored port is replaced by "0".
    if (IsDlgButtonChecked(IDC_QUENSERVICE_DIRECT) == BST_CHECKED) {
        m_cbPort.Write();
    } else if (m_pSheet != nullptr && m_sBoundDevice != kNoLocalPort) {
        // The modem connection was chosen on the page; a modem device keeps its value untouched.
        k4param::WriteChanged(this, m_pSheet->m_sLogDevice, kDeviceParam, m_sBoundDevice, kNoLocalPort,
                              kDeviceParam);
    }
    CPropertyPage::OnOK();
    K4TRACE(TRC_RETURN, "OnOK: ", "<< return");
}

void CPropPageMpiQuenservice::ShowAdapterRateHint() {
    if (m_pSheet == nullptr)
        return;
    // Reads the stored Device, not the selection in the list, so a port chosen but not yet written
    // has no influence on the hint.
    const CString sPort = k4param::ReadValue(m_pSheet->m_sLogDevice, kDeviceParam);
    K4TRACE(TRC_START, "ShowAdapterRateHint: ", ">> start: Device '%s'", sPort.GetString());
    if (sPort.CompareNoCase(k4port::kUsbPortValue) == 0) {
        K4TRACE(TRC_RETURN, "ShowAdapterRateHint: ", "<< return: USB, kein Hinweis");
        return;
    }
    CString sText;
    sText.Format(sLoadResString(IDS_ADAPTER_RATE_HINT), "");
    nMessageBox(this, sText, sLoadResString(IDS_WARNING), MB_ICONINFORMATION, IDS_ADAPTER_RATE_HINT);
    K4TRACE(TRC_RETURN, "ShowAdapterRateHint: ", "<< return: Hinweis gezeigt");
}
