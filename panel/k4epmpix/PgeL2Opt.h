// The page of the bus parameter sheet: the PROFIBUS bus times of a device in bit times, the derived
// Trdy, Tid1 and Tid2 and the durations in milliseconds as the user types, the ordering checks when
// the page is left, and the write back.
#pragma once

#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/k4SpinE.h"
#include "platform/afx/afxwin.h"

class CPropSheetL2Options;

class CPropPageL2Options : public CPropertyPage {
public:
    CPropPageL2Options();
    ~CPropPageL2Options() override;

    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // The bus parameters in the order they are written.
    enum Field { kTslot, kMaxTsdr, kMinTsdr, kTset, kTqui, kTgap, kRetries, kTtr, kWatchdog, kFieldCount };

    CPropSheetL2Options* m_pSheet = nullptr;
    BOOL m_bReadOnly = FALSE;
    double m_dBaudKbps = -1.0;
    CStatic m_label[kFieldCount];
    CParamSpinEdit m_edit[kFieldCount];
    CSpinButtonCtrl m_spin[kFieldCount];
    CString m_sTid1;
    CString m_sTid2;
    CString m_sTrdy;
    CString m_sTtrMs;
    CString m_sWatchdogMs;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnChangeTimes();
    afx_msg void OnChangeTtr();
    afx_msg void OnChangeWatchdog();
    afx_msg void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar);

private:
    // The range check of one field; the spin edit shows its own message.
    bool IsInRange(Field field);
    // The ordering message 69 or 70 naming two fields; the focus goes to the field named by focus.
    void ReportOrder(UINT nMessage, const CString& sFirst, const CString& sSecond, Field focus);
    // A scaled field whose stored value is no number ("max" of ttr, an empty or garbled value) shows
    // a stand-in (0) that the user never typed: as long as the field still shows it, it is neither
    // checked nor written back, so the stored value keeps its form.
    bool IsUntouchedStandIn(Field field);
    // The text of derived time nDerived (trdy, tid1, tid2) as its static shows it.
    CString DerivedShown(int nDerived);
    void ShowMilliseconds(Field field, int nStatic, CString& sMember);

    CString m_sShown[kFieldCount];          // what each field showed when it was bound
    bool m_bStoredNumber[kFieldCount] = {}; // its stored value was a decimal number then
    k4param::DerivedValue m_derived[3];     // trdy, tid1, tid2 as stored and shown at set-up
};
