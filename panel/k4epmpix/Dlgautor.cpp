// The detection results dialog: writes the found values into the device so that the store can name
// them and the bus parameter sheet can show them, and deletes them all again when it closes.
#include "panel/k4epmpix/Dlgautor.h"

#include <string>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/ShtL2Opt.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4ConnectionMark.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4onlinx/ScpBlock.h"
#include "trace/K4otrc.h"

namespace {

// Serves both as the upper limit for a found profile number and as the value stored for anything
// at or above it.
constexpr BYTE kProfileUserDefined = 3;
constexpr UINT kHelpCommand = 1;
// Deleted in this order when the dialog closes.
constexpr LPCSTR kFoundValues[] = {"busparam", "baudrate", "tslot",   "MaxTsdr", "MinTsdr", "tset",
                                   "tqui",     "tgap",     "retries", "trdy",    "ttr"};

// Asks for the display name of the value now stored in the device, so the value has to be written
// first. A lookup that fails gives an empty text, which the dialog then shows as it is.
CString DisplayText(const CString& sDevice, LPCSTR lpszName) {
    std::string sText;
    if (KVCF_LogDeviceGetEnumStringLang(sDevice, lpszName, sText) != 0)
        return CString();
    return CString(sText);
}

} // namespace

BEGIN_MESSAGE_MAP(CDialogAutoResults, CDialog)
ON_WM_DESTROY()
ON_BN_CLICKED(IDC_RESULT_BUS_PARAMETERS, OnBusParameters)
ON_BN_CLICKED(IDC_RESULT_HELP, OnHelp)
END_MESSAGE_MAP()

CDialogAutoResults::CDialogAutoResults(CWnd* pParent, LPCSTR lpszLogDevice, const BYTE* pData)
    : CDialog(IDD_DIALOG_AUTO_RESULTS, pParent), m_sLogDevice(lpszLogDevice), m_pData(pData) {
    K4TRACE(TRC_START, "CDialogAutoResults: ", ">> start: Gerät '%s'", m_sLogDevice.GetString());
    // Marked with this process as its holder, so that a mark left by a killed run can be cleared.
    K4StoreMarkConnection(m_sLogDevice);
    m_sNetType = IsMpi() ? "MPI" : "PROFIBUS";
    WriteValue("baudrate", m_pData[scp::kRepBaudrate]);
    m_sBaudrate = DisplayText(m_sLogDevice, "baudrate");
    m_sHsa.Format("%u", m_pData[scp::kRepHsa]);
    if (!IsMpi()) {
        const BYTE nProfile = m_pData[scp::kRepProfile];
        WriteValue("busparam", nProfile < kProfileUserDefined ? nProfile : kProfileUserDefined);
        m_sProfile = DisplayText(m_sLogDevice, "busparam");
    }
    K4TRACE(TRC_RETURN, "CDialogAutoResults: ", "<< return: %s, Rate '%s', HSA %s, Profil '%s'",
            m_sNetType.GetString(), m_sBaudrate.GetString(), m_sHsa.GetString(), m_sProfile.GetString());
}

CDialogAutoResults::~CDialogAutoResults() = default;

// Reads the report afresh on each call, so the caller's buffer has to stay in place until the
// dialog has closed.
bool CDialogAutoResults::IsMpi() const {
    return m_pData[scp::kRepProfile] == scp::kProfileMpi;
}

void CDialogAutoResults::WriteValue(LPCSTR lpszName, unsigned long nValue) {
    // The fields are unsigned: a 32-bit rotation time above 2^31 stays a positive number.
    CString sValue;
    sValue.Format("%lu", nValue);
    LogDeviceSetValue(m_sLogDevice, lpszName, sValue);
}

void CDialogAutoResults::DoDataExchange(CDataExchange* pDX) {
    CDialog::DoDataExchange(pDX);
    // The profile field is bound twice: here as a window, so that OnInitDialog can hide it, and
    // below as text, so that m_sProfile fills it.
    DDX_Control(pDX, IDC_RESULT_PROFILE, m_wndProfile);
    DDX_Control(pDX, IDC_RESULT_PROFILE_LABEL, m_stProfile);
    DDX_Control(pDX, IDC_RESULT_BUS_PARAMETERS, m_btBusParameters);
    DDX_Text(pDX, IDC_RESULT_NET_TYPE, m_sNetType);
    DDX_Text(pDX, IDC_RESULT_HSA, m_sHsa);
    DDX_Text(pDX, IDC_RESULT_BAUDRATE, m_sBaudrate);
    DDX_Text(pDX, IDC_RESULT_PROFILE, m_sProfile);
}

BOOL CDialogAutoResults::OnInitDialog() {
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: %s", m_sNetType.GetString());
    // The base call runs DoDataExchange, which attaches the controls. The ShowWindow calls below
    // need those attached windows and therefore have to follow it.
    CDialog::OnInitDialog();
    if (IsMpi()) {
        m_stProfile.ShowWindow(SW_HIDE);
        m_wndProfile.ShowWindow(SW_HIDE);
        m_btBusParameters.ShowWindow(SW_HIDE);
    } else {
        // Tslot, MaxTsdr and MinTsdr span two bytes and the rotation time four, so they go through
        // Get16 and Get32; the other fields are single bytes. For MPI none of these are written.
        WriteValue("tslot", scp::Get16(m_pData, scp::kRepTslot));
        WriteValue("MaxTsdr", scp::Get16(m_pData, scp::kRepMaxTsdr));
        WriteValue("MinTsdr", scp::Get16(m_pData, scp::kRepMinTsdr));
        WriteValue("tset", m_pData[scp::kRepTset]);
        WriteValue("tqui", m_pData[scp::kRepTqui]);
        WriteValue("tgap", m_pData[scp::kRepTgap]);
        WriteValue("retries", m_pData[scp::kRepRetries]);
        WriteValue("ttr", scp::Get32(m_pData, scp::kRepTtr));
    }
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: TRUE");
    return TRUE;
}

void CDialogAutoResults::OnBusParameters() {
    K4TRACE(TRC_START, "OnBusParameters: ", ">> start: Profil '%s'", m_sProfile.GetString());
    CString sCaption;
    sCaption.Format(sLoadResString(IDS_BUS_PROFILE), m_sProfile.GetString());
    // The device is marked as an open connection while this dialog runs: the sheet only shows.
    CPropSheetL2Options sheet(m_sLogDevice, sCaption, this, 0);
    const INT_PTR nResult = sheet.DoModalEx(nullptr);
    K4TRACE(TRC_RETURN, "OnBusParameters: ", "<< return: '%s' Ergebnis %ld", sCaption.GetString(),
            static_cast<long>(nResult));
}

void CDialogAutoResults::OnHelp() {
    K4TRACE(TRC_START, "OnHelp: ", ">> start");
    // The sheet above the page knows the help topics; a dialog asks up its parents to it.
    WinHelp(HID_BASE_RESOURCE + IDD_DIALOG_AUTO_RESULTS, kHelpCommand);
    K4TRACE(TRC_RETURN, "OnHelp: ", "<< return");
}

void CDialogAutoResults::OnDestroy() {
    K4TRACE(TRC_START, "OnDestroy: ", ">> start: Gerät '%s'", m_sLogDevice.GetString());
    CDialog::OnDestroy();
    for (LPCSTR lpszName : kFoundValues)
        LogDeviceDelValue(m_sLogDevice, lpszName);
    K4StoreUnmarkConnection(m_sLogDevice);
    K4TRACE(TRC_RETURN, "OnDestroy: ", "<< return");
}
