// CButton: check state and button style on the model's "Button" windows.
#include "platform/afx/CButton.h"

#include "platform/afx/WindowModel.h"

// Creates "Button" windows and keeps their check value in the window model, while the button kind
// lives in the style bits. A missing window reads as unchecked.
BOOL CButton::Create(LPCSTR lpszCaption, DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("Button", lpszCaption, dwStyle, rect, pParentWnd, nID);
}

int CButton::GetCheck() const {
    afx::WindowState* s = afx::WindowModel::Instance().Find(m_hWnd);
    return s ? s->check : BST_UNCHECKED;
}

void CButton::SetCheck(int nCheck) {
    afx::WindowState* s = afx::WindowModel::Instance().Find(m_hWnd);
    // Setting the same value again returns early, so Changed is not called for nothing.
    if (!s || s->check == nCheck)
        return;
    s->check = nCheck;
    afx::WindowModel::Instance().Changed(m_hWnd);
}

// The low 16 bits hold the button's own styles; the general WS_ bits lie above them.
UINT CButton::GetButtonStyle() const {
    return GetStyle() & 0xFFFF;
}

// Replaces the type bits alone, so other button flags survive.
void CButton::SetButtonStyle(UINT nStyle, BOOL) {
    ModifyStyle(BS_TYPEMASK, nStyle & BS_TYPEMASK);
}
