// CListBox: single-selection list boxes; items in insertion order unless LBS_SORT.
#pragma once

#include "platform/afx/CWnd.h"

// Declares a list box wrapper without data members of its own; what it reports is fetched from the
// window behind the handle.
class CListBox : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    int GetCount() const;
    int GetCurSel() const;
    int SetCurSel(int nSelect);
    int AddString(LPCSTR lpszItem);
    int InsertString(int nIndex, LPCSTR lpszItem);
    int DeleteString(UINT nIndex);
    void ResetContent();
    // No buffer size is passed, so the caller must provide room for GetTextLen(nIndex) characters
    // plus the terminating null.
    int GetText(int nIndex, LPSTR lpszBuffer) const;
    void GetText(int nIndex, CString& rString) const;
    int GetTextLen(int nIndex) const;
    int FindString(int nStartAfter, LPCSTR lpszItem) const;
    int FindStringExact(int nIndexStart, LPCSTR lpszFind) const;
    int SelectString(int nStartAfter, LPCSTR lpszItem);
    DWORD_PTR GetItemData(int nIndex) const;
    int SetItemData(int nIndex, DWORD_PTR dwItemData);
    int GetTopIndex() const { return 0; }
    // The argument is ignored, and GetTopIndex keeps returning 0.
    int SetTopIndex(int) { return 0; }
};
