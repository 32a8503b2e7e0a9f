// CComboBox: items and selection of the model's "ComboBox" windows (unsorted unless CBS_SORT).
#include "platform/afx/CComboBox.h"

#include "platform/afx/AfxListItems.h"

// Thin forwarding layer between combo box calls and the shared afx::List helpers, which CListBox
// uses as well. Each call passes only the window handle and its arguments, so items, selection and
// item data live with the window and this class keeps no copy. Create has to give m_hWnd a
// "ComboBox" window, or an existing one has to be attached, before the other calls have a list to
// act on.
BOOL CComboBox::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("ComboBox", "", dwStyle, rect, pParentWnd, nID);
}

int CComboBox::GetCount() const {
    return afx::ListCount(m_hWnd);
}
int CComboBox::GetCurSel() const {
    return afx::ListCurSel(m_hWnd);
}
int CComboBox::SetCurSel(int nSelect) {
    return afx::ListSelect(m_hWnd, nSelect);
}
int CComboBox::AddString(LPCSTR lpszString) {
    // The style bit is passed in because sorting has a different value per control: CBS_SORT here,
    // LBS_SORT for list boxes.
    return afx::ListAdd(m_hWnd, lpszString, CBS_SORT);
}
int CComboBox::InsertString(int nIndex, LPCSTR lpszString) {
    return afx::ListInsertAt(m_hWnd, nIndex, lpszString);
}
int CComboBox::DeleteString(UINT nIndex) {
    return afx::ListDeleteAt(m_hWnd, nIndex);
}
void CComboBox::ResetContent() {
    afx::ListClear(m_hWnd);
}
int CComboBox::GetLBText(int nIndex, LPSTR lpszText) const {
    return afx::ListText(m_hWnd, nIndex, lpszText);
}
void CComboBox::GetLBText(int nIndex, CString& rString) const {
    // The helper's result is dropped, so this overload gives the caller no status.
    afx::ListText(m_hWnd, nIndex, rString);
}
int CComboBox::GetLBTextLen(int nIndex) const {
    return afx::ListTextLen(m_hWnd, nIndex);
}
int CComboBox::FindString(int nStartAfter, LPCSTR lpszString) const {
    return afx::ListFindText(m_hWnd, nStartAfter, lpszString, false);
}
int CComboBox::FindStringExact(int nIndexStart, LPCSTR lpszFind) const {
    return afx::ListFindText(m_hWnd, nIndexStart, lpszFind, true);
}
int CComboBox::SelectString(int nStartAfter, LPCSTR lpszString) {
    return afx::ListSelectText(m_hWnd, nStartAfter, lpszString);
}
DWORD_PTR CComboBox::GetItemData(int nIndex) const {
    return afx::ListData(m_hWnd, nIndex);
}
int CComboBox::SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return afx::ListSetData(m_hWnd, nIndex, dwItemData);
}
