// CListBox: items and selection of the model's "ListBox" windows (unsorted unless LBS_SORT).
#include "platform/afx/CListBox.h"

#include "platform/afx/AfxListItems.h"

// Gives list boxes the same forwarding layer as CComboBox: the calls hand the window handle to the
// shared afx::List helpers and return their results. Items and selection belong to the window, so
// two objects on the same handle would see the same list. A window must be created or attached
// first.
BOOL CListBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("ListBox", "", dwStyle, rect, pParentWnd, nID);
}

int CListBox::GetCount() const {
    return afx::ListCount(m_hWnd);
}
int CListBox::GetCurSel() const {
    return afx::ListCurSel(m_hWnd);
}
int CListBox::SetCurSel(int nSelect) {
    return afx::ListSelect(m_hWnd, nSelect);
}
int CListBox::AddString(LPCSTR lpszString) {
    // LBS_SORT has to be the list box's own bit; the value of CBS_SORT means something else in a
    // list box style.
    return afx::ListAdd(m_hWnd, lpszString, LBS_SORT);
}
int CListBox::InsertString(int nIndex, LPCSTR lpszString) {
    return afx::ListInsertAt(m_hWnd, nIndex, lpszString);
}
int CListBox::DeleteString(UINT nIndex) {
    return afx::ListDeleteAt(m_hWnd, nIndex);
}
void CListBox::ResetContent() {
    afx::ListClear(m_hWnd);
}
int CListBox::GetText(int nIndex, LPSTR lpszText) const {
    return afx::ListText(m_hWnd, nIndex, lpszText);
}
void CListBox::GetText(int nIndex, CString& rString) const {
    afx::ListText(m_hWnd, nIndex, rString);
}
int CListBox::GetTextLen(int nIndex) const {
    return afx::ListTextLen(m_hWnd, nIndex);
}
int CListBox::FindString(int nStartAfter, LPCSTR lpszString) const {
    // The last argument separates the two searches: false matches a prefix, true in
    // FindStringExact the whole text.
    return afx::ListFindText(m_hWnd, nStartAfter, lpszString, false);
}
int CListBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return afx::ListFindText(m_hWnd, nIndexStart, lpszFind, true);
}
int CListBox::SelectString(int nStartAfter, LPCSTR lpszString) {
    return afx::ListSelectText(m_hWnd, nStartAfter, lpszString);
}
DWORD_PTR CListBox::GetItemData(int nIndex) const {
    return afx::ListData(m_hWnd, nIndex);
}
int CListBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return afx::ListSetData(m_hWnd, nIndex, dwItemData);
}
