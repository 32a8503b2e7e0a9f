// The automatic bus profile identification page: finds the bus parameters of the connected network
// through the bus driver, in up to two phases, and shows what it found in the results dialog.
#pragma once

#include "__src/flc.h"
#include "panel/k4epmpix/k4ChkBox.h"
#include "panel/k4epmpix/k4CmbBox.h"
#include "panel/k4epmpix/k4SpinE.h"
#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPgeAuto : public CPropertyPage {
public:
    CPgeAuto();
    // The page on another link than the module's (a test's or another module's).
    explicit CPgeAuto(FLC* pFlc);
    ~CPgeAuto() override;

    CPropSheetProperties* m_pSheet = nullptr;
    CString m_sSoftEntry;
    LONG m_nSoftEntryState = 1000;
    FLC* m_pFlc;
    CAnimateCtrl m_animate;
    CRect m_rcAnimate;
    BOOL m_bRunning = FALSE;
    BOOL m_bSyncOpen = FALSE;
    BOOL m_bDebug = FALSE;
    WORD m_wStatusTag = 0;
    HWND m_hWndNotify = nullptr;
    LONG m_nBaseMs = 10000;
    LONG m_nAddrCheckMs = 23992;
    LONG m_nExtraMs = 960;
    LONG m_nEstimatedSec = 0;
    LONG m_nElapsedSec = 0;

    CProgressCtrl m_progress;
    CParamCheckBoxChkAddr m_chkCheckAddress;
    CButton m_btFindNetwork;
    CParamSpinEdit m_edAddress;
    CStatic m_stAddress;
    CSpinButtonCtrl m_spAddress;
    CParamComboBoxSpecializedList m_cbTimeout;

    // Ends a running search as Cancel Search does (the end of the user's session); nothing
    // without one.
    void EndSearch();

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    // Untouched fields show what another program stored while the page was not active.
    BOOL OnSetActive() override;
    void OnOK() override;
    void OnCancel() override;
    BOOL OnKillActive() override;

    afx_msg void OnButtonAutoConfigGo();
    afx_msg void OnBtCancelNetSearch();
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    afx_msg LRESULT OnAsyncScpEvent(WPARAM wParam, LPARAM lParam);

    void AutoErrMsg(UINT iErrStrId);
    void AutoErr();
    void StepIt();
    void StopProgress();
    CWnd* ShowItem(int nID);
    void HideItem(int nID);
    void RefreshItem(int nID);
    void SetDebugText(LPCSTR lpszText);

    DECLARE_MESSAGE_MAP()

private:
    // The search has begun for the device: reads and sets soft_entry, opens the driver.
    void StartSearch();
    void OnStartResult(WORD wResponse, WORD wErrorNumber);
    void OnReport(WORD wLStatus, WORD wErrorNumber, const BYTE* pReport);
    // The rate key as the driver reported it, sRate its display text.
    void StartPhase2(int nRateKey, CString sRate);
    // Message 107 when the driver found the own address in use and the check is on, else 100.
    void ShowOpenFailure(LONG nErrorNumber);
    BOOL AddressCheckOn() const;
    CString LogDevice() const;
    void WriteSoftEntry(LPCSTR lpszValue);
    // Puts soft_entry and the rate phase 1 stored back as they were before the search.
    void PutBackSearchValues();

    CString m_sBaudrate;             // baudrate when the search began
    BOOL m_bBaudrateRead = FALSE;    // ... and whether it had one
    BOOL m_bBaudrateWritten = FALSE; // the search stored the rate it heard in phase 1
};
