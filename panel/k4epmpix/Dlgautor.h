// The detection results dialog: shows the network that the detection found and lets the user look
// at its bus parameters. The found values live in the device while the dialog is open.
#pragma once

#include "platform/afx/afxwin.h"

class CDialogAutoResults : public CDialog {
public:
    // pData: the report data of the confirmation, owned by the caller, valid while the dialog runs.
    CDialogAutoResults(CWnd* pParent, LPCSTR lpszLogDevice, const BYTE* pData);
    ~CDialogAutoResults() override;

    CWnd m_wndProfile; // edit 1101, attached so that it can be hidden
    CString m_sNetType;
    CString m_sHsa;
    CStatic m_stProfile;
    CButton m_btBusParameters;
    CString m_sBaudrate;
    CString m_sProfile;
    CString m_sLogDevice;
    const BYTE* m_pData;

protected:
    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    afx_msg void OnDestroy();
    afx_msg void OnBusParameters();
    afx_msg void OnHelp();

    DECLARE_MESSAGE_MAP()

private:
    bool IsMpi() const;
    void WriteValue(LPCSTR lpszName, unsigned long nValue);
};
