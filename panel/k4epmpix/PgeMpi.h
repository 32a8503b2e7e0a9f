// The MPI page of the main sheet: station parameters (address, only master, timeout) and network
// parameters (transmission rate, highest station address) of an MPI access point. Its values are
// stored when the page is left; its Cancel removes the temporary replication device.
#pragma once

#include "panel/k4epmpix/k4ChkBox.h"
#include "panel/k4epmpix/k4CmbBox.h"
#include "panel/k4epmpix/k4SpinE.h"
#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPageMPI : public CPropertyPage {
public:
    CPropPageMPI();
    ~CPropPageMPI() override;

    BOOL OnInitDialog() override;
    // Untouched fields show what another program stored while the page was not active.
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void OnOK() override;
    void OnCancel() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CPropSheetProperties* m_pSheet = nullptr;
    CStatic m_stAddress;
    CSpinButtonCtrl m_spinAddress;
    CParamSpinEdit m_editAddress;
    CParamComboBoxSpecializedList m_cmbTimeout;
    CParamComboBoxAverageList m_cmbHighestAddress;
    CParamComboBoxAverageList m_cmbBaudrate;
    CParamCheckBoxInvers m_chkOnlyMaster;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnSelchangeHighestAddress();
    afx_msg void OnSelchangeBaudrate();
    afx_msg void OnChangeAddress();
    afx_msg void OnSelchangeTimeout();
    afx_msg void OnOnlyMaster();

private:
    void EnableDefault();
    bool IsReadOnly() const;
    // The five controls in their order of writing.
    void WriteControls();
};
