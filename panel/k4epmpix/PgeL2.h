// The PROFIBUS page of the main sheet: station parameters (address, address check, only master,
// timeout), network parameters (transmission rate, highest station address, bus profile), the
// network configuration from which the target rotation time follows, and the bus parameter sheet.
#pragma once

#include "panel/k4epmpix/k4ChkBox.h"
#include "panel/k4epmpix/k4CmbBox.h"
#include "panel/k4epmpix/k4LstBox.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/k4SpinE.h"
#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPageL2 : public CPropertyPage {
public:
    CPropPageL2();
    ~CPropPageL2() override;

    BOOL OnInitDialog() override;
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // Masters and slaves count only for the Standard and Universal profiles.
    BOOL IsProfileForMasterSlaves();
    void EnableMastersSlaves();
    // DP_MODE, subnet_typ and ttr from the network configuration (Standard and Universal only).
    void WriteNetworkConfiguration();
    // ttr from masters, slaves, rate and profile.
    void CalcTTRdepMastersSlaves();

    CPropSheetProperties* m_pSheet = nullptr;
    BOOL m_bUserBusParams = FALSE;
    int m_nProfileSel = -1;
    CParamCheckBoxInvers m_chkOnlyMaster;
    CStatic m_stAddress;
    CParamSpinEdit m_editAddress;
    CSpinButtonCtrl m_spinAddress;
    CParamCheckBoxChkAddr m_chkCheckAddress;
    CParamComboBoxSpecializedList m_cmbTimeout;
    CParamComboBoxBaudrate m_cmbBaudrate;
    CParamComboBoxAverageList m_cmbHighestAddress;
    CParamListBoxBusProfile m_lstProfile;
    CButton m_btnBusParameters;
    CButton m_grpNetConfig;
    CButton m_chkUseNetConfig;
    CStatic m_stMasters;
    CParamSpinEdit m_editMasters;
    CSpinButtonCtrl m_spinMasters;
    CStatic m_stSlaves;
    CParamSpinEdit m_editSlaves;
    CSpinButtonCtrl m_spinSlaves;
    BOOL m_bOnlyMaster = FALSE;
    BOOL m_bUseNetConfig = FALSE;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnOnlyMaster();
    afx_msg void OnSelchangeHighestAddress();
    afx_msg void OnSelchangeBaudrate();
    afx_msg void OnSelchangeProfile();
    afx_msg void OnBusParameters();
    afx_msg void OnUseNetworkConfiguration();
    afx_msg void OnChangeAddress();
    afx_msg void OnSelchangeTimeout();

private:
    void EnableDefault();
    // A read-only sheet (open connection, configured by XDB, no write access) only shows.
    bool IsReadOnly() const;
    CString Device() const;
    // Binds masters and slaves; with bKeepChanged a field the user changed since it was shown
    // keeps its text.
    void BindMastersSlaves(bool bKeepChanged = false);
    // Masters and slaves with their labels and spin buttons.
    void EnableMastersSlavesFields(BOOL bEnable);
    // The stored value of the selected profile item, empty without a selection.
    CString SelectedProfileKey();
    // ttr from masters, slaves, rate and profile as it is to be stored; empty: nothing to store.
    CString ComputeTtr();
    // DP_MODE, subnet_typ and ttr as stored now and as the page's fields call for them now: after
    // the set-up and after the page's own changes of the store (a profile, the bus parameters).
    void BindNetworkConfiguration();

    k4param::DerivedValue m_dpMode;
    k4param::DerivedValue m_subnetTyp;
    k4param::DerivedValue m_ttr;
};
