// CButton: push buttons, check boxes, radio buttons and group boxes ("Button" windows).
#pragma once

#include "platform/afx/CWnd.h"

class CButton : public CWnd {
public:
    BOOL Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCheck() const;
    void SetCheck(int nCheck); // no notification, as on the platform
    UINT GetState() const { return static_cast<UINT>(GetCheck()); }
    UINT GetButtonStyle() const;
    void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE);
};
