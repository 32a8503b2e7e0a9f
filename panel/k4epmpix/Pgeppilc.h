// The PPI cable page of the main sheet: the port through which the computer reaches the cable
// (a serial port or USB) and whether a modem is used, where port and board allow one.
#pragma once

#include "panel/k4epmpix/k4ChkBox.h"
#include "panel/k4epmpix/k4CmbBoxComUsbPCPPICableUSB.h"
#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPagePpiCable : public CPropertyPage {
public:
    CPropPagePpiCable();
    ~CPropPagePpiCable() override;

    BOOL OnInitDialog() override;
    // Untouched fields show what another program stored while the page was not active.
    BOOL OnSetActive() override;
    BOOL OnKillActive() override;
    void DoDataExchange(CDataExchange* pDX) override;

    // The text below the modem box; it stays empty.
    void UpdateModemText();
    // The modem box is offered for a serial port, on the modem cable only when the device says so.
    void UpdateModemEnable();

    CPropSheetProperties* m_pSheet = nullptr;
    CString m_sDeviceID;
    CStatic m_stModemText;
    CParamCheckBox m_chkModem;
    CParamComboBoxComUsbPCPPICableUSB m_cbPort;

    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnUseModem();
    afx_msg void OnSelchangePort();

private:
    bool IsReadOnly() const;
    // Writes the chosen port, never the placeholder of a computer without ports.
    void WritePort();
};
