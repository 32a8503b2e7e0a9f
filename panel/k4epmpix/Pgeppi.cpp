// The PPI page of the main sheet: station and network parameters of a PPI access point.
#include "panel/k4epmpix/Pgeppi.h"

#include <string>
#include <vector>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/BoardIds.h"
#include "panel/k4epmpix/Pgeppilc.h"
#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/k4CmbBoxComUsbPort.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

// Edits a PPI access point and works out which of its two PPI options are allowed and which driver
// follows from them. MultiMasterNetworkPossible is the centre: it reads board, port, modem and
// connection state from the store, then sets and locks the two check boxes. SetL4Drv derives the
// driver from the boxes into m_sL4Driver, and StoreL4Drv writes it later, when the page is left or
// on OK. The order is therefore rules, boxes, driver, store. Address, timeout and highest address
// are written only on OK, the rate also on selection.
constexpr const char* kAddressParam = "ts_adr";
constexpr const char* kForceDptParam = "L4_FORCE_DPT";
constexpr const char* kMultiMasterParam = "MultiMasterNetwork";
constexpr const char* kTimeoutParam = "L4_TIMEOUT";
constexpr const char* kBaudrateParam = "baudrate";
constexpr const char* kHighestAddressParam = "highest_adr";
constexpr const char* kUseModemParam = "UseModem";
constexpr const char* kDeviceIdParam = "DeviceID";
constexpr const char* kDeviceParam = "Device";
constexpr const char* kComPortParam = "ComPort";
constexpr const char* kL4DriverParam = "L4DRIVER";
constexpr const char* kOpenConnectionEntry = "OpenConnection";
constexpr const char* kPpiDriverAttribute = "L4_PPI_DRIVER";
constexpr const char* kDptDriverAttribute = "L4_PPI_DPT_DRIVER";

// With no address list selection the address may go as far as the field allows.
constexpr const char* kNoHighestAddress = "64000";

constexpr int kPortTypeSerial = 0;
constexpr UINT_PTR kTimerShowCablePage = 5;
constexpr UINT kShowCablePageDelay = 100; // ms

// Armed when the module is loaded: the warning that the serial connection is unclear is shown
// once, by whichever page instance meets it first.
bool g_bLocalPortWarning = true;

// bRead separates an attribute that is present but empty from one that could not be read; the
// returned string is empty in both cases.
CString BoardAttribute(const CString& sBoard, const char* pszAttribute, bool& bRead) {
    char szBuffer[k4param::kValueBufferLength] = {};
    unsigned long nLength = k4param::kValueBufferLength;
    bRead = KVCF_GetBoardAttribute(sBoard, pszAttribute, szBuffer, &nLength) == 0;
    // Ends the text even if the call filled the buffer to its last byte.
    szBuffer[k4param::kValueBufferLength - 1] = '\0';
    return bRead ? CString(szBuffer) : CString();
}

// Counts the entries of the serial port list. A failed query drops whatever was filled in and
// gives 0, so callers treat it like a computer with no free port.
int FreePorts() {
    std::vector<std::string> list;
    if (GetPortList(list, kPortTypeSerial) != 0)
        list.clear();
    return static_cast<int>(list.size());
}

} // namespace

BEGIN_MESSAGE_MAP(CPropPagePPI, CPropertyPage)
ON_BN_CLICKED(IDC_PPI_ADVANCED, OnCheckAdvancedPpi)
ON_BN_CLICKED(IDC_PPI_MULTI_MASTER, OnCheckMultiMasterNet)
ON_CBN_SELCHANGE(IDC_PPI_BAUDRATE, OnSelchangeBaudrate)
ON_CBN_SELCHANGE(IDC_PPI_HIGHEST_ADDRESS, OnSelchangeHighestAddress)
ON_CBN_SELCHANGE(IDC_PPI_TIMEOUT, OnSelchangeTimeout)
ON_EN_CHANGE(IDC_PPI_ADDRESS, OnChangeAddress)
ON_WM_TIMER()
END_MESSAGE_MAP()

CPropPagePPI::CPropPagePPI() : CPropertyPage(IDD_PAGE_PPI) {}

CPropPagePPI::~CPropPagePPI() = default;

void CPropPagePPI::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_PPI_ADVANCED, m_chkAdvancedPpi);
    DDX_Control(pDX, IDC_PPI_ADDRESS_LABEL, m_stAddressLabel);
    DDX_Control(pDX, IDC_PPI_ADDRESS_SPIN, m_spinAddress);
    DDX_Control(pDX, IDC_PPI_ADDRESS, m_edAddress);
    DDX_Control(pDX, IDC_PPI_TIMEOUT, m_cbTimeout);
    DDX_Control(pDX, IDC_PPI_HIGHEST_ADDRESS, m_cbHighestAddress);
    DDX_Control(pDX, IDC_PPI_BAUDRATE, m_cbBaudrate);
    DDX_Control(pDX, IDC_PPI_MULTI_MASTER, m_chkMultiMaster);
}

bool CPropPagePPI::IsReadOnly() const {
    return m_pSheet != nullptr && m_pSheet->m_bReadOnly;
}

void CPropPagePPI::EnableOption(CButton& box, BOOL bEnable) {
    // A read-only sheet disabled every input once; the rules run again on each activation and must
    // not make an option changeable there.
    box.EnableWindow(bEnable && !IsReadOnly() ? TRUE : FALSE);
}

BOOL CPropPagePPI::OnInitDialog() {
    // Attaches the control members through DoDataExchange; nothing can be read into them before
    // that.
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    const CString sDevice = m_pSheet != nullptr ? m_pSheet->m_sLogDevice : CString();
    // Empty means no driver chosen yet; IsAdvancedPpiActive then falls back to the stored one.
    m_sL4Driver.Empty();
    m_edAddress.m_bReadOnly = IsReadOnly() ? TRUE : FALSE;
    m_edAddress.Read(sDevice, kAddressParam, &m_spinAddress, &m_stAddressLabel);
    m_chkAdvancedPpi.Read(sDevice, kForceDptParam);
    m_chkMultiMaster.Read(sDevice, kMultiMasterParam);
    m_cbTimeout.Read(sDevice, kTimeoutParam);
    m_cbBaudrate.Read(sDevice, kBaudrateParam);
    m_cbHighestAddress.Read(sDevice, kHighestAddressParam);
    // The option rules run when the page becomes active.
    OnSelchangeHighestAddress();
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Gerät '%s'", sDevice.GetString());
    return TRUE;
}

BOOL CPropPagePPI::OnSetActive() {
    K4TRACE(TRC_START, "OnSetActive: ", ">> start");
    // Untouched fields show what another program stored meanwhile; the rules then apply to it.
    if (k4param::ShowOthersChanges(this) > 0)
        OnSelchangeHighestAddress();
    // Runs on each activation, whether or not a field was refreshed, because board and port may
    // have changed on another page.
    MultiMasterNetworkPossible();
    const BOOL bResult = CPropertyPage::OnSetActive();
    K4TRACE(TRC_RETURN, "OnSetActive: ", "<< return: %d", bResult);
    return bResult;
}

void CPropPagePPI::WarnLocalPortUnclear() {
    if (!g_bLocalPortWarning)
        return;
    K4TRACE(TRC_ANOMALY, "MultiMasterNetworkPossible: ", "Serielle Schnittstelle unklar, kein Port frei");
    nMessageBox(this, sLoadResString(IDS_LOCAL_PORT_UNCLEAR), sLoadResString(IDS_WARNING),
                MB_OK | MB_ICONEXCLAMATION, IDS_LOCAL_PORT_UNCLEAR);
    // The page change is left to OnTimer, since this may be running inside the activation of the
    // page itself.
    SetTimer(kTimerShowCablePage, kShowCablePageDelay);
    g_bLocalPortWarning = false;
}

// Applies the option rules in layers: first the board, then modem use, then the active driver, and
// last whether the board has the PPI drivers at all. Later layers override the boxes set by
// earlier ones, so their order matters.
void CPropPagePPI::MultiMasterNetworkPossible() {
    if (m_pSheet == nullptr)
        return;
    // The cable page runs the rules after a port change; before this page was first shown its
    // controls do not exist, and the rules run anyway when it becomes active.
    if (GetSafeHwnd() == nullptr) {
        K4TRACE(TRC_INFO, "MultiMasterNetworkPossible: ", "Seite noch nicht angelegt");
        return;
    }
    const CString& sDevice = m_pSheet->m_sLogDevice;
    std::string sOpen;
    // A failed query counts as no open connection.
    const bool bOpenConnection = KVCF_LogDeviceGetNdi(sDevice, kOpenConnectionEntry, sOpen) == 0 &&
                                 CString(sOpen).CompareNoCase(k4param::kTrue) == 0;
    bool bModemRead = false;
    const bool bModem =
        k4param::ReadValue(sDevice, kUseModemParam, CString(), &bModemRead).CompareNoCase(k4param::kTrue) ==
            0 &&
        bModemRead;
    const CString sBoard = k4param::ReadValue(sDevice, kDeviceIdParam);
    // The PC adapter is the one board here whose multi-master option can be left to the user; for
    // the others the rules fix it.
    const bool bPcAdapter = sBoard.CompareNoCase(kBoardPcAdapter) == 0;
    const int nFreePorts = FreePorts();
    K4TRACE(TRC_START, "MultiMasterNetworkPossible: ",
            ">> start: Baugruppe '%s' Modem %d offene Verbindung %d freie Ports %d", sBoard.GetString(),
            bModem, bOpenConnection, nFreePorts);

    // This cable supports neither option. The early return keeps the rules below from checking
    // multi-master again, as they do for boards other than the PC adapter.
    if (sBoard.CompareNoCase(kBoardPpiCableModem) == 0) {
        m_chkMultiMaster.SetCheck(BST_UNCHECKED);
        EnableOption(m_chkMultiMaster, FALSE);
        m_chkAdvancedPpi.SetCheck(BST_UNCHECKED);
        EnableOption(m_chkAdvancedPpi, FALSE);
        K4TRACE(TRC_RETURN, "MultiMasterNetworkPossible: ", "<< return: Kabel ohne Multi-Master");
        return;
    }

    // When bAlt is true, advanced PPI is forced on. The card has it at once, the multi-master
    // cable only if its Device is the USB port; on a serial port advanced PPI stays the user's
    // choice.
    bool bAlt = sBoard.CompareNoCase(kBoardPpiCard) == 0;
    if (sBoard.CompareNoCase(kBoardMultiMasterCable) == 0) {
        bAlt = k4param::ReadValue(sDevice, kDeviceParam).CompareNoCase(k4port::kUsbPortValue) == 0;
        // With USB no serial port is needed, so a lack of free ports matters only on the serial
        // path.
        if (!bAlt && nFreePorts == 0)
            WarnLocalPortUnclear();
    }

    // A PC adapter in use by a modem or an open connection gives FALSE, and so does every other
    // board, which locks the multi-master box.
    const BOOL bChangeable = !bModem && !bOpenConnection && bPcAdapter;
    EnableOption(m_chkMultiMaster, bChangeable);
    if (bPcAdapter) {
        EnableOption(m_chkAdvancedPpi, bChangeable);
        bool bPortRead = false;
        const CString sPort = k4param::ReadValue(sDevice, kComPortParam, CString(), &bPortRead);
        // An unreadable ComPort is treated as serial: with no free port it leads to the warning,
        // just like a stored serial port.
        if ((!bPortRead || sPort.CompareNoCase(k4port::kUsbPortValue) != 0) && nFreePorts == 0)
            WarnLocalPortUnclear();
    } else {
        // The box was disabled above for these boards, so this check is fixed. Example: the
        // multi-master cable on USB ends up with both boxes checked and locked, on a serial port
        // with multi-master locked on and advanced PPI open.
        m_chkMultiMaster.SetCheck(BST_CHECKED);
        if (bAlt) {
            m_chkAdvancedPpi.SetCheck(BST_CHECKED);
            EnableOption(m_chkAdvancedPpi, FALSE);
        } else {
            EnableOption(m_chkAdvancedPpi, TRUE);
        }
    }

    // Looks at the driver, not at the check boxes, so the result does not depend on what was set
    // above.
    const int bActive = IsAdvancedPpiActive();
    if (bModem) {
        m_chkMultiMaster.SetCheck(BST_UNCHECKED);
        m_chkAdvancedPpi.SetCheck(BST_UNCHECKED);
        // With both boxes off no driver is selected, so for a board with both driver attributes
        // m_sL4Driver becomes empty and StoreL4Drv leaves the stored driver alone.
        SetL4Drv();
        K4TRACE(TRC_RETURN, "MultiMasterNetworkPossible: ", "<< return: Modem, beide Optionen aus");
        return;
    }
    // Advanced PPI includes multi-master, so the second box is checked and locked with it, the
    // same pairing that OnCheckAdvancedPpi makes.
    if (bPcAdapter && bActive) {
        m_chkAdvancedPpi.SetCheck(BST_CHECKED);
        m_chkMultiMaster.SetCheck(BST_CHECKED);
        EnableOption(m_chkMultiMaster, FALSE);
    } else if (!bPcAdapter && !bAlt) {
        EnableOption(m_chkAdvancedPpi, TRUE);
    }

    CString sPpiDriver, sDptDriver;
    if (GetPpiDrivers(sPpiDriver, sDptDriver)) {
        // Called after the last change to the boxes, since the driver is derived from them.
        SetL4Drv();
    } else {
        // Without both driver attributes there is no driver to switch to, so advanced PPI is not
        // offered; the multi-master box keeps its state.
        m_chkAdvancedPpi.SetCheck(BST_UNCHECKED);
        EnableOption(m_chkAdvancedPpi, FALSE);
    }
    K4TRACE(TRC_RETURN, "MultiMasterNetworkPossible: ", "<< return: MM %d/%d AP %d/%d",
            m_chkMultiMaster.GetCheck(), m_chkMultiMaster.IsWindowEnabled(), m_chkAdvancedPpi.GetCheck(),
            m_chkAdvancedPpi.IsWindowEnabled());
}

// Returns 1 only if both attributes could be read. After a 0 the first string may already be
// filled, so callers must go by the result and not by the strings.
int CPropPagePPI::GetPpiDrivers(CString& sPpiDriver, CString& sDptDriver) {
    sPpiDriver.Empty();
    sDptDriver.Empty();
    if (m_pSheet == nullptr)
        return 0;
    bool bRead = false;
    const CString sBoard = k4param::ReadValue(m_pSheet->m_sLogDevice, kDeviceIdParam, CString(), &bRead);
    if (!bRead) {
        K4TRACE(TRC_ANOMALY, "GetPpiDrivers: ", "DeviceID nicht lesbar");
        return 0;
    }
    sPpiDriver = BoardAttribute(sBoard, kPpiDriverAttribute, bRead);
    if (!bRead) {
        K4TRACE(TRC_INFO, "GetPpiDrivers: ", "'%s' ohne %s", sBoard.GetString(), kPpiDriverAttribute);
        return 0;
    }
    sDptDriver = BoardAttribute(sBoard, kDptDriverAttribute, bRead);
    if (!bRead) {
        K4TRACE(TRC_INFO, "GetPpiDrivers: ", "'%s' ohne %s", sBoard.GetString(), kDptDriverAttribute);
        return 0;
    }
    return 1;
}

// Returns 1 if the driver in effect is the board's DPT driver. A stored "false" for forcing it
// decides at once; a missing or different value leaves the decision to the driver comparison. Each
// value that cannot be read gives 0.
int CPropPagePPI::IsAdvancedPpiActive() {
    if (m_pSheet == nullptr)
        return 0;
    const CString& sDevice = m_pSheet->m_sLogDevice;
    bool bRead = false;
    const CString sForce = k4param::ReadValue(sDevice, kForceDptParam, CString(), &bRead);
    if (bRead && sForce.CompareNoCase(k4param::kFalse) == 0)
        return 0;
    const CString sBoard = k4param::ReadValue(sDevice, kDeviceIdParam, CString(), &bRead);
    if (!bRead)
        return 0;
    const CString sDptDriver = BoardAttribute(sBoard, kDptDriverAttribute, bRead);
    if (!bRead)
        return 0;
    // A driver chosen on the page but not yet stored takes precedence. Example: the stored driver
    // is the plain PPI one, the user checks advanced PPI, and the result is 1 before anything is
    // written.
    CString sDriver = m_sL4Driver;
    if (sDriver.IsEmpty()) {
        sDriver = k4param::ReadValue(sDevice, kL4DriverParam, CString(), &bRead);
        if (!bRead)
            return 0;
    }
    const int nActive = sDriver.CompareNoCase(sDptDriver) == 0 ? 1 : 0;
    K4TRACE(TRC_INFO, "IsAdvancedPpiActive: ", "Treiber '%s', erweitert '%s': %d", sDriver.GetString(),
            sDptDriver.GetString(), nActive);
    return nActive;
}

void CPropPagePPI::SetL4Drv() {
    CString sPpiDriver, sDptDriver;
    // If the drivers are unknown, an earlier choice in m_sL4Driver remains as it was.
    if (m_pSheet == nullptr || !GetPpiDrivers(sPpiDriver, sDptDriver))
        return;
    CString sDriver;
    // Advanced PPI is tested first because multi-master is checked along with it. Both boxes
    // checked give the DPT driver, multi-master alone gives the PPI driver.
    if (m_chkAdvancedPpi.GetCheck() == BST_CHECKED)
        sDriver = sDptDriver;
    else if (m_chkMultiMaster.GetCheck() == BST_CHECKED)
        sDriver = sPpiDriver;
    // 2027-01-03: the driver is only chosen here. Stored at once, a click on "Advanced PPI" and
    // Cancel left the device on the advanced driver while it showed both options off.
    // No option checked: the stored driver stays, whatever was chosen before.
    m_sL4Driver = sDriver;
    K4TRACE(TRC_INFO, "SetL4Drv: ", "Treiber '%s' gewählt", m_sL4Driver.GetString());
}

void CPropPagePPI::StoreL4Drv() {
    // A sheet that only shows applies the rules to what the boxes show and stores nothing.
    if (m_pSheet == nullptr || IsReadOnly() || m_sL4Driver.IsEmpty())
        return;
    // The result says whether a write took place; an equal stored value is left untouched.
    const bool bWritten = k4param::WriteIfDifferent(m_pSheet->m_sLogDevice, kL4DriverParam, m_sL4Driver);
    K4TRACE(TRC_INFO, "StoreL4Drv: ", "'%s' %s", m_sL4Driver.GetString(),
            bWritten ? "geschrieben" : "schon gespeichert");
}

void CPropPagePPI::OnCheckAdvancedPpi() {
    K4TRACE(TRC_START, "OnCheckAdvancedPpi: ", ">> start: %d", m_chkAdvancedPpi.GetCheck());
    // Checking advanced PPI pulls multi-master along and locks it, so advanced without
    // multi-master cannot be selected. Unchecking it releases the lock only for the PC adapter,
    // because the other boards have multi-master fixed by the rules.
    if (m_chkAdvancedPpi.GetCheck() == BST_CHECKED) {
        m_chkMultiMaster.SetCheck(BST_CHECKED);
        EnableOption(m_chkMultiMaster, FALSE);
    } else if (k4param::ReadValue(m_pSheet != nullptr ? m_pSheet->m_sLogDevice : CString(), kDeviceIdParam)
                   .CompareNoCase(kBoardPcAdapter) == 0) {
        EnableOption(m_chkMultiMaster, TRUE);
    }
    SetL4Drv();
    K4TRACE(TRC_RETURN, "OnCheckAdvancedPpi: ", "<< return");
}

void CPropPagePPI::OnCheckMultiMasterNet() {
    K4TRACE(TRC_START, "OnCheckMultiMasterNet: ", ">> start: %d", m_chkMultiMaster.GetCheck());
    // While advanced PPI is on, multi-master is put back to checked and locked.
    if (m_chkAdvancedPpi.GetCheck() == BST_CHECKED) {
        m_chkMultiMaster.SetCheck(BST_CHECKED);
        EnableOption(m_chkMultiMaster, FALSE);
    } else {
        EnableOption(m_chkMultiMaster, TRUE);
    }
    SetL4Drv();
    K4TRACE(TRC_RETURN, "OnCheckMultiMasterNet: ", "<< return");
}

void CPropPagePPI::OnSelchangeBaudrate() {
    K4TRACE(TRC_START, "OnSelchangeBaudrate: ", ">> start: Auswahl %d", m_cbBaudrate.GetCurSel());
    // Written on selection and again in OnOK with the other controls.
    m_cbBaudrate.WriteProfile();
    if (m_pSheet != nullptr)
        m_pSheet->EnableDefaultButton();
    K4TRACE(TRC_RETURN, "OnSelchangeBaudrate: ", "<< return");
}

// Also called directly after binding and after a refresh, since a selection made by code sends no
// message; each of these calls enables the Default button too.
void CPropPagePPI::OnSelchangeHighestAddress() {
    if (m_pSheet != nullptr)
        m_pSheet->EnableDefaultButton();
    CString sMax = kNoHighestAddress;
    const int nIndex = m_cbHighestAddress.GetCurSel();
    // Without a selection the index is negative and sMax keeps "64000". With an entry such as "31"
    // selected, the address field accepts no more than 31.
    if (nIndex >= 0)
        m_cbHighestAddress.GetLBText(nIndex, sMax);
    K4TRACE(TRC_INFO, "OnSelchangeHighestAddress: ", "Adresse bis '%s'", sMax.GetString());
    m_edAddress.SetMax(sMax);
}

void CPropPagePPI::OnChangeAddress() {
    K4TRACE(TRC_INFO, "OnChangeAddress: ", "Adresse geändert");
    if (m_pSheet != nullptr)
        m_pSheet->EnableDefaultButton();
}

void CPropPagePPI::OnSelchangeTimeout() {
    K4TRACE(TRC_INFO, "OnSelchangeTimeout: ", "Auswahl %d", m_cbTimeout.GetCurSel());
    if (m_pSheet != nullptr)
        m_pSheet->EnableDefaultButton();
}

void CPropPagePPI::OnTimer(UINT_PTR nIDEvent) {
    K4TRACE(TRC_START, "OnTimer: ", ">> start: Zeitgeber %lu", static_cast<unsigned long>(nIDEvent));
    if (nIDEvent != 0) {
        // Stopped before the page change, so the timer fires once per warning. It is stopped even
        // when there is no cable page to show.
        KillTimer(kTimerShowCablePage);
        if (m_pSheet != nullptr && m_pSheet->m_pPagePpiCable != nullptr)
            m_pSheet->SetActivePage(m_pSheet->m_pPagePpiCable);
    }
    CPropertyPage::OnTimer(nIDEvent);
    K4TRACE(TRC_RETURN, "OnTimer: ", "<< return");
}

BOOL CPropPagePPI::OnKillActive() {
    K4TRACE(TRC_START, "OnKillActive: ", ">> start: Nur lesen %d", IsReadOnly());
    if (IsReadOnly()) {
        K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Nur lesen");
        return CPropertyPage::OnKillActive();
    }
    // The rules run once more before the boxes are written, so that what is stored agrees with the
    // board and port currently in the store.
    MultiMasterNetworkPossible();
    m_chkAdvancedPpi.Write();
    m_chkMultiMaster.Write();
    // Needed besides the call within the rules, because some of their paths return without
    // choosing a driver.
    SetL4Drv();
    StoreL4Drv();
    // Checked last: if the address is refused, the page stays, but options and driver are already
    // stored. The address itself is written in OnOK.
    if (m_edAddress.Validate() != K4_SPIN_VALID) {
        K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Adresse ungültig, Seite bleibt");
        return FALSE;
    }
    const BOOL bResult = CPropertyPage::OnKillActive();
    K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: %d", bResult);
    return bResult;
}

void CPropPagePPI::OnOK() {
    K4TRACE(TRC_START, "OnOK: ", ">> start: Nur lesen %d", IsReadOnly());
    if (IsReadOnly()) {
        CPropertyPage::OnOK();
        K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Nur lesen");
        return;
    }
    m_edAddress.Write();
    // As in OnKillActive, the rules settle the boxes first; writing them earlier could store a
    // state that the rules then change.
    MultiMasterNetworkPossible();
    m_chkAdvancedPpi.Write();
    m_chkMultiMaster.Write();
    m_cbTimeout.Write();
    m_cbBaudrate.Write();
    m_cbHighestAddress.Write();
    // Follows the rules, which may have chosen the driver anew, and writes nothing if none is
    // chosen.
    StoreL4Drv();
    CPropertyPage::OnOK();
    K4TRACE(TRC_RETURN, "OnOK: ", "<< return");
}
