// Item vectors of combo boxes and list boxes: insertion (sorted or not), deletion, search, and the
// members that CComboBox and CListBox share on them.
#include "platform/afx/AfxListItems.h"

#include <cstring>
#include <strings.h>

namespace afx {

// Keeps the items, the selection and, for combo boxes, the edit text of a list window in step. The
// functions taking a WindowState do the work, and those that alter it report to WindowModel
// through Changed; the functions taking an HWND look the state up first and mostly answer -1 when
// window or item is missing. A curSel of -1 means no selection, and insertions and deletions shift
// it so that it stays on the same item. Sorted insertion ignores the index and puts equal texts
// behind existing ones, which presumes that the list is already in order.
int ListInsert(WindowState& s, int index, const std::string& text, bool sorted) {
    int count = static_cast<int>(s.items.size());
    if (sorted) {
        index = count;
        for (int i = 0; i < count; ++i) {
            if (strcasecmp(text.c_str(), s.items[static_cast<std::size_t>(i)].text.c_str()) < 0) {
                index = i;
                break;
            }
        }
    } else if (index < 0) {
        index = count;
    } else if (index > count) {
        return -1;
    }
    s.items.insert(s.items.begin() + index, ListItem{text, 0});
    // An item inserted at or before the selected one pushes it down: with item 2 selected,
    // inserting at 1 makes it 3. A curSel of -1 is below every index and stays.
    if (s.curSel >= index)
        ++s.curSel;
    WindowModel::Instance().Changed(s.hwnd);
    return index;
}

// Returns the number of items left, or -1 for a bad index. Deleting the selected item leaves
// nothing selected instead of moving to a neighbour.
int ListDelete(WindowState& s, int index) {
    if (index < 0 || index >= static_cast<int>(s.items.size()))
        return -1;
    s.items.erase(s.items.begin() + index);
    if (s.curSel == index) {
        s.curSel = -1;
        if (s.className == "ComboBox")
            s.text.clear();
    } else if (s.curSel > index) {
        --s.curSel;
    }
    WindowModel::Instance().Changed(s.hwnd);
    return static_cast<int>(s.items.size());
}

void ListReset(WindowState& s) {
    s.items.clear();
    s.curSel = -1;
    if (s.className == "ComboBox")
        s.text.clear();
    WindowModel::Instance().Changed(s.hwnd);
}

int ListFind(const WindowState& s, int nStartAfter, const std::string& text, bool exact) {
    int count = static_cast<int>(s.items.size());
    if (count == 0)
        return -1;
    // Any start outside the list counts as -1, so that the search begins at item 0.
    int start = (nStartAfter < -1 || nStartAfter >= count) ? -1 : nStartAfter;
    for (int k = 1; k <= count; ++k) {
        // Wraps around and tests the start item last: with 3 items and a start of 1 the order is
        // 2, 0, 1.
        int i = (start + k) % count;
        const std::string& item = s.items[static_cast<std::size_t>(i)].text;
        // Both ways ignore case. As a prefix, an empty text matches the first item tested.
        bool hit = exact ? strcasecmp(item.c_str(), text.c_str()) == 0
                         : strncasecmp(item.c_str(), text.c_str(), text.size()) == 0;
        if (hit)
            return i;
    }
    return -1;
}

// An index outside the list is no mere failure: it removes the selection, empties a combo box's
// text and returns -1.
int ListSetCurSel(WindowState& s, int index) {
    int count = static_cast<int>(s.items.size());
    bool valid = index >= 0 && index < count;
    s.curSel = valid ? index : -1;
    if (s.className == "ComboBox")
        s.text = valid ? s.items[static_cast<std::size_t>(index)].text : std::string();
    WindowModel::Instance().Changed(s.hwnd);
    return valid ? index : -1;
}

namespace {
WindowState* listState(HWND hwnd) {
    return WindowModel::Instance().Find(hwnd);
}
// The pointer leads into the item vector and holds only until items are inserted or removed.
const ListItem* itemAt(HWND hwnd, int index) {
    WindowState* s = listState(hwnd);
    if (!s || index < 0 || index >= static_cast<int>(s->items.size()))
        return nullptr;
    return &s->items[static_cast<std::size_t>(index)];
}
const char* orEmpty(LPCSTR text) {
    return text ? text : "";
}
} // namespace

int ListCount(HWND hwnd) {
    WindowState* s = listState(hwnd);
    return s ? static_cast<int>(s->items.size()) : -1;
}

int ListCurSel(HWND hwnd) {
    WindowState* s = listState(hwnd);
    return s ? s->curSel : -1;
}

int ListSelect(HWND hwnd, int index) {
    WindowState* s = listState(hwnd);
    return s ? ListSetCurSel(*s, index) : -1;
}

int ListAdd(HWND hwnd, LPCSTR text, DWORD sortStyle) {
    WindowState* s = listState(hwnd);
    // The caller passes the sort bit of its own control class, as combo boxes and list boxes use
    // different ones. Without it, index -1 appends.
    return s ? ListInsert(*s, -1, orEmpty(text), (s->style & sortStyle) != 0) : -1;
}

int ListInsertAt(HWND hwnd, int index, LPCSTR text) {
    WindowState* s = listState(hwnd);
    // Never sorted, so the given position counts even in a list with the sort style.
    return s ? ListInsert(*s, index, orEmpty(text), false) : -1;
}

int ListDeleteAt(HWND hwnd, UINT index) {
    WindowState* s = listState(hwnd);
    return s ? ListDelete(*s, static_cast<int>(index)) : -1;
}

void ListClear(HWND hwnd) {
    if (WindowState* s = listState(hwnd))
        ListReset(*s);
}

int ListText(HWND hwnd, int index, LPSTR buffer) {
    const ListItem* item = itemAt(hwnd, index);
    if (!item || !buffer)
        return -1;
    // Copies the terminating zero too, so the buffer needs ListTextLen plus one bytes.
    std::memcpy(buffer, item->text.c_str(), item->text.size() + 1);
    return static_cast<int>(item->text.size());
}

void ListText(HWND hwnd, int index, CString& text) {
    const ListItem* item = itemAt(hwnd, index);
    if (item)
        text = item->text;
    else
        text.Empty();
}

int ListTextLen(HWND hwnd, int index) {
    const ListItem* item = itemAt(hwnd, index);
    return item ? static_cast<int>(item->text.size()) : -1;
}

int ListFindText(HWND hwnd, int startAfter, LPCSTR text, bool exact) {
    WindowState* s = listState(hwnd);
    return s ? ListFind(*s, startAfter, orEmpty(text), exact) : -1;
}

int ListSelectText(HWND hwnd, int startAfter, LPCSTR text) {
    WindowState* s = listState(hwnd);
    if (!s)
        return -1;
    int i = ListFind(*s, startAfter, orEmpty(text), false);
    // Without a match the present selection stays; ListSetCurSel is not called with -1, which
    // would clear it.
    return i < 0 ? -1 : ListSetCurSel(*s, i);
}

DWORD_PTR ListData(HWND hwnd, int index) {
    const ListItem* item = itemAt(hwnd, index);
    // An item whose data is itself -1 cannot be told from a missing one by this result.
    return item ? item->data : static_cast<DWORD_PTR>(-1);
}

int ListSetData(HWND hwnd, int index, DWORD_PTR data) {
    WindowState* s = listState(hwnd);
    // A found item also proves that s is not null, so s needs no test of its own.
    if (!itemAt(hwnd, index))
        return -1;
    s->items[static_cast<std::size_t>(index)].data = data;
    return 0;
}

} // namespace afx
