// CEdit: modified flag, selection, limit and read-only state of the model's "Edit" windows.
#include "platform/afx/CEdit.h"

#include <algorithm>

#include "platform/afx/WindowModel.h"

using afx::StateOf;

BOOL CEdit::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("Edit", "", dwStyle, rect, pParentWnd, nID);
}

BOOL CEdit::GetModify() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s && s->modified;
}

// Only the flag changes, so the model is not told through Changed.
void CEdit::SetModify(BOOL bModified) {
    if (afx::WindowState* s = StateOf(m_hWnd))
        s->modified = bModified != FALSE;
}

void CEdit::SetSel(int nStartChar, int nEndChar, BOOL) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return;
    int len = static_cast<int>(s->text.size());
    // (0, -1) selects everything; a start of -1 removes the selection.
    if (nStartChar < 0) {
        // The selection collapses to its old end, clamped because the text may have become shorter
        // since. nEndChar plays no part here.
        s->selStart = s->selEnd = std::clamp(s->selEnd, 0, len);
    } else {
        // Ends are cut to the text length and put in order: on a text of 10 bytes, (8, 3) stores 3
        // to 8 and (4, 99) stores 4 to 10.
        int end = nEndChar < 0 ? len : std::min(nEndChar, len);
        int start = std::min(nStartChar, len);
        s->selStart = std::min(start, end);
        s->selEnd = std::max(start, end);
    }
    afx::WindowModel::Instance().Changed(m_hWnd);
}

// The casts to SHORT restore the sign, so a packed 0xFFFF arrives as -1 and keeps its special
// meaning.
void CEdit::SetSel(DWORD dwSelection, BOOL bNoScroll) {
    SetSel(static_cast<SHORT>(LOWORD(dwSelection)), static_cast<SHORT>(HIWORD(dwSelection)), bNoScroll);
}

// Each end is packed into 16 bits; the overload with two int references returns them unshortened.
DWORD CEdit::GetSel() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s ? static_cast<DWORD>(MAKELONG(static_cast<WORD>(s->selStart), static_cast<WORD>(s->selEnd))) : 0;
}

void CEdit::GetSel(int& nStartChar, int& nEndChar) const {
    afx::WindowState* s = StateOf(m_hWnd);
    nStartChar = s ? s->selStart : 0;
    nEndChar = s ? s->selEnd : 0;
}

void CEdit::ReplaceSel(LPCSTR lpszNewText, BOOL) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return;
    int len = static_cast<int>(s->text.size());
    // The stored selection is fitted to the current text, with b never before a. Replacing 2 to 4
    // of "abcdef" by "X" gives "abXef" and caret 3.
    int a = std::clamp(s->selStart, 0, len), b = std::clamp(s->selEnd, a, len);
    std::string text = s->text.substr(0, static_cast<std::size_t>(a)) + (lpszNewText ? lpszNewText : "") +
                       s->text.substr(static_cast<std::size_t>(b));
    // A result over the limit is refused whole, not cut, before anything has changed. A limit of 0
    // means none.
    if (s->limit > 0 && static_cast<int>(text.size()) > s->limit)
        return;
    int caret = a + static_cast<int>(std::string(lpszNewText ? lpszNewText : "").size());
    SetWindowText(text.c_str());
    // The state is looked up again after SetWindowText, and nothing is written if the window is
    // gone. Caret and flag are set last so that they stand whatever that call did to them.
    if ((s = StateOf(m_hWnd))) {
        s->selStart = s->selEnd = caret;
        s->modified = true;
    }
}

// Negative values are stored as 0 too. Text already longer than the new limit is not cut.
void CEdit::LimitText(int nChars) {
    if (afx::WindowState* s = StateOf(m_hWnd))
        s->limit = nChars > 0 ? nChars : 0;
}

UINT CEdit::GetLimitText() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s && s->limit > 0 ? static_cast<UINT>(s->limit) : 0x7FFFFFFEu;
}

BOOL CEdit::SetReadOnly(BOOL bReadOnly) {
    if (!StateOf(m_hWnd))
        return FALSE;
    // Read-only is held as a style bit of the window, not in a field of its own.
    if (bReadOnly)
        ModifyStyle(0, ES_READONLY);
    else
        ModifyStyle(ES_READONLY, 0);
    return TRUE;
}
