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

    // Applies the option rules to the two network options; stores L4DRIVER as they decide.
    void MultiMasterNetworkPossible();
    // Stores the driver of the options checked now: advanced PPI, else multi-master, else none.
    void SetL4Drv();
    // The board's PPI and advanced-PPI drivers; 1 when both are known, else 0.
    int GetPpiDrivers(CString& sPpiDriver, CString& sDptDriver);
    // 1 when the stored driver is the board's advanced-PPI driver and L4_FORCE_DPT allows it.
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
};
