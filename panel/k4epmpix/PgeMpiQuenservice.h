// The local-connection page of a remote adapter: a direct connection through a port of the
// computer, or a modem connection with remote service; the choice is kept in Device.
#pragma once

#include "panel/k4epmpix/k4CmbBox.h"
#include "panel/k4epmpix/k4CmbBoxComUsbPCAdapetrUSB.h"
#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPageMpiQuenservice : public CPropertyPage {
public:
    CPropPageMpiQuenservice();
    ~CPropPageMpiQuenservice() override;

    BOOL OnInitDialog() override;
    void OnOK() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // After Default: reminds the user to set the adapter's switch to the rate (not for USB).
    void ShowAdapterRateHint();

    CPropSheetProperties* m_pSheet = nullptr;
    CWnd* m_pBtnDirect = nullptr;
    CWnd* m_pBtnModem = nullptr;
    // The adapter takes its rate from its switch: the template's rate box is hidden, never bound.
    CParamComboBoxAverageList m_cbBaudrate;
    CParamComboBoxComUsbPCAdapetrUSB m_cbPort;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnDirectConnection();
    afx_msg void OnModemConnection();
    afx_msg void OnSelchangePort();

private:
    void EnableDefault();
    bool IsReadOnly() const;

    CString m_sBoundDevice; // Device as stored when the page was set up
};
