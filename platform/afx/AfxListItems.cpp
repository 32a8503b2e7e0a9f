// Item vectors of combo boxes and list boxes: insertion (sorted or not), deletion, search.
#include "platform/afx/AfxListItems.h"

#include <strings.h>

namespace afx {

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
    if (s.curSel >= index)
        ++s.curSel;
    WindowModel::Instance().Changed(s.hwnd);
    return index;
}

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
    int start = (nStartAfter < -1 || nStartAfter >= count) ? -1 : nStartAfter;
    for (int k = 1; k <= count; ++k) {
        int i = (start + k) % count;
        const std::string& item = s.items[static_cast<std::size_t>(i)].text;
        bool hit = exact ? strcasecmp(item.c_str(), text.c_str()) == 0
                         : strncasecmp(item.c_str(), text.c_str(), text.size()) == 0;
        if (hit)
            return i;
    }
    return -1;
}

int ListSetCurSel(WindowState& s, int index) {
    int count = static_cast<int>(s.items.size());
    bool valid = index >= 0 && index < count;
    s.curSel = valid ? index : -1;
    if (s.className == "ComboBox")
        s.text = valid ? s.items[static_cast<std::size_t>(index)].text : std::string();
    WindowModel::Instance().Changed(s.hwnd);
    return valid ? index : -1;
}

} // namespace afx
