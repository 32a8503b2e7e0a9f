// The PPI cable page of the main sheet: the local port and the modem of the cable.
#include "panel/k4epmpix/Pgeppilc.h"

#include "__src/k4string32x.h"
#include "panel/k4epmpix/BoardIds.h"
#include "panel/k4epmpix/Pgeppi.h"
#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/k4ParamEntryList.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

constexpr const char* kDeviceIdParam = "DeviceID";
constexpr const char* kComPortParam = "ComPort";
constexpr const char* kUseModemParam = "UseModem";
constexpr const char* kSupportModemParam = "SupportModem";
constexpr const char* kAliasAttribute = "Alias";
// The placeholder of a computer without a suitable port.
constexpr const char* kNoPortValue = "128";
// The device allows the modem only with exactly this text: the flag has always been written so.
constexpr const char* kSupportModemOn = "true";

} // namespace

BEGIN_MESSAGE_MAP(CPropPagePpiCable, CPropertyPage)
ON_BN_CLICKED(IDC_PPICABLE_MODEM, OnUseModem)
ON_CBN_SELCHANGE(IDC_PPICABLE_PORT, OnSelchangePort)
END_MESSAGE_MAP()

CPropPagePpiCable::CPropPagePpiCable() : CPropertyPage(IDD_PAGE_PPI_CABLE) {}

CPropPagePpiCable::~CPropPagePpiCable() = default;

void CPropPagePpiCable::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PPICABLE_MODEM_TEXT, m_stModemText);
    DDX_Control(pDX, IDC_PPICABLE_MODEM, m_chkModem);
    DDX_Control(pDX, IDC_PPICABLE_PORT, m_cbPort);
}

bool CPropPagePpiCable::IsReadOnly() const {
    return m_pSheet != nullptr && m_pSheet->m_bReadOnly;
}

// A board that cannot be read leaves m_sDeviceID unchanged. While it is empty, the alias lookup
// and the modem cable rule are skipped.
BOOL CPropPagePpiCable::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    const CString sDevice = m_pSheet != nullptr ? m_pSheet->m_sLogDevice : CString();
    bool bRead = false;
    const CString sBoard = k4param::ReadValue(sDevice, kDeviceIdParam, CString(), &bRead);
    if (bRead)
        m_sDeviceID = sBoard;

    m_cbPort.m_bReadOnly = IsReadOnly();
    m_cbPort.Read(sDevice, kComPortParam);
    m_chkModem.Read(sDevice, kUseModemParam);
    UpdateModemText();
    // Runs after both Read calls because it looks at the selected port and may clear the modem
    // check that was just read.
    UpdateModemEnable();

    if (m_cbPort.GetCount() == 0) {
        m_cbPort.Clear();
        CString sAlias;
        // The alias only names the board in the warning; if it cannot be read, the warning still
        // appears with an empty name.
        if (!m_sDeviceID.IsEmpty()) {
            char szAlias[k4param::kValueBufferLength] = {};
            unsigned long nLength = k4param::kValueBufferLength;
            if (KVCF_GetBoardAttribute(m_sDeviceID, kAliasAttribute, szAlias, &nLength) == 0) {
                szAlias[k4param::kValueBufferLength - 1] = '\0';
                sAlias = szAlias;
            }
        }
        // An entry is the value, the separator and the text shown, so SelectValue can find this
        // one by "128".
        m_cbPort.AddEntry(CString(kNoPortValue) + k4param::kEntrySeparator +
                          sLoadResString(IDS_NO_PORT_ENTRY));
        m_cbPort.SelectValue(kNoPortValue);
        K4TRACE(TRC_ANOMALY, "OnInitDialog: ", "Kein geeigneter Port für '%s'", sAlias.GetString());
        CString sText;
        sText.Format(sLoadResString(IDS_NO_LOCAL_PORT), sAlias.GetString());
        nMessageBox(this, sText, sLoadResString(IDS_WARNING), MB_OK | MB_ICONEXCLAMATION, IDS_NO_LOCAL_PORT);
    }
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Baugruppe '%s', %d Ports", m_sDeviceID.GetString(),
            m_cbPort.GetCount());
    return TRUE;
}

BOOL CPropPagePpiCable::OnSetActive() {
    if (k4param::ShowOthersChanges(this) > 0)
        UpdateModemEnable();
    return CPropertyPage::OnSetActive();
}

void CPropPagePpiCable::UpdateModemText() {
    K4TRACE(TRC_INFO, "UpdateModemText: ", "Modem %d, Text bleibt leer", m_chkModem.GetCheck());
    m_stModemText.SetWindowText("");
}

// Without a selected port the box stays enabled. USB always locks it, and on the *KVRB142 a serial
// port needs SupportModem as well. The == comparison is case-sensitive, unlike the other
// comparisons here: with "true" the box is enabled, with "True" it is locked.
void CPropPagePpiCable::UpdateModemEnable() {
    BOOL bEnable = TRUE;
    CString sPort;
    const int nIndex = m_cbPort.GetCurSel();
    if (nIndex >= 0) {
        sPort = k4param::ValueAt(m_cbPort.m_list, nIndex);
        if (sPort.CompareNoCase(k4port::kUsbPortValue) == 0) {
            bEnable = FALSE;
        } else if (!m_sDeviceID.IsEmpty() && m_sDeviceID.CompareNoCase(kBoardPpiCableModem) == 0) {
            bEnable = FALSE;
            bool bRead = false;
            if (m_pSheet != nullptr &&
                k4param::ReadValue(m_pSheet->m_sLogDevice, kSupportModemParam, CString(), &bRead) ==
                    kSupportModemOn &&
                bRead)
                bEnable = TRUE;
        }
    }
    // A locked box is also cleared, so that OnKillActive does not store a modem that port or board
    // rules out.
    m_chkModem.EnableWindow(bEnable);
    if (!bEnable)
        m_chkModem.SetCheck(BST_UNCHECKED);
    K4TRACE(TRC_INFO, "UpdateModemEnable: ", "Port '%s': Modem %s", sPort.GetString(),
            bEnable ? "möglich" : "gesperrt");
}

void CPropPagePpiCable::OnSelchangePort() {
    K4TRACE(TRC_START, "OnSelchangePort: ", ">> start: Auswahl %d", m_cbPort.GetCurSel());
    UpdateModemEnable();
    if (m_pSheet == nullptr) {
        K4TRACE(TRC_RETURN, "OnSelchangePort: ", "<< return: ohne Blatt");
        return;
    }
    m_pSheet->EnableDefaultButton();
    if (m_pSheet->m_pPagePPI != nullptr && !IsReadOnly()) {
        // The PPI page's rules depend on the port: it is stored now, before OK. USB keeps the
        // driver name as it was: only the remote adapter's USB has a driver name of its own.
        WritePort();
        m_pSheet->m_pPagePPI->m_pSheet = m_pSheet;
        m_pSheet->m_pPagePPI->MultiMasterNetworkPossible();
    }
    K4TRACE(TRC_RETURN, "OnSelchangePort: ", "<< return");
}

void CPropPagePpiCable::WritePort() {
    // 2027-01-03: the placeholder of a computer without ports is never stored ("128" is no port the
    // catalog allows); the configured port stays and shows again once the computer has it.
    CString sPort;
    if (k4param::SelectedChoice(m_cbPort, sPort) && sPort == kNoPortValue) {
        K4TRACE(TRC_INFO, "WritePort: ", "Platzhalter '%s' gewählt, Port bleibt", sPort.GetString());
        return;
    }
    m_cbPort.CParamComboBoxComPort::Write();
}

void CPropPagePpiCable::OnUseModem() {
    K4TRACE(TRC_INFO, "OnUseModem: ", "Modem %d", m_chkModem.GetCheck());
    UpdateModemText();
    // Shares the path of a port change, so a check on a port that allows no modem is removed again
    // at once.
    OnSelchangePort();
}

BOOL CPropPagePpiCable::OnKillActive() {
    K4TRACE(TRC_START, "OnKillActive: ", ">> start: Nur lesen %d", IsReadOnly());
    if (!IsReadOnly()) {
        WritePort();
        m_chkModem.Write();
    }
    const BOOL bResult = CPropertyPage::OnKillActive();
    K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: %d", bResult);
    return bResult;
}
