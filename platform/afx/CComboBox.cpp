// CComboBox: items and selection of the model's "ComboBox" windows (unsorted unless CBS_SORT).
#include "platform/afx/CComboBox.h"

#include <cstring>

#include "platform/afx/AfxListItems.h"

namespace {
afx::WindowState* state(HWND h) {
    return afx::WindowModel::Instance().Find(h);
}
} // namespace

BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("ComboBox", "", dwStyle, rect, pParentWnd, nID);
}

int CComboBox::GetCount() const {
    afx::WindowState* s = state(m_hWnd);
    return s ? static_cast<int>(s->items.size()) : -1;
}

int CComboBox::GetCurSel() const {
    afx::WindowState* s = state(m_hWnd);
    return s ? s->curSel : -1;
}

int CComboBox::SetCurSel(int nSelect) {
    afx::WindowState* s = state(m_hWnd);
    return s ? afx::ListSetCurSel(*s, nSelect) : -1;
}

int CComboBox::AddString(LPCSTR lpszString) {
    afx::WindowState* s = state(m_hWnd);
    return s ? afx::ListInsert(*s, -1, lpszString ? lpszString : "", (s->style & CBS_SORT) != 0) : -1;
}

int CComboBox::InsertString(int nIndex, LPCSTR lpszString) {
    afx::WindowState* s = state(m_hWnd);
    return s ? afx::ListInsert(*s, nIndex, lpszString ? lpszString : "", false) : -1;
}

int CComboBox::DeleteString(UINT nIndex) {
    afx::WindowState* s = state(m_hWnd);
    return s ? afx::ListDelete(*s, static_cast<int>(nIndex)) : -1;
}

void CComboBox::ResetContent() {
    if (afx::WindowState* s = state(m_hWnd))
        afx::ListReset(*s);
}

int CComboBox::GetLBText(int nIndex, LPSTR lpszText) const {
    afx::WindowState* s = state(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size()) || !lpszText)
        return -1;
    const std::string& t = s->items[static_cast<std::size_t>(nIndex)].text;
    std::memcpy(lpszText, t.c_str(), t.size() + 1);
    return static_cast<int>(t.size());
}

void CComboBox::GetLBText(int nIndex, CString& rString) const {
    afx::WindowState* s = state(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size()))
        rString.Empty();
    else
        rString = s->items[static_cast<std::size_t>(nIndex)].text;
}

int CComboBox::GetLBTextLen(int nIndex) const {
    afx::WindowState* s = state(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size()))
        return -1;
    return static_cast<int>(s->items[static_cast<std::size_t>(nIndex)].text.size());
}

int CComboBox::FindString(int nStartAfter, LPCSTR lpszString) const {
    afx::WindowState* s = state(m_hWnd);
    return s ? afx::ListFind(*s, nStartAfter, lpszString ? lpszString : "", false) : -1;
}

int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    afx::WindowState* s = state(m_hWnd);
    return s ? afx::ListFind(*s, nIndexStart, lpszFind ? lpszFind : "", true) : -1;
}

int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
    afx::WindowState* s = state(m_hWnd);
    if (!s)
        return -1;
    int i = afx::ListFind(*s, nStartAfter, lpszString ? lpszString : "", false);
    return i < 0 ? -1 : afx::ListSetCurSel(*s, i);
}

DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    afx::WindowState* s = state(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size()))
        return static_cast<DWORD_PTR>(-1);
    return s->items[static_cast<std::size_t>(nIndex)].data;
}

int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    afx::WindowState* s = state(m_hWnd);
    if (!s || nIndex < 0 || nIndex >= static_cast<int>(s->items.size()))
        return -1;
    s->items[static_cast<std::size_t>(nIndex)].data = dwItemData;
    return 0;
}
