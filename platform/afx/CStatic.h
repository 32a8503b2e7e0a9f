// CStatic: labels, group frames and placeholders ("Static" windows).
#pragma once

#include "platform/afx/CWnd.h"

class CStatic : public CWnd {
public:
    BOOL Create(LPCSTR lpszText, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID = 0xffff);
};
