// The main property sheet: page composition, Default, read-only mode, last page and help topics.
#include "panel/k4epmpix/ShtProps.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/BoardIds.h"
#include "panel/k4epmpix/PgeAuto.h"
#include "panel/k4epmpix/PgeL2.h"
#include "panel/k4epmpix/PgeMpi.h"
#include "panel/k4epmpix/PgeMpiQuenNetz.h"
#include "panel/k4epmpix/PgeMpiQuenservice.h"
#include "panel/k4epmpix/Pgeppi.h"
#include "panel/k4epmpix/Pgeppilc.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/afx/CWaitCursor.h"
#include "platform/k4epaapi/K4ConnectionMark.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemKeys.h"
#include "trace/K4otrc.h"

namespace {

constexpr unsigned long kBufferSize = 260;
constexpr char kRemoteServiceKey[] = "SOFTWARE\\Korvant\\ZERIZ\\QSERVICE";
constexpr char kRemoteServiceModule[] = "K4WTSCPX.DLL";
constexpr char kRemoteServiceMinVersion[] = "6.1.2.0";
constexpr char kPairSeparators[] = ", ;";
constexpr int kButtonLeft = 6;         // left edge of the first button of the row
constexpr int kButtonGap = 7;          // gap between OK and Default
constexpr LONG kAccessDenied = 5;      // ERROR_ACCESS_DENIED as KVCF_RegOpen reports it
constexpr UINT kHtmlHelpOpenFile = 0;  // HTML Help: show the help file itself
constexpr UINT kHtmlHelpOpenTopic = 1; // HTML Help: show the given topic address
constexpr WORD kGroupBoxStyle = 7;     // BS_GROUPBOX in the low word of a button's style

// Leaves sValue untouched on failure, so the constructor's two strings stay empty and no built-in
// page matches. nLength goes in by address with the buffer's capacity, so it is set up afresh on
// each call.
bool ReadValue(const CString& sDevice, LPCSTR lpszName, CString& sValue) {
    char buffer[kBufferSize] = {};
    unsigned long nLength = kBufferSize;
    if (LogDeviceGetValue(sDevice, lpszName, buffer, &nLength) != 0)
        return false;
    sValue = buffer;
    return true;
}

struct HelpTopic {
    UINT nDialog;
    LPCSTR lpszTopic;
};

constexpr HelpTopic kHelpTopics[] = {
    {IDD_PAGE_AUTO, "HIDD_PAGE_AUTO.htm"},
    {IDD_DIALOG_AUTO_RESULTS, "HIDD_DIALOG_AUTO_RESULTS.htm"},
    {IDD_PAGE_L2_OPTION, "HIDD_PAGE_L2_OPTION.htm"},
    {IDD_PAGE_MPI_CABLE, "HIDD_PAGE_MPI_CABLE.htm"},
    {IDD_PAGE_MPI_QUENSERVICE, "HIDD_PAGE_MPI_QUENSERVICE.htm"},
    {IDD_PAGE_L2, "HIDD_PAGE_L2.htm"},
    {IDD_PAGE_MPI_QUEN_NETZ, "HIDD_PAGE_MPI_QUEN_NETZ.htm"},
    {IDD_PAGE_MPI, "HIDD_PAGE_MPI.htm"},
    {IDD_PAGE_PPI, "HIDD_PAGE_PPI.htm"},
    {IDD_PAGE_PPI_CABLE, "HIDD_PAGE_PPI_CABLE.htm"},
};
constexpr char kContentsTopic[] = "IDH_CONTENTS.htm";

} // namespace

// The Default button has no entry here because OnCommand catches its click before the map is
// asked.
BEGIN_MESSAGE_MAP(CPropSheetProperties, CPropertySheet)
ON_WM_DESTROY()
ON_WM_QUERYENDSESSION()
END_MESSAGE_MAP()

CPropSheetProperties::CPropSheetProperties(LPCSTR lpszLogDevice, LPCSTR lpszCaption, CWnd* pParentWnd,
                                           UINT iSelectPage)
    : CPropertySheet(lpszCaption, pParentWnd, iSelectPage) {
    K4TRACE(TRC_START, "CPropSheetProperties: ", ">> start: Gerät '%s'", lpszLogDevice ? lpszLogDevice : "");
    m_bReadOnly = FALSE;
    m_sLogDevice = lpszLogDevice;
    ReadValue(m_sLogDevice, "DeviceID", m_sDeviceID);
    ReadValue(m_sLogDevice, "CP_TYPE", m_sCpType);
    K4TRACE(TRC_INFO, "CPropSheetProperties: ", "CP_TYPE '%s' DeviceID '%s'", m_sCpType.GetString(),
            m_sDeviceID.GetString());

    // The built-in pages come first and add-on pages take the indexes after them; the stored start
    // page counts in this same order.
    AddPropertyPages();
    AddAddOnPages();

    // The preset covers a read that leaves the string alone. strtoul turns "2" into the third page
    // and text without digits into 0; the result replaces the iSelectPage handed to the base.
    std::string sRegister = "0";
    KVCF_LogDeviceGetNdi(m_sLogDevice, "KVCF_Register#", sRegister);
    // The platform's sheet opens the first page when the index lies beyond the last one.
    m_psh.nStartPage = static_cast<UINT>(std::strtoul(sRegister.c_str(), nullptr, 10));
    K4TRACE(TRC_RETURN, "CPropSheetProperties: ", "<< return: %d Seiten, Startseite %u", GetPageCount(),
            m_psh.nStartPage);
}

CPropSheetProperties::~CPropSheetProperties() {
    // The sheet owns only the pages it made; add-on pages belong to their modules.
    delete m_pPageL2;
    delete m_pPageMPI;
    delete m_pPageMpiQuenNetz;
    delete m_pPagePPI;
    delete m_pPageMpiQuenservice;
    delete m_pPagePpiCable;
    delete m_pPageAuto;
}

void CPropSheetProperties::AddPropertyPages() {
    const bool bRemoteAdapter = m_sDeviceID.CompareNoCase(kBoardRemoteAdapter) == 0;
    if (m_sCpType.CompareNoCase("MPI") == 0) {
        if (!bRemoteAdapter) {
            m_pPageMPI = new CPropPageMPI;
            AddPage(m_pPageMPI);
        }
    } else if (m_sCpType.CompareNoCase("L2") == 0) {
        m_pPageL2 = new CPropPageL2;
        AddPage(m_pPageL2);
    } else if (m_sCpType.CompareNoCase("PPI") == 0) {
        m_pPagePPI = new CPropPagePPI;
        AddPage(m_pPagePPI);
    } else if (m_sCpType.CompareNoCase("AUTO_PRO") == 0) {
        if (!bRemoteAdapter) {
            m_pPageAuto = new CPgeAuto;
            AddPage(m_pPageAuto);
        }
    }

    if (bRemoteAdapter) {
        m_pPageMpiQuenNetz = new CPropPageMpiQuenNetz;
        AddPage(m_pPageMpiQuenNetz);
        m_pPageMpiQuenservice = new CPropPageMpiQuenservice;
        AddPage(m_pPageMpiQuenservice);
    } else if (m_sDeviceID.CompareNoCase(kBoardPcAdapter) == 0 ||
               m_sDeviceID.CompareNoCase(kBoardPpiCable) == 0 ||
               m_sDeviceID.CompareNoCase(kBoardPpiCableModem) == 0) {
        m_pPagePpiCable = new CPropPagePpiCable;
        AddPage(m_pPagePpiCable);
    }
}

void CPropSheetProperties::AddAddOnPages() {
    K4StoreForEachPair(
        [&](unsigned long nIndex, char* name, unsigned long* pnNameLength, char* data,
            unsigned long* pnDataLength) {
            return LogDeviceGetEnumNdiValue(m_sLogDevice, nIndex, name, pnNameLength, data, pnDataLength);
        },
        [&](const char* name, const char* data) {
            if (CString(name).Left(8).CompareNoCase("PropPage") != 0)
                return true;
            CString sList = data;
            while (!sList.IsEmpty()) {
                CString sModule = sFirstFromSeperatedListOneOf(&sList, kPairSeparators);
                CString sPage = sFirstFromSeperatedListOneOf(&sList, kPairSeparators);
                if (sModule.CompareNoCase(kRemoteServiceModule) == 0) {
                    std::string sVersion;
                    if (K4RegGetValue(kRemoteServiceKey, "TechnVersion", sVersion) == 0 &&
                        !sVersion.empty()) {
                        // The version is compared as text, as the remote service has always done.
                        CString sNumber = CString(sVersion).Mid(1);
                        if (sNumber.CompareNoCase(kRemoteServiceMinVersion) < 0) {
                            K4TRACE(TRC_INFO,
                                    "CPropSheetProperties: ", "Seite '%s' ausgelassen, Version '%s'",
                                    sPage.GetString(), sVersion.c_str());
                            continue;
                        }
                    }
                }
                K4TRACE(TRC_INFO, "CPropSheetProperties: ", "Zusatzseite '%s' aus '%s'", sPage.GetString(),
                        sModule.GetString());
                KVCF_DLL_AddPage(sModule, sPage, static_cast<CPropertySheet*>(this));
            }
            return true;
        });
}

// Callers use the four buttons without null checks, so this must hold before ArrangeButtons or the
// button part of EnterReadOnlyMode runs.
bool CPropSheetProperties::HasAllButtons() const {
    return SheetButton(IDC_SHEET_DEFAULT) != nullptr && SheetButton(IDC_SHEET_OK) != nullptr &&
           SheetButton(IDC_SHEET_CANCEL) != nullptr && SheetButton(IDC_SHEET_HELP) != nullptr;
}

BOOL CPropSheetProperties::OnInitDialog() {
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Gerät '%s'", m_sLogDevice.GetString());
    // Whether the sheet only shows is known before the base creates the first page: a page binds
    // and applies its rules when it is created and activated, and must not write then.
    CString sOpenConnection = k4param::ReadNdi(m_sLogDevice, "OpenConnection");
    if (sOpenConnection.CompareNoCase("true") == 0 && K4StoreClearStaleConnection(m_sLogDevice) == 0) {
        // Left behind by a run that was killed: nobody holds the connection any more.
        K4TRACE(TRC_ANOMALY, "OnInitDialog: ", "veraltete Markierung OpenConnection entfernt");
        sOpenConnection = k4param::ReadNdi(m_sLogDevice, "OpenConnection");
    }
    const CString sConfiguredByXdb = k4param::ReadNdi(m_sLogDevice, "ConfiguredByXdb");

    if (!StoreWritable() || sOpenConnection.CompareNoCase("true") == 0 ||
        sConfiguredByXdb.CompareNoCase("true") == 0)
        m_bReadOnly = TRUE;

    const BOOL bResult = CPropertySheet::OnInitDialog();

    if (HasAllButtons())
        ArrangeButtons();

    if (m_bReadOnly) {
        EnterReadOnlyMode();
    } else if (CWnd* pDefault = SheetButton(IDC_SHEET_DEFAULT)) {
        pDefault->EnableWindow(TRUE);
    }
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Nur lesen %d", m_bReadOnly);
    return bResult;
}

// Tries to open the key for writing and counts only access denied as a refusal; any other status
// yields TRUE. The handle serves as a probe and is closed at once.
BOOL CPropSheetProperties::StoreWritable() const {
    HKEY hKey = nullptr;
    const K4STATUS nAccess = KVCF_RegOpen(kLogDevicesKey, &hKey, KEY_WRITE);
    if (hKey != nullptr)
        RegCloseKey(hKey);
    return nAccess != kAccessDenied;
}

// Moves OK to the left edge, puts Default beside it and gives Cancel the place Default had. With
// an OK button 75 wide, OK spans 6 to 81 and Default starts at 6 + 75 + 7 = 88.
void CPropSheetProperties::ArrangeButtons() {
    CWnd* pDefault = SheetButton(IDC_SHEET_DEFAULT);
    CWnd* pOk = SheetButton(IDC_SHEET_OK);
    CWnd* pCancel = SheetButton(IDC_SHEET_CANCEL);
    CWnd* pHelp = SheetButton(IDC_SHEET_HELP);
    pDefault->SetWindowText(sLoadResString(IDS_DEFAULT));
    pOk->SetWindowText(sLoadResString(IDS_OK));
    pCancel->SetWindowText(sLoadResString(IDS_CANCEL));
    pHelp->SetWindowText(sLoadResString(IDS_HELP));
    if (m_sCpType.CompareNoCase("AUTO_PRO") == 0 && m_sDeviceID.CompareNoCase(kBoardRemoteAdapter) != 0)
        pDefault->ShowWindow(SW_HIDE);

    // Both rectangles are taken before anything moves, because Cancel needs Default's old one.
    // GetWindowRect gives screen coordinates, while MoveWindow on a child expects the parent's
    // client coordinates.
    CRect rcOk, rcDefault;
    pOk->GetWindowRect(&rcOk);
    ScreenToClient(&rcOk);
    pDefault->GetWindowRect(&rcDefault);
    ScreenToClient(&rcDefault);

    const int nWidth = rcOk.Width();
    rcOk.OffsetRect(kButtonLeft - rcOk.left, 0);
    pOk->MoveWindow(&rcOk);
    pCancel->MoveWindow(&rcDefault);
    CRect rcNewDefault = rcOk;
    rcNewDefault.OffsetRect(nWidth + kButtonGap, 0);
    // Placing Default behind OK in the z-order also makes it follow OK in the tab order.
    pDefault->SetWindowPos(pOk, rcNewDefault.left, rcNewDefault.top, rcNewDefault.Width(),
                           rcNewDefault.Height(), SWP_NOACTIVATE);
}

// Visits the pages to lock their input controls, then puts Cancel in OK's place as the default
// button, labelled with IDS_CLOSE.
void CPropSheetProperties::EnterReadOnlyMode() {
    K4TRACE(TRC_INFO, "CPropSheetProperties: ", "Nur-Lese-Modus");
    // Viewing must not change the device: the pages' leave and OK handlers test this flag, and
    // visiting the pages below runs them.
    m_bReadOnly = TRUE;
    for (int nPage = GetPageCount() - 1; nPage >= 0; --nPage) {
        // Activating a page creates its window; without this, pages not yet opened would have no
        // child controls to disable.
        SetActivePage(nPage);
        CPropertyPage* pPage = GetPage(nPage);
        if (pPage == nullptr || pPage->GetSafeHwnd() == nullptr)
            continue;
        for (CWnd* pChild = pPage->GetWindow(GW_CHILD); pChild != nullptr;
             pChild = pChild->GetWindow(GW_HWNDNEXT)) {
            const CString sClass = pChild->GetClassName();
            if (sClass == "Button") {
                // Push buttons, check boxes, radio buttons and group boxes share the class
                // "Button". The style singles out the group box, which takes no input, so its
                // caption is not greyed.
                if (LOWORD(pChild->GetStyle()) != kGroupBoxStyle)
                    pChild->EnableWindow(FALSE);
            } else if (sClass == "msctls_updown32" || sClass == "Edit" || sClass == "ComboBox" ||
                       sClass == "ListBox") {
                pChild->EnableWindow(FALSE);
            }
        }
    }
    if (!HasAllButtons())
        return;
    CWnd* pOk = SheetButton(IDC_SHEET_OK);
    CWnd* pCancel = SheetButton(IDC_SHEET_CANCEL);
    CRect rcOk;
    pOk->GetWindowRect(&rcOk);
    ScreenToClient(&rcOk);
    pOk->ShowWindow(SW_HIDE);
    SheetButton(IDC_SHEET_DEFAULT)->ShowWindow(SW_HIDE);
    pCancel->MoveWindow(&rcOk);
    pCancel->SetWindowText(sLoadResString(IDS_CLOSE));
    // The style only decides which button is drawn as the default; DM_SETDEFID makes Enter press
    // Cancel. Both change together so that look and effect agree once OK is hidden.
    pOk->ModifyStyle(BS_DEFPUSHBUTTON, 0);
    pCancel->ModifyStyle(0, BS_DEFPUSHBUTTON);
    SendMessage(DM_SETDEFID, IDC_SHEET_CANCEL);
    pCancel->SetFocus();
}

void CPropSheetProperties::EnableDefaultButton() {
    if (GetSafeHwnd() == nullptr)
        return;
    if (CWnd* pDefault = SheetButton(IDC_SHEET_DEFAULT))
        pDefault->EnableWindow(TRUE);
}

BOOL CPropSheetProperties::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == IDC_SHEET_DEFAULT && HIWORD(wParam) == BN_CLICKED && lParam != 0) {
        OnStandard();
        return TRUE;
    }
    if (LOWORD(wParam) == IDC_SHEET_OK && HIWORD(wParam) == BN_CLICKED && !m_bReadOnly &&
        !DeviceStillThere()) {
        // Another program removed the access point while the sheet was open: the store would
        // refuse every write, so the user is told and nothing is written.
        K4TRACE(TRC_ANOMALY, "OnCommand: ", "Gerät '%s' entfernt, Blatt schließt ohne Schreiben",
                m_sLogDevice.GetString());
        CString sText;
        sText.Format(sLoadResString(IDS_DEVICE_GONE), m_sLogDevice.GetString());
        nMessageBox(this, sText, sLoadResString(IDS_WARNING), MB_OK | MB_ICONEXCLAMATION, IDS_DEVICE_GONE);
        m_bReadOnly = TRUE;
        return CPropertySheet::OnCommand(MAKEWPARAM(IDC_SHEET_CANCEL, BN_CLICKED),
                                         reinterpret_cast<LPARAM>(SheetButton(IDC_SHEET_CANCEL)));
    }
    return CPropertySheet::OnCommand(wParam, lParam);
}

BOOL CPropSheetProperties::DeviceStillThere() const {
    HKEY hKey = nullptr;
    const LONG nStatus =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, sKeyConcat(kLogDevicesKey, m_sLogDevice), 0, KEY_READ, &hKey);
    if (hKey != nullptr)
        RegCloseKey(hKey);
    // Only a key that is certainly gone counts: a busy registry is no reason to drop the user's work.
    return nStatus != ERROR_FILE_NOT_FOUND;
}

void CPropSheetProperties::OnStandard() {
    K4TRACE(TRC_START, "OnStandard: ", ">> start: Gerät '%s'", m_sLogDevice.GetString());
    const int nActive = GetActiveIndex();
    if (KVCF_SpecialSetValue("LoadDefault", "true") != 0) {
        K4TRACE(TRC_ANOMALY, "OnStandard: ", "<< return: LoadDefault nicht setzbar");
        return;
    }
    LogDeviceCreateFromDef(m_sLogDevice);
    for (int nPage = 0; nPage < GetPageCount(); ++nPage) {
        CPropertyPage* pPage = GetPage(nPage);
        if (pPage != nullptr && pPage->GetSafeHwnd() != nullptr)
            pPage->OnInitDialog();
    }
    if (m_pPageMpiQuenservice != nullptr && m_sDeviceID.CompareNoCase(kBoardRemoteAdapter) == 0) {
        m_pPageMpiQuenservice->m_pSheet = this;
        m_pPageMpiQuenservice->ShowAdapterRateHint();
    }
    EnableDefaultButton();
    KVCF_SpecialSetValue("LoadDefault", "");
    SetActivePage(nActive);
    // The page stays active, so it is not entered again: its rules for what may be changed run
    // here for the values it now holds, as when it is entered.
    if (CPropertyPage* pActive = GetActivePage(); pActive != nullptr && pActive->GetSafeHwnd() != nullptr)
        pActive->OnSetActive();
    K4TRACE(TRC_RETURN, "OnStandard: ", "<< return: Seite %d", nActive);
}

K4STATUS CPropSheetProperties::LogDeviceCreateFromDef(LPCSTR lpszLogDevice) {
    K4TRACE(TRC_START, "LogDeviceCreateFromDef: ", ">> start: Gerät '%s'", lpszLogDevice);
    // Until every exit: the wait cursor ends with the scope.
    const CWaitCursor wait;
    const CString sDevice = lpszLogDevice;
    const CString sTemplate = k4param::ReadNdi(sDevice, "DefLogDevice");
    CString sCpType, sDeviceID;
    if (!ReadValue(sDevice, "CP_TYPE", sCpType) || !ReadValue(sDevice, "DeviceID", sDeviceID)) {
        K4TRACE(TRC_ANOMALY, "LogDeviceCreateFromDef: ", "<< return: CP_TYPE oder DeviceID nicht lesbar");
        return K4_STATUS_NO_DEVICE_TYPE;
    }
    // Nothing may be removed before we know that the template can be copied in its place.
    if (sTemplate.IsEmpty() || TemplateExists(K4_STORE_DEFAULT_TEMPLATES, sTemplate, 0) != 0) {
        K4TRACE(TRC_ANOMALY, "LogDeviceCreateFromDef: ", "<< return: Vorlage '%s' fehlt",
                sTemplate.GetString());
        return K4_STATUS_NO_TEMPLATE;
    }

    // The device is replaced by its template as one change: a failure half-way (another program
    // holding the registry) must not leave a device with half its values gone.
    const K4STATUS nStatus = K4StoreTransaction([&]() -> K4STATUS {
        std::vector<CString> names;
        K4StoreForEachPair(
            [&](unsigned long nIndex, char* name, unsigned long* pnNameLength, char* data,
                unsigned long* pnDataLength) {
                return KVCF_LogDeviceGetEnumValue(sDevice, nullptr, nIndex, name, pnNameLength, data,
                                                  pnDataLength);
            },
            [&](const char* name, const char*) {
                const CString sName = name;
                if (sName.CompareNoCase("Unit") != 0 && sName.CompareNoCase("L4DEVNAME") != 0)
                    names.push_back(sName);
                return true;
            });
        for (const CString& sName : names)
            if (const K4STATUS nDel = LogDeviceDelValue(sDevice, sName); nDel != 0)
                return nDel;

        K4STATUS nSet = 0;
        K4StoreForEachPair(
            [&](unsigned long nIndex, char* name, unsigned long* pnNameLength, char* data,
                unsigned long* pnDataLength) {
                return TemplateGetEnumValue(K4_STORE_DEFAULT_TEMPLATES, sTemplate, nIndex, name, pnNameLength,
                                            data, pnDataLength);
            },
            [&](const char* name, const char* data) {
                nSet = LogDeviceSetValue(sDevice, name, data);
                return nSet == 0;
            });
        if (nSet != 0)
            return nSet;
        return KVCF_LogDeviceSetNdi(sDevice, "is_default", "true");
    });
    if (nStatus != 0) {
        K4TRACE(TRC_ANOMALY, "LogDeviceCreateFromDef: ", "<< return: Vorlage nicht übernommen, Status %d",
                nStatus);
        return nStatus;
    }
    K4TRACE(TRC_RETURN, "LogDeviceCreateFromDef: ", "<< return: Vorlage '%s' übernommen",
            sTemplate.GetString());
    return 0;
}

void CPropSheetProperties::OnDestroy() {
    // Read before the base class starts tearing the sheet down.
    const int nActive = GetActiveIndex();
    K4TRACE(TRC_START, "OnDestroy: ", ">> start: Aktive Seite %d", nActive);
    CPropertySheet::OnDestroy();
    // The last page is a setting of the window, not of the device: a sheet that only shows the
    // device (open connection, configured by XDB) still remembers it, unless the store itself
    // refuses writes.
    if (m_bReadOnly && !StoreWritable()) {
        K4TRACE(TRC_RETURN, "OnDestroy: ", "<< return: Nur lesen, nichts geschrieben");
        return;
    }
    CString sNew;
    sNew.Format("%d", nActive);
    const CString sOld = k4param::ReadNdi(m_sLogDevice, "KVCF_Register#");
    if (sOld.CompareNoCase(sNew) != 0)
        KVCF_LogDeviceSetNdi(m_sLogDevice, "KVCF_Register#", sNew);
    K4TRACE(TRC_RETURN, "OnDestroy: ", "<< return: KVCF_Register# alt '%s' neu '%s'", sOld.GetString(),
            sNew.GetString());
}

BOOL CPropSheetProperties::OnQueryEndSession() {
    K4TRACE(TRC_START, "OnQueryEndSession: ", ">> start: Gerät '%s'", m_sLogDevice.GetString());
    if (!Default()) {
        K4TRACE(TRC_RETURN, "OnQueryEndSession: ", "<< return: Abgelehnt");
        return FALSE;
    }
    // A search must not outlive the session: it puts back what it set before the sheet ends.
    if (m_pPageAuto != nullptr && m_pPageAuto->GetSafeHwnd() != nullptr)
        m_pPageAuto->EndSearch();
    EndDialog(3);
    K4TRACE(TRC_RETURN, "OnQueryEndSession: ", "<< return: Sitzungsende, Blatt endet mit 3");
    return TRUE;
}

// Undoes the offset that MFC adds to a dialog id: a template with id 130 would arrive as 0x20082.
// A context without a row in kHelpTopics gets the contents topic, so a new page needs a row there.
LPCSTR CPropSheetProperties::HelpTopicOf(DWORD dwContext) {
    for (const HelpTopic& topic : kHelpTopics)
        if (dwContext == HID_BASE_RESOURCE + topic.nDialog)
            return topic.lpszTopic;
    return kContentsTopic;
}

void CPropSheetProperties::WinHelp(DWORD dwData, UINT nCmd) {
    K4TRACE(TRC_START, "WinHelp: ", ">> start: Kontext 0x%lx Befehl %u", static_cast<unsigned long>(dwData),
            nCmd);
    CWinApp* pApp = AfxGetApp();
    const CString sHelpFile =
        (pApp != nullptr && pApp->m_pszHelpFilePath != nullptr) ? pApp->m_pszHelpFilePath : "";
    CWnd* pMain = AfxGetMainWnd();
    HWND hOwner = pMain != nullptr ? pMain->GetSafeHwnd() : nullptr;
    if (nCmd == HELP_QUIT) {
        HtmlHelpA(hOwner, sHelpFile, kHtmlHelpOpenFile, 0);
        K4TRACE(TRC_RETURN, "WinHelp: ", "<< return: Hilfedatei '%s'", sHelpFile.GetString());
        return;
    }
    CString sAddress;
    // HTML Help joins file and topic with "::/"; a help file panel.chm gives
    // "panel.chm::/HIDD_PAGE_MPI.htm" for the MPI page.
    sAddress.Format("%s::/%s", sHelpFile.GetString(), HelpTopicOf(dwData));
    HtmlHelpA(hOwner, sAddress, kHtmlHelpOpenTopic, 0);
    K4TRACE(TRC_RETURN, "WinHelp: ", "<< return: Thema '%s'", sAddress.GetString());
}
