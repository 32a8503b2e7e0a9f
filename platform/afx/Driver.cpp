// Driver: user actions on the window model (what a click, a selection or typing does to a
// control and which notification its parent gets), the search by id, and the state dump.
#include "platform/afx/Driver.h"

#include <cstdio>
#include <strings.h>

#include "platform/afx/CPropertySheet.h"
#include "platform/afx/WindowModel.h"

namespace afx {

namespace {

// Plays the user's part on the topmost modal window of the model: it finds a control, checks that
// it can take input, changes its state and then tells its parent with the notification a real
// control would send. Operations by id resolve the control through Find and pass it to the
// matching *Window function. Operations return an empty string on success and otherwise a readable
// reason. State is updated before the parent is notified, since its handler reads the new values
// and may destroy the control, so a state pointer must be looked up again after any message. The
// dump functions describe the same controls as text.
void notifyParent(WindowState* s, WORD code) {
    if (s && s->parent)
        Model().Send(s->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(s->id), code),
                     reinterpret_cast<LPARAM>(s->hwnd));
}

// Why a control cannot take input, or "" when it can.
std::string refusal(HWND hwnd) {
    WindowState* s = Model().Find(hwnd);
    if (!s)
        return "no such window";
    // The model's effective checks decide here, not the control's own style bits. Visibility comes
    // first, so a control both hidden and disabled is reported as hidden.
    if (!Model().EffectivelyVisible(hwnd))
        return "control " + std::to_string(s->id) + " is hidden";
    if (!Model().EffectivelyEnabled(hwnd))
        return "control " + std::to_string(s->id) + " is disabled";
    return "";
}

DWORD buttonType(const WindowState* s) {
    // The button type is a number within the masked bits, not a set of flags, so it must be
    // compared as a whole.
    return s->style & BS_TYPEMASK;
}

void checkAutoRadio(WindowState* s) {
    // The group runs from the previous WS_GROUP sibling (inclusive) to the next one (exclusive).
    WindowState* p = Model().Find(s->parent);
    if (!p)
        return;
    const auto& c = p->children;
    std::size_t me = 0;
    while (me < c.size() && c[me] != s->hwnd)
        ++me;
    std::size_t first = me;
    // Walks back to the button that opens the group, or to the first child if none has WS_GROUP.
    // With children A (group), B, C and D (group), a click on C gives A as the start.
    while (first > 0 && !(Model().Find(c[first])->style & WS_GROUP))
        --first;
    for (std::size_t i = first; i < c.size(); ++i) {
        WindowState* o = Model().Find(c[i]);
        // The first button's own WS_GROUP must not end the scan, hence the test on i. In the
        // example above the scan covers A, B and C and stops at D.
        if (i > first && (o->style & WS_GROUP))
            break;
        if (o->className == "Button" && buttonType(o) == BS_AUTORADIOBUTTON) {
            int want = o == s ? BST_CHECKED : BST_UNCHECKED;
            // Only buttons whose state really differs are reported as changed, so clicking the one
            // already checked reports nothing.
            if (o->check != want) {
                o->check = want;
                Model().Changed(o->hwnd);
            }
        }
    }
}

HWND sheetButton(CPropertySheet* sheet, int id) {
    return Model().Child(sheet->m_hWnd, id);
}
} // namespace

// Modal windows stack, and the last one pushed is the one the user can reach. The operations here
// work on it or on its controls.
HWND Driver::TopModal() {
    const auto& m = Model().ModalStack();
    return m.empty() ? nullptr : m.back();
}

CPropertySheet* Driver::TopSheet() {
    // Gives nullptr both when nothing is open and when the top window is a plain dialog, so
    // callers use it as the test for a sheet.
    return dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(TopModal()));
}

std::vector<HWND> Driver::Controls() {
    std::vector<HWND> out;
    HWND top = TopModal();
    WindowState* t = Model().Find(top);
    if (!t)
        return out;
    if (CPropertySheet* sheet = TopSheet()) {
        // On a sheet, the user sees the frame's buttons and the active page together. Buttons the
        // sheet lacks are left out, and controls on other pages can't be found until their page is
        // active.
        for (int id : {IDOK, IDCANCEL, ID_APPLY_NOW, IDHELP}) {
            if (HWND b = sheetButton(sheet, id))
                out.push_back(b);
        }
        if (CPropertyPage* page = sheet->GetActivePage(); page && page->m_hWnd) {
            for (HWND c : Model().Find(page->m_hWnd)->children)
                out.push_back(c);
        }
        return out;
    }
    for (HWND c : t->children)
        out.push_back(c);
    return out;
}

HWND Driver::Find(int id, std::string* error) {
    if (!TopModal()) {
        if (error)
            *error = "no dialog is open";
        return nullptr;
    }
    // The first match wins. On a sheet the frame's buttons are listed before the page's controls,
    // so a page control with the id IDOK is hidden behind the sheet's OK button.
    for (HWND h : Controls()) {
        if (Model().Find(h)->id == id)
            return h;
    }
    if (error)
        *error = "no control " + std::to_string(id);
    return nullptr;
}

// Declares err and h in the calling function and returns from it when the search fails. It can
// therefore stand only once in a scope, and only where the function returns a string.
#define AFX_FIND_OR_RETURN(id)                                                                               \
    std::string err;                                                                                         \
    HWND h = Find(id, &err);                                                                                 \
    if (!h)                                                                                                  \
        return err;

std::string Driver::Click(int id) {
    AFX_FIND_OR_RETURN(id)
    return ClickWindow(h);
}
std::string Driver::DoubleClick(int id) {
    AFX_FIND_OR_RETURN(id)
    return DoubleClickWindow(h);
}
std::string Driver::SelectIndex(int id, int index) {
    AFX_FIND_OR_RETURN(id)
    return SelectIndexWindow(h, index);
}
std::string Driver::SelectText(int id, const std::string& text) {
    AFX_FIND_OR_RETURN(id)
    WindowState* s = Model().Find(h);
    for (std::size_t i = 0; i < s->items.size(); ++i) {
        // The comparison ignores case and the first equal item is taken. The actual selection,
        // with its input checks, is left to SelectIndexWindow.
        if (strcasecmp(s->items[i].text.c_str(), text.c_str()) == 0)
            return SelectIndexWindow(h, static_cast<int>(i));
    }
    // Checked only after the search, to tell a control that can't have items from a list that
    // merely lacks this one.
    if (s->className != "ComboBox" && s->className != "ListBox")
        return "control " + std::to_string(id) + " has no items";
    return "control " + std::to_string(id) + " has no item " + Quote(text);
}
std::string Driver::Type(int id, const std::string& text) {
    AFX_FIND_OR_RETURN(id)
    return TypeWindow(h, text);
}
std::string Driver::Spin(int id, int pos) {
    AFX_FIND_OR_RETURN(id)
    return SpinWindow(h, pos);
}

std::string Driver::ClickWindow(HWND hwnd) {
    if (std::string r = refusal(hwnd); !r.empty())
        return r;
    WindowState* s = Model().Find(hwnd);
    if (s->className != "Button")
        return "control " + std::to_string(s->id) + " is not a button";
    // Buttons of types other than the automatic ones keep their state; for those a click is only
    // the notification, and any change is up to the parent's handler.
    DWORD type = buttonType(s);
    if (type == BS_GROUPBOX)
        return "control " + std::to_string(s->id) + " is a group box";
    Model().SetFocus(hwnd);
    // Automatic buttons change their state before the parent hears of the click.
    if (type == BS_AUTOCHECKBOX) {
        // Any state other than checked becomes checked, so an indeterminate box goes to checked
        // rather than to unchecked.
        s->check = s->check == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED;
        Model().Changed(hwnd);
    } else if (type == BS_AUTO3STATE) {
        // Cycles through unchecked, checked and indeterminate: 0, 1, 2 and back to 0.
        s->check = (s->check + 1) % 3;
        Model().Changed(hwnd);
    } else if (type == BS_AUTORADIOBUTTON) {
        checkAutoRadio(s);
    }
    notifyParent(s, BN_CLICKED);
    return "";
}

std::string Driver::DoubleClickWindow(HWND hwnd) {
    if (std::string r = refusal(hwnd); !r.empty())
        return r;
    WindowState* s = Model().Find(hwnd);
    if (s->className == "ListBox") {
        // A double click acts on the item already selected and doesn't select one itself, so the
        // caller must have made a selection first.
        if (s->curSel < 0)
            return "control " + std::to_string(s->id) + " has no selected item";
        Model().SetFocus(hwnd);
        notifyParent(s, LBN_DBLCLK);
        return "";
    }
    if (s->className == "Button") {
        std::string r = ClickWindow(hwnd);
        if (!r.empty())
            return r;
        // The click may have led the parent to destroy the button, so its state is looked up anew
        // and the second notification is sent only if it still exists. That still counts as
        // success.
        if ((s = Model().Find(hwnd)))
            notifyParent(s, BN_DOUBLECLICKED);
        return "";
    }
    return "control " + std::to_string(s->id) + " takes no double click";
}

std::string Driver::SelectIndexWindow(HWND hwnd, int index) {
    if (std::string r = refusal(hwnd); !r.empty())
        return r;
    WindowState* s = Model().Find(hwnd);
    if (s->className != "ComboBox" && s->className != "ListBox")
        return "control " + std::to_string(s->id) + " has no items";
    if (index < 0 || index >= static_cast<int>(s->items.size()))
        return "control " + std::to_string(s->id) + " has no item #" + std::to_string(index);
    Model().SetFocus(hwnd);
    s->curSel = index;
    // A combo box shows the chosen item in its own text, which has to match before the parent
    // hears of the change. A list box has no such text to update.
    if (s->className == "ComboBox")
        s->text = s->items[static_cast<std::size_t>(index)].text;
    Model().Changed(hwnd);
    // Sent even when the index was selected already. The codes differ by class, so the wrong one
    // would miss the parent's map entry.
    notifyParent(s, s->className == "ComboBox" ? CBN_SELCHANGE : LBN_SELCHANGE);
    return "";
}

std::string Driver::TypeWindow(HWND hwnd, const std::string& text) {
    if (std::string r = refusal(hwnd); !r.empty())
        return r;
    WindowState* s = Model().Find(hwnd);
    if (s->className != "Edit")
        return "control " + std::to_string(s->id) + " is not an edit field";
    if (s->style & ES_READONLY)
        return "control " + std::to_string(s->id) + " is read-only";
    Model().SetFocus(hwnd);
    std::string t = text;
    // A limit of 0 or less means no limit. With a limit of 3, "abcd" is cut to "abc" and the
    // operation still succeeds.
    if (s->limit > 0 && static_cast<int>(t.size()) > s->limit)
        t.resize(static_cast<std::size_t>(s->limit)); // the field takes no more than its limit
    // Typing replaces the whole text instead of inserting at the caret. The caret then stands
    // behind the last character, with nothing selected.
    s->text = t;
    s->modified = true;
    s->selStart = s->selEnd = static_cast<int>(t.size());
    Model().Changed(hwnd);
    notifyParent(s, EN_CHANGE);
    return "";
}

std::string Driver::SpinWindow(HWND hwnd, int pos) {
    if (std::string r = refusal(hwnd); !r.empty())
        return r;
    WindowState* s = Model().Find(hwnd);
    if (s->className != "msctls_updown32")
        return "control " + std::to_string(s->id) + " is not a spin button";
    // A spin button may have its bounds reversed, with lower 100 and upper 0, so they are sorted
    // before the test; 30 is then accepted and 101 refused.
    int lo = std::min(s->lower, s->upper), hi = std::max(s->lower, s->upper);
    if (pos < lo || pos > hi)
        return "position " + std::to_string(pos) + " is outside " + std::to_string(lo) + ".." +
               std::to_string(hi);
    Model().SetFocus(hwnd);
    s->pos = pos;
    Model().Changed(hwnd);
    if ((s->style & UDS_SETBUDDYINT) && Model().Exists(s->buddy)) {
        char text[32];
        // Hexadecimal text shows the low 16 bits in four digits: 255 gives "0x00FF" and -1 gives
        // "0xFFFF".
        if (s->base == 16)
            std::snprintf(text, sizeof text, "0x%04X", static_cast<unsigned>(pos) & 0xFFFFu);
        else
            std::snprintf(text, sizeof text, "%d", pos);
        ::SetWindowTextA(s->buddy, text);
        // Setting the text may run handlers, so the buddy is looked up again before it is marked
        // as modified, as if the user had edited it.
        if (WindowState* b = Model().Find(s->buddy))
            b->modified = true;
    }
    // The spin button is looked up again too, for the same reason. Parent and handle are copied
    // out, since the state must not be read after the first message.
    if ((s = Model().Find(hwnd)) && s->parent) {
        HWND parent = s->parent;
        LPARAM self = reinterpret_cast<LPARAM>(hwnd);
        Model().Send(parent, WM_VSCROLL, MAKEWPARAM(SB_THUMBPOSITION, static_cast<WORD>(pos)), self);
        // The first message gives the new position and the second ends the scroll. If the first
        // handler closed the dialog, the second has nowhere to go and is left out. Both carry the
        // position as 16 bits, so -1 arrives as 0xFFFF.
        if (Model().Exists(hwnd) && Model().Exists(parent))
            Model().Send(parent, WM_VSCROLL, MAKEWPARAM(SB_ENDSCROLL, static_cast<WORD>(pos)), self);
    }
    return "";
}

std::string Driver::Tab(int index) {
    CPropertySheet* sheet = TopSheet();
    if (!sheet)
        return "no property sheet is open";
    if (index < 0 || index >= sheet->GetPageCount())
        return "no page " + std::to_string(index);
    // A page change doesn't go through a control, so refusal is never asked; this test stands in
    // for it.
    if (!Model().EffectivelyEnabled(sheet->m_hWnd))
        return "the sheet is disabled";
    sheet->SetActivePage(index); // a page that refuses to be left keeps the tab: not an error
    return "";
}

std::string Driver::TabTitle(const std::string& title) {
    CPropertySheet* sheet = TopSheet();
    if (!sheet)
        return "no property sheet is open";
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        CString t = sheet->GetPage(i)->GetTitle();
        // The ampersand marks the shortcut letter and isn't part of the visible title. It is
        // removed on both sides, so "general" finds a page titled "&General". The first page that
        // matches is taken.
        t.Remove('&');
        CString want(title);
        want.Remove('&');
        if (t.CompareNoCase(want) == 0)
            return Tab(i);
    }
    return "no page " + Quote(title);
}

namespace {
std::string pressButton(int id, const char* name) {
    HWND top = Driver::TopModal();
    if (!top)
        return "no dialog is open";
    // Looks only among the top window's direct children, so on a sheet it finds the frame's button
    // and not one on a page. ClickWindow then refuses a hidden or disabled button like any other
    // control.
    HWND b = Model().Child(top, id);
    if (!b)
        return std::string("no ") + name + " button";
    return Driver::ClickWindow(b);
}
} // namespace

std::string Driver::Ok() {
    return pressButton(IDOK, "OK");
}
std::string Driver::Cancel() {
    return pressButton(IDCANCEL, "Cancel");
}
std::string Driver::Apply() {
    // Tested first so that a plain dialog gets this reason instead of a missing button.
    if (!TopSheet())
        return "no property sheet is open";
    return pressButton(ID_APPLY_NOW, "Apply");
}
std::string Driver::Help() {
    return pressButton(IDHELP, "Help");
}

std::string Driver::Close() {
    HWND top = TopModal();
    if (!top)
        return "no dialog is open";
    // An empty result means only that the request was delivered. A handler may keep the window
    // open; CWnd's default destroys it.
    Model().Send(top, WM_CLOSE, 0, 0);
    return "";
}

std::string Driver::EndSession(bool* allowed) {
    HWND top = TopModal();
    if (!top)
        return "no dialog is open";
    LRESULT r = Model().Send(top, WM_QUERYENDSESSION, 0, 0);
    // Any nonzero answer counts as consent, which is also what CWnd's default gives. When no
    // dialog is open, *allowed is left as it was, so check the returned string first.
    if (allowed)
        *allowed = r != 0;
    return "";
}

std::string Driver::Quote(const std::string& text) {
    std::string out = "\"";
    // Read as unsigned so that bytes from 0x80 up pass through unchanged; as negative values they
    // would fall under the control character test below.
    for (unsigned char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            // Remaining control characters become two hex digits, such as \x01 for byte 1, so
            // quoted text stays on one line.
            if (c < 0x20 || c == 0x7f) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\x%02x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

std::string Driver::DumpWindow(HWND hwnd) {
    WindowState* s = Model().Find(hwnd);
    if (!s)
        return "";
    std::string items = "[";
    for (std::size_t i = 0; i < s->items.size(); ++i)
        items += (i ? "," : "") + Quote(s->items[i].text);
    items += "]";
    // The sel field carries whatever number matters for the class: the chosen index for most, the
    // position for a spin button and the progress for a progress bar.
    int sel = s->curSel;
    if (s->className == "msctls_updown32")
        sel = s->pos;
    else if (s->className == "msctls_progress32")
        sel = s->progress;
    // The enabled and visible fields show the control's own style bits. A control on a disabled
    // parent can thus read enabled=1 although a click on it is refused. The read-only bit is
    // tested only for Edit, because class-specific style bits mean other things in other classes.
    std::string line = "ctl " + std::to_string(s->id) + " " + s->className + " text=" + Quote(s->text) +
                       " enabled=" + (s->style & WS_DISABLED ? "0" : "1") +
                       " visible=" + (s->style & WS_VISIBLE ? "1" : "0") +
                       " checked=" + std::to_string(s->check) + " sel=" + std::to_string(sel) +
                       " items=" + items + " focus=" + (Model().Focus() == hwnd ? "1" : "0") +
                       " readonly=" + (s->className == "Edit" && (s->style & ES_READONLY) ? "1" : "0");
    return line;
}

std::string Driver::Dump(int id, std::string* error) {
    // Find fills in error when there is no such control, and the result is then empty. Hidden and
    // disabled controls can still be dumped, since refusal isn't asked here.
    HWND h = Find(id, error);
    return h ? DumpWindow(h) : std::string();
}

std::vector<std::string> Driver::DumpAll() {
    std::vector<std::string> out;
    // Keeps the order of Controls, so on a sheet the frame's buttons come before the active page's
    // controls. With no dialog open the list is empty.
    for (HWND h : Controls())
        out.push_back(DumpWindow(h));
    return out;
}

} // namespace afx
