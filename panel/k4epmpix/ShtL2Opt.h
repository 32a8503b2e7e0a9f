// The bus parameter sheet of a PROFIBUS device: one page of bus timing values, editable only for
// the user-defined bus profile of a device that is neither connected nor configured from outside;
// otherwise a viewer with a single Close button.
#pragma once

#include "platform/afx/afxwin.h"

class CPropPageL2Options;

class CPropSheetL2Options : public CPropertySheet {
public:
    CPropSheetL2Options(LPCSTR lpszLogDevice, LPCSTR lpszCaption, CWnd* pParentWnd, UINT iSelectPage);
    ~CPropSheetL2Options() override;

    // Runs the sheet; *pbModified (when given) becomes TRUE exactly when the page was accepted and
    // the sheet closed with OK. Returns the modal result.
    INT_PTR DoModalEx(BOOL* pbModified);
    BOOL OnInitDialog() override;

    // Editing is allowed for the user-defined profile of a device that is neither an open
    // connection nor configured by XDB; the sheet and its page decide alike.
    static BOOL IsEditable(const CString& sLogDevice);

    CString m_sLogDevice;
    CString m_sDeviceID;
    CString m_sCpType;
    CPropPageL2Options* m_pPage = nullptr;
    BOOL m_bModified = FALSE;
};
