// The item operations that combo boxes and list boxes share on the model's item vector.
#pragma once

#include <string>

#include "platform/afx/CString.h"
#include "platform/afx/WindowModel.h"

namespace afx {

// Insertion index for a new text: before the first larger item (ignoring case) when sorted.
int ListInsert(WindowState& s, int index, const std::string& text, bool sorted);
int ListDelete(WindowState& s, int index);
void ListReset(WindowState& s);
// Search after nStartAfter (-1: from the start), wrapping; prefix or whole text, ignoring case.
int ListFind(const WindowState& s, int nStartAfter, const std::string& text, bool exact);
int ListSetCurSel(WindowState& s, int index);

// The members of CComboBox and CListBox on their window: the two classes differ only in the names
// of a few members and in their sort style bit. A window that is gone gives -1 (CB_ERR, LB_ERR),
// an empty text or nothing, as the platform does.
int ListCount(HWND hwnd);
int ListCurSel(HWND hwnd);
int ListSelect(HWND hwnd, int index);
int ListAdd(HWND hwnd, LPCSTR text, DWORD sortStyle); // sorted when the window has sortStyle
int ListInsertAt(HWND hwnd, int index, LPCSTR text);  // -1 appends; never sorted
int ListDeleteAt(HWND hwnd, UINT index);              // remaining count
void ListClear(HWND hwnd);
int ListText(HWND hwnd, int index, LPSTR buffer); // length copied, without the terminating zero
void ListText(HWND hwnd, int index, CString& text);
int ListTextLen(HWND hwnd, int index);
int ListFindText(HWND hwnd, int startAfter, LPCSTR text, bool exact);
int ListSelectText(HWND hwnd, int startAfter, LPCSTR text); // prefix search, then select
DWORD_PTR ListData(HWND hwnd, int index);
int ListSetData(HWND hwnd, int index, DWORD_PTR data);

} // namespace afx
