// CEdit: single-line edit fields with modified flag, selection, text limit and read-only state.
#pragma once

#include "platform/afx/CWnd.h"

class CEdit : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL GetModify() const;
    void SetModify(BOOL bModified = TRUE);
    void SetSel(int nStartChar, int nEndChar, BOOL bNoScroll = FALSE); // (0, -1) selects all
    void SetSel(DWORD dwSelection, BOOL bNoScroll = FALSE);
    DWORD GetSel() const; // MAKELONG(start, end)
    void GetSel(int& nStartChar, int& nEndChar) const;
    void ReplaceSel(LPCSTR lpszNewText, BOOL bCanUndo = FALSE);
    void LimitText(int nChars = 0); // 0: the platform's maximum
    void SetLimitText(UINT nMax) { LimitText(static_cast<int>(nMax)); }
    UINT GetLimitText() const;
    BOOL SetReadOnly(BOOL bReadOnly = TRUE);
    void Clear() { ReplaceSel(""); }
};
