// The PPI page of the main sheet: station and network parameters of a PPI access point, the rules
// that decide from the board, the modem and an open connection which network options can be
// changed, and the layer-4 driver that follows from the options.
#pragma once

#include "panel/k4epmpix/k4ChkBox.h"
#include "panel/k4epmpix/k4CmbBox.h"
#include "panel/k4epmpix/k4SpinE.h"
#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPagePPI : public CPropertyPage {
public:
    CPropPagePPI();
    ~CPropPagePPI() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Applies the option rules to the two network options; chooses L4DRIVER as they decide.
    void MultiMasterNetworkPossible();
    // Chooses the driver of the options checked now: advanced PPI, else multi-master, else none.
    // It reaches the store when the page is left or accepted (StoreL4Drv), never by a click alone.
    void SetL4Drv();
    // The board's PPI and advanced-PPI drivers; 1 when both are known, else 0.
    int GetPpiDrivers(CString& sPpiDriver, CString& sDptDriver);
    // 1 when the driver (the one chosen on the page, else the stored one) is the board's
    // advanced-PPI driver and L4_FORCE_DPT allows it.
    int IsAdvancedPpiActive();

    CPropSheetProperties* m_pSheet = nullptr;
    CParamCheckBox m_chkAdvancedPpi;
    CStatic m_stAddressLabel;
    CSpinButtonCtrl m_spinAddress;
    CParamSpinEdit m_edAddress;
    CParamComboBoxSpecializedList m_cbTimeout;
    CParamComboBoxAverageList m_cbHighestAddress;
    CParamComboBoxAverageList m_cbBaudrate;
    CParamCheckBox m_chkMultiMaster;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnCheckAdvancedPpi();
    afx_msg void OnCheckMultiMasterNet();
    afx_msg void OnSelchangeBaudrate();
    afx_msg void OnSelchangeHighestAddress();
    afx_msg void OnChangeAddress();
    afx_msg void OnSelchangeTimeout();
    afx_msg void OnTimer(UINT_PTR nIDEvent);

private:
    bool IsReadOnly() const;
    // Enables or disables a network option; never enables one in a read-only sheet.
    void EnableOption(CButton& box, BOOL bEnable);
    // Message 104 once per loaded module, then the cable page 100 ms later.
    void WarnLocalPortUnclear();
    // Writes the driver SetL4Drv chose when the store holds another one.
    void StoreL4Drv();

    CString m_sL4Driver; // chosen by SetL4Drv, not stored yet; empty: none chosen
};
