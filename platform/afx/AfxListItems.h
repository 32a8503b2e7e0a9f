// The item operations that combo boxes and list boxes share on the model's item vector.
#pragma once

#include <string>

#include "platform/afx/WindowModel.h"

namespace afx {

// Insertion index for a new text: before the first larger item (ignoring case) when sorted.
int ListInsert(WindowState& s, int index, const std::string& text, bool sorted);
int ListDelete(WindowState& s, int index);
void ListReset(WindowState& s);
// Search after nStartAfter (-1: from the start), wrapping; prefix or whole text, ignoring case.
int ListFind(const WindowState& s, int nStartAfter, const std::string& text, bool exact);
int ListSetCurSel(WindowState& s, int index);

} // namespace afx
