// The automatic bus profile identification page: the station parameters, the search with its two
// phases (phase 1 with soft_entry "4"; phase 2 with "2" when only the rate was found), the phase-2
// display with its estimate, and the messages that say why nothing was found.
#include "panel/k4epmpix/PgeAuto.h"

#include <cstdio>
#include <string>

#include "__src/flcconfirm.h"
#include "__src/k4string32x.h"
#include "panel/k4epmpix/Dlgautor.h"
#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4onlinx/K4ONLINX.h"
#include "trace/K4otrc.h"

namespace {

// Capacity of the character buffers handed to LogDeviceGetValue; the length variable passed beside
// each buffer starts at this same value.
constexpr unsigned long kBufferSize = 260;
// A tag goes out with an open or a request and comes back as the status tag of its confirmation,
// which is how the event handler tells the phases apart. Phase 1 runs 2 then 4, phase 2 runs 3
// then 5. A synchronous open passes 0 instead and continues directly with the report request.
constexpr WORD kTagStartPhase1 = 2;
constexpr WORD kTagStartPhase2 = 3;
constexpr WORD kTagReportPhase1 = 4;
constexpr WORD kTagReportPhase2 = 5;
constexpr char kSoftEntryPhase1[] = "4";
constexpr char kSoftEntryPhase2[] = "2";
constexpr LONG kSettleMs = 100;       // the driver needs a moment between close and open
constexpr LONG kPhase2SpareMs = 1500; // added to every phase-2 estimate
constexpr UINT kElapsedPeriodMs = 1000;
constexpr LONG kSecondsPerMinute = 60;
// m_nSoftEntryState holds the status of reading soft_entry, where 0 means that m_sSoftEntry is
// valid and must be restored. This value and the next must therefore differ from 0.
constexpr LONG kSoftEntryUnread = 1000; // nothing read, nothing to put back
constexpr LONG kSoftEntryPutBack = 1;

// Phase-2 times by transmission-rate key: the driver listens this long for a bus parameter frame.
struct Phase2Times {
    // The transmission-rate key is compared with the one in the driver's report. The base and
    // extra times count in every estimate, the address check time only while the check box is
    // ticked.
    int nKey;
    LONG nBaseMs;
    LONG nAddrCheckMs;
    LONG nExtraMs;
};
// The search goes by key, so the order of the rows does not matter. Keys without a row, such as 5
// or 9, get the fallback below, whose times equal those of key 3.
constexpr Phase2Times kPhase2Times[] = {
    {0, 70000, 413000, 3630}, {1, 70000, 208000, 2310}, {2, 70000, 44984, 1210}, {12, 70000, 89592, 1590},
    {3, 10000, 23992, 960},   {4, 10000, 10872, 960},   {6, 10000, 8000, 960},   {7, 10000, 5624, 520},
    {8, 10000, 4312, 390},    {10, 10000, 3656, 260},   {11, 10000, 3328, 130},
};
constexpr Phase2Times kPhase2Other = {-1, 10000, 23992, 960};

// The reference points at a constant of this file and stays valid. An unknown key is no error: the
// caller always gets usable times.
const Phase2Times& Phase2TimesOf(int nKey) {
    for (const Phase2Times& t : kPhase2Times)
        if (t.nKey == nKey)
            return t;
    return kPhase2Other;
}

// "%d sec" below a minute, else "%d min %d sec".
CString SecondsText(LONG nSeconds) {
    CString s;
    // 59 gives "59 sec", 60 gives "1 min 0 sec" and 75 gives "1 min 15 sec".
    if (nSeconds < kSecondsPerMinute)
        s.Format("%d sec", static_cast<int>(nSeconds));
    else
        s.Format("%d min %d sec", static_cast<int>(nSeconds / kSecondsPerMinute),
                 static_cast<int>(nSeconds % kSecondsPerMinute));
    return s;
}

} // namespace

// WM_SCP_EVENT is the message number that the Open calls hand to the driver link together with
// this page's window. The map and those calls must name the same message, or no confirmation
// reaches OnAsyncScpEvent.
BEGIN_MESSAGE_MAP(CPgeAuto, CPropertyPage)
ON_BN_CLICKED(IDC_AUTO_FIND, OnButtonAutoConfigGo)
ON_BN_CLICKED(IDC_AUTO_CANCEL_SEARCH, OnBtCancelNetSearch)
ON_WM_TIMER()
ON_MESSAGE(WM_SCP_EVENT, OnAsyncScpEvent)
END_MESSAGE_MAP()

CPgeAuto::CPgeAuto() : CPgeAuto(&theFlc) {}

// The page uses the link but does not delete it, so the link must outlive the page.
CPgeAuto::CPgeAuto(FLC* pFlc) : CPropertyPage(IDD_PAGE_AUTO), m_pFlc(pFlc) {}

CPgeAuto::~CPgeAuto() = default;

// Gives an empty name until OnInitDialog has found the sheet; code that stores or deletes values
// for the device checks m_pSheet first.
CString CPgeAuto::LogDevice() const {
    return m_pSheet != nullptr ? m_pSheet->m_sLogDevice : CString();
}

// Attaches the controls and moves no values. The parameter fields load and store themselves
// through their own Read and Write, so UpdateData does not save anything to the device.
void CPgeAuto::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_AUTO_PROGRESS, m_progress);
    DDX_Control(pDX, IDC_AUTO_CHECK_ADDRESS, m_chkCheckAddress);
    DDX_Control(pDX, IDC_AUTO_FIND, m_btFindNetwork);
    DDX_Control(pDX, IDC_AUTO_ADDRESS, m_edAddress);
    DDX_Control(pDX, IDC_AUTO_ADDRESS_LABEL, m_stAddress);
    DDX_Control(pDX, IDC_AUTO_ADDRESS_SPIN, m_spAddress);
    DDX_Control(pDX, IDC_AUTO_TIMEOUT, m_cbTimeout);
}

BOOL CPgeAuto::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the controls. It has to come before the
    // Read calls and before the button is disabled, since both need attached windows.
    CPropertyPage::OnInitDialog();
    // Null when the parent is not a CPropSheetProperties. The page then comes up with its fields
    // unread, and a click on the search button ends before StartSearch.
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Gerät '%s'", LogDevice().GetString());
    if (m_pSheet == nullptr) {
        K4TRACE(TRC_ANOMALY, "OnInitDialog: ", "<< return: kein Blatt");
        return TRUE;
    }
    const CString sDevice = LogDevice();
    m_edAddress.Read(sDevice, "ts_adr", &m_spAddress, &m_stAddress);
    m_chkCheckAddress.Read(sDevice, "check_own_addr");
    m_cbTimeout.Read(sDevice, "L4_TIMEOUT");

    std::string sOpenConnection;
    // The search opens the driver for this device itself, so it is not offered while the device is
    // marked as an open connection. A mark that cannot be read counts as not set.
    if (KVCF_LogDeviceGetNdi(sDevice, "OpenConnection", sOpenConnection) == 0 &&
        CString(sOpenConnection).CompareNoCase("true") == 0) {
        K4TRACE(TRC_INFO, "OnInitDialog: ", "Verbindung offen: Netz suchen gesperrt");
        m_btFindNetwork.EnableWindow(FALSE);
    }
    // Appears again when a search has been opened asynchronously.
    HideItem(IDC_AUTO_CANCEL_SEARCH);

    char szDebug[kBufferSize] = {};
    unsigned long nLength = kBufferSize;
    // Debug output needs a successful read and the text "true" in upper or lower case; a missing
    // value leaves it off.
    m_bDebug = LogDeviceGetValue(sDevice, "Debug", szDebug, &nLength) == 0 &&
               CString(szDebug).CompareNoCase("true") == 0;
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: TRUE, Debug %d", m_bDebug);
    return TRUE;
}

BOOL CPgeAuto::OnSetActive() {
    k4param::ShowOthersChanges(this);
    return CPropertyPage::OnSetActive();
}

// Usable before the controls are attached: without a window the check counts as off. The answer
// decides whether the address check time enters the estimate and whether an address conflict gets
// its own message.
BOOL CPgeAuto::AddressCheckOn() const {
    return m_chkCheckAddress.GetSafeHwnd() != nullptr && m_chkCheckAddress.GetCheck() == BST_CHECKED;
}

// A failed write is only traced. The search goes on with whatever soft_entry the device holds.
void CPgeAuto::WriteSoftEntry(LPCSTR lpszValue) {
    const K4STATUS nStatus = LogDeviceSetValue(LogDevice(), "soft_entry", lpszValue);
    K4TRACE(TRC_INFO, "WriteSoftEntry: ", "soft_entry '%s': Status %d", lpszValue, nStatus);
}

void CPgeAuto::OnButtonAutoConfigGo() {
    K4TRACE(TRC_START, "OnButtonAutoConfigGo: ", ">> start: Gerät '%s'", LogDevice().GetString());
    // The station parameters are stored for good when a search starts: an address outside its range
    // would be kept even if the sheet is cancelled, so it is checked first (the field says why).
    if (m_edAddress.Validate() != K4_SPIN_VALID) {
        K4TRACE(TRC_RETURN, "OnButtonAutoConfigGo: ", "<< return: Adresse ungültig, keine Suche");
        return;
    }
    CWaitCursor wait;
    m_edAddress.Write();
    m_cbTimeout.Write();
    m_chkCheckAddress.Write();
    // State of an earlier search is cleared here. Left in place, an old m_bSyncOpen would make
    // phase 2 skip the asynchronous open, and an old status of 0 would let a text remembered
    // earlier be written back.
    m_bSyncOpen = FALSE;
    m_nSoftEntryState = kSoftEntryUnread;
    if (m_pSheet == nullptr) {
        K4TRACE(TRC_ANOMALY, "OnButtonAutoConfigGo: ", "<< return: kein Blatt");
        return;
    }
    StartSearch();
}

void CPgeAuto::StartSearch() {
    const CString sDevice = LogDevice();
    char szSoftEntry[kBufferSize] = {};
    unsigned long nLength = kBufferSize;
    // soft_entry and baudrate are both remembered before anything is written. Reading them later
    // would pick up the search's own values, and PutBackSearchValues would then restore those.
    m_nSoftEntryState = LogDeviceGetValue(sDevice, "soft_entry", szSoftEntry, &nLength);
    if (m_nSoftEntryState == 0)
        m_sSoftEntry = szSoftEntry;
    bool bRead = false;
    // bRead tells a device without a baudrate from one whose value is empty. Restoring deletes the
    // value in the first case and writes it in the second.
    m_sBaudrate = k4param::ReadValue(sDevice, "baudrate", CString(), &bRead);
    m_bBaudrateRead = bRead ? TRUE : FALSE;
    m_bBaudrateWritten = FALSE;
    K4TRACE(TRC_INFO, "OnButtonAutoConfigGo: ", "soft_entry '%s' Status %ld", m_sSoftEntry.GetString(),
            static_cast<long>(m_nSoftEntryState));
    WriteSoftEntry(kSoftEntryPhase1);

    // Kept in a member because phase 2 opens the link again with the same window.
    m_hWndNotify = GetSafeHwnd();
    LONG r = m_pFlc->Open(FLC_OPEN_ASYNC, sDevice, m_hWndNotify, WM_SCP_EVENT, kTagStartPhase1);
    if (r < 0) {
        // A refused asynchronous open may still hold a handle (its message or first request
        // failed): it is closed before the synchronous one replaces it, or it leaks.
        m_pFlc->Close();
        r = m_pFlc->Open(FLC_OPEN_SYNC, sDevice, m_hWndNotify, WM_SCP_EVENT, 0);
        m_bSyncOpen = TRUE;
    }
    if (r < 0) {
        // Fetched before AutoErr, which closes the link, so that the error still belongs to the
        // failed open.
        const LONG nError = SCP_get_errno();
        K4TRACE(TRC_ANOMALY, "OnButtonAutoConfigGo: ", "Öffnen fehlgeschlagen %ld, Fehler 0x%lX",
                static_cast<long>(r), static_cast<long>(nError));
        if (nError == K4ONLINX_ERR_ADDRESS_IN_USE && AddressCheckOn())
            AutoErrMsg(IDS_ADDRESS_IN_USE);
        AutoErr();
        AutoErrMsg(IDS_AUTO_COMM_ERROR);
        m_pFlc->Close();
        K4TRACE(TRC_RETURN, "OnButtonAutoConfigGo: ", "<< return: nicht geöffnet");
        return;
    }
    // After a synchronous open the report request goes out from here. After an asynchronous one
    // the start confirmation must arrive first, and OnStartResult sends the request. Cancel Search
    // is shown only in the asynchronous case.
    if (r == OPEN_SYNC) {
        const LONG nSend = m_pFlc->Send(scp::FDL_GET_REPORT, kTagReportPhase1, scp::kReportDataLength);
        if (nSend != 0) {
            AutoErr();
            AutoErrMsg(IDS_AUTO_COMM_ERROR);
            K4TRACE(TRC_RETURN, "OnButtonAutoConfigGo: ", "<< return: Anfrage nicht gesendet 0x%lX",
                    static_cast<long>(nSend));
            return;
        }
    } else if (r == OPEN_ASYNC) {
        ShowItem(IDC_AUTO_CANCEL_SEARCH);
    }
    m_btFindNetwork.EnableWindow(FALSE);

    // The animation control is created by the first search and kept. StopProgress merely closes
    // the clip and hides the window, so a later search opens the clip again in the same control.
    CWnd* pArea = GetDlgItem(IDC_AUTO_ANIMATION_AREA);
    if (pArea != nullptr) {
        pArea->GetClientRect(&m_rcAnimate);
        if (m_animate.GetSafeHwnd() == nullptr)
            m_animate.Create(WS_CHILD | WS_VISIBLE | ACS_CENTER | ACS_TRANSPARENT | ACS_AUTOPLAY, m_rcAnimate,
                             pArea, IDC_AUTO_ANIMATION);
        m_animate.ShowWindow(SW_SHOW);
        m_animate.Open(IDR_AVI_SEARCH);
        m_animate.Play(0, static_cast<UINT>(-1), 1);
    }
    // Set once the open has succeeded and any direct request has been accepted; the failure paths
    // above return with it still FALSE. OnKillActive and EndSearch rely on it to know whether
    // there is a search to stop.
    m_bRunning = TRUE;
    SetFocus();
    K4TRACE(TRC_RETURN, "OnButtonAutoConfigGo: ", "<< return: Suche läuft, %s geöffnet",
            r == OPEN_ASYNC ? "asynchron" : "synchron");
}

LRESULT CPgeAuto::OnAsyncScpEvent(WPARAM wParam, LPARAM lParam) {
    K4TRACE(TRC_START, "OnAsyncScpEvent: ", ">> start: Handle %ld", static_cast<long>(m_pFlc->m_hPbDriver));
    // On the stack: the results dialog reads the report from here while it runs inside this handler.
    BYTE abBlock[scp::kBlockSize] = {};
    WORD wLength = 0;
    // An event that brings no data changes neither the status tag nor the state of the search.
    if (m_pFlc->Receive(abBlock, &wLength) < 0 || wLength == 0) {
        K4TRACE(TRC_RETURN, "OnAsyncScpEvent: ", "<< return: nichts empfangen");
        return 0;
    }
    const FlcConfirmation c = FlcReadConfirmation(abBlock, wLength);
    switch (c.nKind) {
    case FlcConfirmation::NOTHING:
    case FlcConfirmation::FOREIGN:
    case FlcConfirmation::OTHER_SERVICE:
        K4TRACE(TRC_RETURN, "OnAsyncScpEvent: ", "<< return: Block übergangen (Art %d)", c.nKind);
        return 0;
    case FlcConfirmation::TOO_SHORT:
    case FlcConfirmation::WRONG_OPCODE:
    case FlcConfirmation::REPORT_OUTSIDE:
        // A block the page cannot read ends the search without a message, as a failed receive.
        K4TRACE(TRC_ANOMALY, "OnAsyncScpEvent: ", "unlesbarer Block: Art %d Länge %u", c.nKind, wLength);
        // A block that is too short carries no tag to take over, so the previous one stays.
        if (c.nKind != FlcConfirmation::TOO_SHORT)
            m_wStatusTag = c.wStatusTag;
        AutoErr();
        m_pFlc->Close();
        K4TRACE(TRC_RETURN, "OnAsyncScpEvent: ", "<< return: Suche beendet");
        return 0;
    case FlcConfirmation::START_RESULT:
        // Stored before the call, because OnStartResult and OnReport read the phase from this
        // member and not from a parameter.
        m_wStatusTag = c.wStatusTag;
        OnStartResult(c.wResponse, c.wErrorNumber);
        break;
    case FlcConfirmation::REPORT:
        m_wStatusTag = c.wStatusTag;
        OnReport(c.wLStatus, c.wErrorNumber, c.pReport);
        break;
    }
    K4TRACE(TRC_RETURN, "OnAsyncScpEvent: ", "<< return: Status %u", m_wStatusTag);
    return 0;
}

void CPgeAuto::ShowOpenFailure(LONG nErrorNumber) {
    AutoErrMsg(nErrorNumber == K4ONLINX_ERR_ADDRESS_IN_USE && AddressCheckOn() ? IDS_ADDRESS_IN_USE
                                                                               : IDS_AUTO_COMM_ERROR);
}

// Second step of an asynchronous open, for both phases. On success it asks for the report with the
// tag of the same phase: start tag 3 leads to report tag 5, any other to 4.
void CPgeAuto::OnStartResult(WORD wResponse, WORD wErrorNumber) {
    K4TRACE(TRC_INFO, "OnAsyncScpEvent: ", "Startergebnis %u Fehler 0x%X Status %u", wResponse, wErrorNumber,
            m_wStatusTag);
    if (wResponse != scp::kResponseOk) {
        // The search is taken down before the message appears, so the page is already back in its
        // idle state while the user reads it.
        AutoErr();
        m_pFlc->Close();
        ShowOpenFailure(wErrorNumber);
        return;
    }
    // A refused report request would leave the search waiting for a report that never comes.
    const LONG nSend = m_pFlc->Send(scp::FDL_GET_REPORT,
                                    m_wStatusTag == kTagStartPhase2 ? kTagReportPhase2 : kTagReportPhase1,
                                    scp::kReportDataLength);
    if (nSend != 0) {
        K4TRACE(TRC_ANOMALY, "OnAsyncScpEvent: ", "Berichtsanfrage abgelehnt 0x%lX",
                static_cast<long>(nSend));
        AutoErr();
        AutoErrMsg(IDS_AUTO_COMM_ERROR);
    }
}

// pReport points into the buffer of OnAsyncScpEvent and must not be kept after this call returns.
// A full result opens the results dialog, a rate alone leads from phase 1 to phase 2, and the
// remaining outcomes end the search.
void CPgeAuto::OnReport(WORD wLStatus, WORD wErrorNumber, const BYTE* pReport) {
    K4TRACE(TRC_INFO, "OnAsyncScpEvent: ", "Bericht l_status 0x%X Fehler 0x%X Status %u", wLStatus,
            wErrorNumber, m_wStatusTag);
    if (m_pSheet == nullptr)
        return;
    const CString sDevice = LogDevice();
    if (wLStatus == scp::kLStatusFound) {
        // The search finished: what the results dialog does with the rate stands.
        m_bBaudrateWritten = FALSE;
        // The dialog runs its own message loop, in which the timer would go on counting and
        // stepping the bar. The display is therefore stopped first, while AutoErr closes the link
        // and restores soft_entry after the dialog.
        StopProgress();
        {
            CDialogAutoResults dlg(this, sDevice, pReport);
            dlg.DoModal();
        }
        AutoErr();
    } else if (wLStatus == scp::kLStatusNoConfigData) {
        AutoErr();
        m_pFlc->Close();
        ShowOpenFailure(wErrorNumber);
        AutoErr();
    } else if (wLStatus == scp::ONLY_BAUDRATE_FOUND) {
        CString sRate;
        sRate.Format("%u", pReport[scp::kRepBaudrate]);
        // The key is stored first because the display text is looked up from the value in the
        // device. If the lookup fails, sRate stays the plain number.
        const BOOL bWritten = LogDeviceSetValue(sDevice, "baudrate", sRate) == 0;
        // Only ever set here, not cleared on failure: a failed write in phase 2 must not hide that
        // phase 1 has already replaced the device's rate.
        if (bWritten)
            m_bBaudrateWritten = TRUE;
        BOOL bNamed = FALSE;
        if (bWritten) {
            std::string sText;
            bNamed = KVCF_LogDeviceGetEnumStringLang(sDevice, "baudrate", sText) == 0;
            if (bNamed)
                sRate = sText.c_str();
        }
        // The tag decides what a rate alone means: after phase 1 the search continues, after phase
        // 2 it is over.
        if (m_wStatusTag == kTagReportPhase1) {
            StartPhase2(pReport[scp::kRepBaudrate], sRate);
        } else {
            // The second phase heard only the rate again: the search ends either way, and the
            // rate it stored for naming goes back to the one the device had (AutoErr).
            if (bWritten && bNamed) {
                StopProgress();
                CString sText;
                sText.Format(sLoadResString(IDS_AUTO_ONLY_RATE), sRate.GetString());
                nMessageBox(this, sText, sLoadResString(IDS_AUTO_CAPTION), MB_OK | MB_ICONEXCLAMATION,
                            IDS_AUTO_ONLY_RATE);
            }
            AutoErr();
            if (!bWritten || !bNamed) {
                K4TRACE(TRC_ANOMALY, "OnAsyncScpEvent: ", "Rate nicht speicherbar oder ohne Namen");
                AutoErrMsg(IDS_AUTO_COMM_ERROR);
            }
        }
    } else {
        AutoErrMsg(IDS_AUTO_COMM_ERROR);
        AutoErr();
    }
}

// Changes the running search over to the second phase: stores the new soft_entry, shows the
// estimate, then closes the link and opens it again. The outcome arrives later through
// OnAsyncScpEvent, as in phase 1.
void CPgeAuto::StartPhase2(int nRateKey, CString sRate) {
    K4TRACE(TRC_START, "StartPhase2: ", ">> start: Rate '%s' synchron %d", sRate.GetString(), m_bSyncOpen);
    const CString sDevice = LogDevice();
    // Written before the link is closed and reopened, in the same order as in StartSearch, so that
    // the new value is in place when the driver is opened.
    WriteSoftEntry(kSoftEntryPhase2);

    const Phase2Times& t = Phase2TimesOf(nRateKey);
    m_nBaseMs = t.nBaseMs;
    m_nAddrCheckMs = t.nAddrCheckMs;
    m_nExtraMs = t.nExtraMs;
    // Key 3 without the address check gives 10000 + 960 + 1500 = 12460 ms, so 12 s. Key 0 with the
    // check gives 70000 + 3630 + 1500 + 413000 = 488130 ms, so 488 s, shown as "8 min 8 sec".
    LONG nTotal = m_nBaseMs + m_nExtraMs + kPhase2SpareMs;
    if (AddressCheckOn())
        nTotal += m_nAddrCheckMs;
    m_nEstimatedSec = nTotal / 1000;
    const LONG nRemainderMs = nTotal % 1000;
    m_nElapsedSec = 0;
    m_progress.SetPos(0);

    ShowItem(IDC_AUTO_RATE_LABEL);
    // The elapsed time and the bar are shown only for a search that was opened asynchronously.
    if (!m_bSyncOpen) {
        ShowItem(IDC_AUTO_ELAPSED_LABEL);
        ShowItem(IDC_AUTO_ELAPSED);
        ShowItem(IDC_AUTO_PROGRESS);
    }
    ShowItem(IDC_AUTO_WAITING);
    ShowItem(IDC_AUTO_ESTIMATE_LABEL);
    CString sEstimate;
    if (m_nEstimatedSec < kSecondsPerMinute)
        sEstimate.Format("%d,%d sec", static_cast<int>(m_nEstimatedSec), static_cast<int>(nRemainderMs));
    else
        sEstimate = SecondsText(m_nEstimatedSec);
    if (CWnd* pEstimate = ShowItem(IDC_AUTO_ESTIMATE))
        pEstimate->SetWindowText(sEstimate);
    SetTimer(IDT_AUTO_ELAPSED, kElapsedPeriodMs);
    if (CWnd* pRate = ShowItem(IDC_AUTO_RATE))
        pRate->SetWindowText(sRate);

    // The sleeps and the synchronous open below hold up this thread, and with it the painting of
    // the page. Setting the texts again brings the labels up to date before that.
    if (m_bSyncOpen) {
        RefreshItem(IDC_AUTO_RATE_LABEL);
        RefreshItem(IDC_AUTO_WAITING);
        RefreshItem(IDC_AUTO_ESTIMATE_LABEL);
        if (CWnd* pEstimate = GetDlgItem(IDC_AUTO_ESTIMATE))
            pEstimate->SetWindowText(sEstimate);
        SetDebugText("Seachr Baud - vor close");
        ::Sleep(kSettleMs);
    }
    m_pFlc->Close();
    if (m_bSyncOpen)
        ::Sleep(kSettleMs);

    SetDebugText("vor open");
    LONG r = -1;
    bool bOpened = false;
    // A search that had to open synchronously in phase 1 does not try the asynchronous way again.
    // One that is refused here falls back to the synchronous open below.
    if (!m_bSyncOpen) {
        r = m_pFlc->Open(FLC_OPEN_ASYNC, sDevice, m_hWndNotify, WM_SCP_EVENT, kTagStartPhase2);
        bOpened = r >= 0;
    }
    if (!bOpened) {
        m_pFlc->Close(); // what a refused asynchronous open may still hold
        SetDebugText("open_sync");
        ::Sleep(kSettleMs);
        r = m_pFlc->Open(FLC_OPEN_SYNC, sDevice, m_hWndNotify, WM_SCP_EVENT, 0);
        SetDebugText("nach open_sync");
    }
    // As in StartSearch, a synchronous open is followed by the report request at once. An
    // asynchronous one needs nothing more here, since OnStartResult sends the request.
    if (r == OPEN_SYNC) {
        if (m_pFlc->Send(scp::FDL_GET_REPORT, kTagReportPhase2, scp::kReportDataLength) != 0) {
            AutoErrMsg(IDS_AUTO_COMM_ERROR);
            AutoErr();
        }
    } else if (r < 0) {
        AutoErrMsg(IDS_AUTO_COMM_ERROR);
        AutoErr();
    }
    K4TRACE(TRC_RETURN, "StartPhase2: ", "<< return: Öffnen %ld, geschätzt %ld s", static_cast<long>(r),
            static_cast<long>(m_nEstimatedSec));
}

void CPgeAuto::OnTimer(UINT_PTR nIDEvent) {
    K4TRACE(TRC_START, "OnTimer: ", ">> start: Zeitgeber %lu", static_cast<unsigned long>(nIDEvent));
    if (nIDEvent == IDT_AUTO_ELAPSED) {
        // Counts timer ticks of one second and not clock time, so the display can lag when the
        // thread is held up.
        ++m_nElapsedSec;
        StepIt();
        SetFocus();
    }
    CPropertyPage::OnTimer(nIDEvent);
}

void CPgeAuto::StepIt() {
    if (CWnd* pElapsed = GetDlgItem(IDC_AUTO_ELAPSED))
        pElapsed->SetWindowText(SecondsText(m_nElapsedSec));
    // Whole percent, rounded down: 1 s of 12 gives 8, 6 s gives 50 and 15 s gives 125. The test
    // guards the division, since the estimate is 0 until phase 2 has computed one.
    const int nPos = m_nEstimatedSec != 0 ? static_cast<int>(m_nElapsedSec * 100 / m_nEstimatedSec) : 0;
    K4TRACE(TRC_INFO, "StepIt: ", "%ld s von %ld s, Position %d", static_cast<long>(m_nElapsedSec),
            static_cast<long>(m_nEstimatedSec), nPos);
    // Past the estimate the position goes on beyond 100; the bar stays full.
    m_progress.SetPos(nPos);
}

// Can be called again when nothing is shown: hiding a hidden control or ending a timer that is not
// running does no harm. OnReport uses this on its own before a dialog or message, and the cancel
// path calls it again afterwards.
void CPgeAuto::StopProgress() {
    K4TRACE(TRC_START, "StopProgress: ", ">> start: %ld s abgelaufen", static_cast<long>(m_nElapsedSec));
    if (m_animate.GetSafeHwnd() != nullptr) {
        m_animate.Stop();
        m_animate.Close();
        m_animate.ShowWindow(SW_HIDE);
    }
    for (int nID : {IDC_AUTO_RATE, IDC_AUTO_RATE_LABEL, IDC_AUTO_WAITING, IDC_AUTO_PROGRESS,
                    IDC_AUTO_ESTIMATE_LABEL, IDC_AUTO_ESTIMATE, IDC_AUTO_ELAPSED_LABEL, IDC_AUTO_ELAPSED})
        HideItem(nID);
    KillTimer(IDT_AUTO_ELAPSED);
}

// Common way out of a search, used by the button, AutoErr, EndSearch, OnKillActive and OnCancel.
// It also runs when no search is active, so each step must tolerate that.
void CPgeAuto::OnBtCancelNetSearch() {
    K4TRACE(TRC_START, "OnBtCancelNetSearch: ", ">> start: läuft %d soft_entry-Status %ld", m_bRunning,
            static_cast<long>(m_nSoftEntryState));
    m_pFlc->Close();
    // The controls below need the page window; without one, closing the link is all that happens.
    if (GetSafeHwnd() == nullptr)
        return;
    m_btFindNetwork.EnableWindow(TRUE);
    HideItem(IDC_AUTO_CANCEL_SEARCH);
    if (m_animate.GetSafeHwnd() != nullptr) {
        m_animate.ShowWindow(SW_HIDE);
        if (m_bRunning) {
            m_animate.Stop();
            m_animate.Close();
            m_animate.ShowWindow(SW_HIDE);
        }
    }
    StopProgress();
    m_bRunning = FALSE;
    PutBackSearchValues();
    K4TRACE(TRC_RETURN, "OnBtCancelNetSearch: ", "<< return");
}

void CPgeAuto::PutBackSearchValues() {
    if (m_pSheet == nullptr)
        return;
    const CString sDevice = LogDevice();
    // A soft_entry that could not be read at the start keeps the detection value: what it was is
    // not known.
    if (m_nSoftEntryState == 0)
        WriteSoftEntry(m_sSoftEntry);
    // If the device had rate key 3 and phase 1 stored 6, the 3 is written back; if it had none,
    // the value is deleted.
    if (m_bBaudrateWritten) {
        // 2027-01-03: the rate heard in phase 1 was left over the device's own one when the search
        // ended early or found nothing more.
        if (m_bBaudrateRead)
            LogDeviceSetValue(sDevice, "baudrate", m_sBaudrate);
        else
            LogDeviceDelValue(sDevice, "baudrate");
        // Cleared so that a second pass, as when AutoErr runs twice for one report, does not
        // overwrite a rate stored in the meantime.
        m_bBaudrateWritten = FALSE;
        K4TRACE(TRC_INFO, "PutBackSearchValues: ", "baudrate '%s' zurück (vorhanden %d)",
                m_sBaudrate.GetString(), m_bBaudrateRead);
    }
}

void CPgeAuto::EndSearch() {
    K4TRACE(TRC_START, "EndSearch: ", ">> start: läuft %d", m_bRunning);
    if (m_bRunning)
        OnBtCancelNetSearch();
    K4TRACE(TRC_RETURN, "EndSearch: ", "<< return");
}

// Ends a search that is over, with or without a result, and shows no message itself; callers add
// one through AutoErrMsg.
void CPgeAuto::AutoErr() {
    K4TRACE(TRC_START, "AutoErr: ", ">> start: soft_entry-Status %ld", static_cast<long>(m_nSoftEntryState));
    OnBtCancelNetSearch();
    if (m_nSoftEntryState == 0) {
        WriteSoftEntry(m_sSoftEntry);
        // No longer 0, so later calls leave soft_entry alone until the next search reads it again.
        m_nSoftEntryState = kSoftEntryPutBack;
    }
    K4TRACE(TRC_RETURN, "AutoErr: ", "<< return: soft_entry-Status %ld",
            static_cast<long>(m_nSoftEntryState));
}

void CPgeAuto::AutoErrMsg(UINT iErrStrId) {
    K4TRACE(TRC_INFO, "AutoErrMsg: ", "Meldung %u", iErrStrId);
    nMessageBox(this, sLoadResString(iErrStrId), sLoadResString(IDS_AUTO_CAPTION), MB_OK | MB_ICONEXCLAMATION,
                iErrStrId);
}

BOOL CPgeAuto::OnKillActive() {
    K4TRACE(TRC_START, "OnKillActive: ", ">> start: läuft %d", m_bRunning);
    if (m_bRunning) {
        const int nAnswer =
            nMessageBox(this, sLoadResString(IDS_AUTO_NOT_FINISHED), sLoadResString(IDS_AUTO_CAPTION),
                        MB_YESNO | MB_ICONEXCLAMATION, IDS_AUTO_NOT_FINISHED);
        // Yes keeps the page active and the search running. Any other answer cancels the search,
        // and leaving the page then depends on the address check below.
        if (nAnswer == IDYES) {
            K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: FALSE, Suche läuft weiter");
            return FALSE;
        }
        OnBtCancelNetSearch();
    }
    // Returning FALSE keeps the page active, so an address outside its range cannot be left
    // behind. The property sheet also asks the active page this way before OK, which is why OnOK
    // writes without validating again.
    if (m_edAddress.Validate() != K4_SPIN_VALID) {
        K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: FALSE, Adresse ungültig");
        return FALSE;
    }
    const BOOL bResult = CPropertyPage::OnKillActive();
    K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: %d", bResult);
    return bResult;
}

void CPgeAuto::OnOK() {
    K4TRACE(TRC_START, "OnOK: ", ">> start: Gerät '%s'", LogDevice().GetString());
    // A read-only sheet only shows.
    if (m_pSheet != nullptr && !m_pSheet->m_bReadOnly) {
        m_edAddress.Write();
        m_cbTimeout.Write();
        m_chkCheckAddress.Write();
    }
    CPropertyPage::OnOK();
    K4TRACE(TRC_RETURN, "OnOK: ", "<< return");
}

void CPgeAuto::OnCancel() {
    K4TRACE(TRC_START, "OnCancel: ", ">> start: läuft %d", m_bRunning);
    // Restores soft_entry and the rate. The address, timeout and check box values stored when a
    // search was started are not taken back.
    OnBtCancelNetSearch();
    CPropertyPage::OnCancel();
    K4TRACE(TRC_RETURN, "OnCancel: ", "<< return");
}

// Returns the control so that the caller can set its text in one step. The result is null for ID 0
// or a control the page does not have, so it must be tested.
CWnd* CPgeAuto::ShowItem(int nID) {
    if (nID == 0)
        return nullptr;
    CWnd* pItem = GetDlgItem(nID);
    if (pItem != nullptr)
        pItem->ShowWindow(SW_SHOW);
    return pItem;
}

void CPgeAuto::HideItem(int nID) {
    if (nID == 0)
        return;
    if (CWnd* pItem = GetDlgItem(nID))
        pItem->ShowWindow(SW_HIDE);
}

void CPgeAuto::RefreshItem(int nID) {
    // Goes through ShowItem, so a hidden control becomes visible as well. Writing the control's
    // own text back makes it draw itself again.
    if (CWnd* pItem = ShowItem(nID)) {
        CString sText;
        pItem->GetWindowText(sText);
        pItem->SetWindowText(sText);
    }
}

void CPgeAuto::SetDebugText(LPCSTR lpszText) {
    if (!m_bDebug)
        return;
    // Debug steps are written over the waiting text and not into a field of their own.
    if (CWnd* pText = ShowItem(IDC_AUTO_WAITING))
        pText->SetWindowText(lpszText);
}
