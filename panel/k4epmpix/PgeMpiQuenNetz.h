// The network page of a remote adapter: only the timeout; the network and the other station
// parameters are assigned with the remote service.
#pragma once

#include "panel/k4epmpix/k4CmbBox.h"
#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPageMpiQuenNetz : public CPropertyPage {
public:
    CPropPageMpiQuenNetz();
    ~CPropPageMpiQuenNetz() override;

    BOOL OnInitDialog() override;
    // Untouched fields show what another program stored while the page was not active.
    BOOL OnSetActive() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    CPropSheetProperties* m_pSheet = nullptr;
    // The adapter's own list: over a modem only the long time-outs make sense.
    CParamComboBoxSpecializedList m_cbTimeout;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnSelchangeTimeout();
};
