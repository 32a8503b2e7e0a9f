// CComboBox: drop-down list combo boxes; items in insertion order unless CBS_SORT.
#pragma once

#include "platform/afx/CWnd.h"

class CComboBox : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect); // -1 clears; CB_ERR when out of range (selection cleared)
    int AddString(LPCSTR lpszString);
    int InsertString(int nIndex, LPCSTR lpszString); // -1 appends
    int DeleteString(UINT nIndex);                   // remaining count, CB_ERR when out of range
    void ResetContent();
    int GetLBText(int nIndex, LPSTR lpszText) const;
    void GetLBText(int nIndex, CString& rString) const;
    int GetLBTextLen(int nIndex) const;
    int FindString(int nStartAfter, LPCSTR lpszString) const;    // prefix, ignoring case
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const; // whole text, ignoring case
    int SelectString(int nStartAfter, LPCSTR lpszString);        // prefix search, then select
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    void ShowDropDown(BOOL bShowIt = TRUE) {}
    int LimitText(int nMaxChars) { return TRUE; }
};
