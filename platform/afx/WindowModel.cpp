// The window model's store of windows: creation, destruction in the platform's order, the tree,
// focus, the modal stack and message delivery to each window's object.
#include "platform/afx/WindowModel.h"

#include <algorithm>
#include <strings.h>

#include "platform/afx/CAnimateCtrl.h"
#include "platform/afx/CButton.h"
#include "platform/afx/CComboBox.h"
#include "platform/afx/CEdit.h"
#include "platform/afx/CListBox.h"
#include "platform/afx/CProgressCtrl.h"
#include "platform/afx/CSpinButtonCtrl.h"
#include "platform/afx/CStatic.h"
#include "platform/afx/UiHost.h"

namespace afx {

namespace {
// Class names as templates may spell them, mapped to the names the model keeps.
std::string canonicalClass(const std::string& name) {
    static const char* const known[] = {
        "Button",       "Edit",  "ComboBox", "ListBox", "Static", "msctls_updown32", "msctls_progress32",
        "SysAnimate32", "#32770"};
    for (const char* k : known) {
        // The comparison ignores case, so "BUTTON" and "button" both become "Button" and the exact
        // comparisons in Create and Object can match. A name outside the list passes through
        // unchanged.
        if (strcasecmp(k, name.c_str()) == 0)
            return k;
    }
    return name;
}
} // namespace

WindowModel& WindowModel::Instance() {
    static WindowModel model;
    return model;
}

void WindowModel::Notify(ModelEventKind kind, HWND hwnd, int index) {
    // With no host installed the event is dropped, so the model also works without a UI.
    if (UiHost* host = AfxGetUiHost())
        host->OnModelEvent(ModelEvent{kind, hwnd, index});
}

HWND WindowModel::Create(const std::string& className, const std::string& text, DWORD style, const RECT& rect,
                         HWND parent, int id, HWND owner) {
    // A parent that does not exist fails the call before anything is made; a null parent makes a
    // top-level window.
    if (parent && !Exists(parent))
        return nullptr;
    auto state = std::make_unique<WindowState>();
    // Handles count up by 4, the first being 0x1004, and Destroy does not give them back, so a
    // stale handle does not match a later window.
    m_next += 4;
    HWND hwnd = reinterpret_cast<HWND>(m_next);
    state->hwnd = hwnd;
    state->className = canonicalClass(className);
    state->text = text;
    state->style = style;
    state->rect = rect;
    state->parent = parent;
    // An owner is kept only for top-level windows; one passed together with a parent is ignored.
    state->owner = parent ? nullptr : owner;
    state->id = id;
    state->isDialog = state->className == "#32770";
    if (state->className == "msctls_updown32") {
        // The up-down control starts with the range 100..0 on the platform; callers set theirs.
        state->lower = 100;
        state->upper = 0;
    }
    // The reference stays valid after the move below, which hands over the pointer and leaves the
    // state where it is.
    WindowState& made = *state;
    m_windows.emplace(hwnd, std::move(state));
    if (parent) {
        std::vector<HWND>& siblings = m_windows[parent]->children;
        // An automatic up-down control takes the window made just before it as its buddy; its text
        // changes only when the position does.
        if (made.className == "msctls_updown32" && (made.style & UDS_AUTOBUDDY) && !siblings.empty())
            made.buddy = siblings.back();
        // Added only after the buddy lookup, otherwise siblings.back() would be the up-down
        // control itself.
        siblings.push_back(hwnd);
    }
    // Sent last, so that a host handling the event finds the window in the map and in its parent's
    // children.
    Notify(ModelEventKind::WindowCreated, hwnd);
    return hwnd;
}

WindowState* WindowModel::Find(HWND hwnd) {
    auto it = m_windows.find(hwnd);
    return it == m_windows.end() ? nullptr : it->second.get();
}

bool WindowModel::Exists(HWND hwnd) const {
    return hwnd && m_windows.count(hwnd) != 0;
}

// Message handlers and the host run in the middle of this and may destroy the same window
// themselves. The state is therefore looked up again after each such call, and a missing one means
// a nested call has finished the job.
void WindowModel::Destroy(HWND hwnd) {
    if (!Exists(hwnd))
        return;
    Send(hwnd, WM_DESTROY, 0, 0);
    if (WindowState* s = Find(hwnd)) {
        // Iterates over a copy, because each child's Destroy erases that child from the real
        // vector.
        std::vector<HWND> children = s->children;
        for (HWND child : children)
            Destroy(child);
    }
    WindowState* s = Find(hwnd);
    if (!s)
        return;
    Notify(ModelEventKind::WindowDestroyed, hwnd);
    s = Find(hwnd);
    if (!s)
        return;
    if (WindowState* p = Find(s->parent))
        p->children.erase(std::remove(p->children.begin(), p->children.end(), hwnd), p->children.end());
    // Buddies and owners are plain handles held by other windows, so they are cleared here to
    // leave none naming a destroyed window.
    for (auto& [h, other] : m_windows) {
        if (other->buddy == hwnd)
            other->buddy = nullptr;
        if (other->owner == hwnd)
            other->owner = nullptr;
    }
    // Cleared directly and not through SetFocus, so no FocusChanged event is sent.
    if (m_focus == hwnd)
        m_focus = nullptr;
    m_modal.erase(std::remove(m_modal.begin(), m_modal.end(), hwnd), m_modal.end());
    CWnd* attached = s->attached;
    // The state is kept alive locally while its map entry goes, so Find and Exists already report
    // the window as gone when PostNcDestroy runs.
    std::unique_ptr<WindowState> dead = std::move(m_windows[hwnd]);
    m_windows.erase(hwnd);
    if (dead->wrapper)
        dead->wrapper->m_hWnd = nullptr;
    if (attached) {
        // The handle is cleared before PostNcDestroy, since the object may not exist afterwards.
        attached->m_hWnd = nullptr;
        attached->PostNcDestroy(); // may delete the object
    }
    // dead (with the model's own wrapper object) goes here
}

HWND WindowModel::Child(HWND parent, int id) const {
    auto it = m_windows.find(parent);
    if (it == m_windows.end())
        return nullptr;
    // Searches in tab order, so the first child wins when ids repeat. The at() call relies on
    // Destroy having removed dead children from this list.
    for (HWND c : it->second->children) {
        if (m_windows.at(c)->id == id)
            return c;
    }
    return nullptr;
}

// The map is sorted by handle and handles ascend, so the result is in creation order.
std::vector<HWND> WindowModel::TopLevel() const {
    std::vector<HWND> out;
    for (const auto& [h, s] : m_windows) {
        if (!s->parent)
            out.push_back(h);
    }
    return out;
}

void WindowModel::SetFocus(HWND hwnd) {
    // Null is accepted and clears the focus; an unknown handle changes nothing.
    if (hwnd && !Exists(hwnd))
        return;
    if (m_focus == hwnd)
        return;
    m_focus = hwnd;
    Notify(ModelEventKind::FocusChanged, hwnd);
}

void WindowModel::PopModal(HWND hwnd) {
    auto it = std::find(m_modal.rbegin(), m_modal.rend(), hwnd);
    // Removes only the innermost entry: popping A from {A, B, A} leaves {A, B}. A reverse
    // iterator's base() lies one element further on, hence the std::next.
    if (it != m_modal.rend())
        m_modal.erase(std::next(it).base());
}

void WindowModel::Reorder(HWND hwnd, HWND after, bool toBack) {
    WindowState* s = Find(hwnd);
    if (!s)
        return;
    WindowState* p = Find(s->parent);
    if (!p)
        return;
    auto& c = p->children;
    // Taken out first so the window is not listed twice. Moving C after A in {A, B, C} gives {A,
    // B} here and then {A, C, B}.
    c.erase(std::remove(c.begin(), c.end(), hwnd), c.end());
    if (toBack) {
        c.push_back(hwnd);
    } else if (!after) {
        c.insert(c.begin(), hwnd);
    } else {
        auto it = std::find(c.begin(), c.end(), after);
        // When `after` is not among the siblings, the window goes to the end.
        c.insert(it == c.end() ? c.end() : std::next(it), hwnd);
    }
    Notify(ModelEventKind::ChildOrder, s->parent);
}

bool WindowModel::EffectivelyVisible(HWND hwnd) {
    for (WindowState* s = Find(hwnd); s; s = Find(s->parent)) {
        if (!(s->style & WS_VISIBLE))
            return false;
    }
    // An unknown handle never enters the loop, so this check makes the answer false for it.
    return Exists(hwnd);
}

bool WindowModel::EffectivelyEnabled(HWND hwnd) {
    for (WindowState* s = Find(hwnd); s; s = Find(s->parent)) {
        if (s->style & WS_DISABLED)
            return false;
    }
    return Exists(hwnd);
}

// Adds up the offsets to the top-level window, whose rect is in screen pixels: a child at (10, 20)
// in a dialog at (100, 50) gives (110, 70). An unknown handle gives (0, 0).
POINT WindowModel::ClientOrigin(HWND hwnd) {
    POINT p{};
    for (WindowState* s = Find(hwnd); s; s = Find(s->parent)) {
        p.x += s->rect.left;
        p.y += s->rect.top;
    }
    return p;
}

CWnd* WindowModel::Object(HWND hwnd) {
    WindowState* s = Find(hwnd);
    if (!s)
        return nullptr;
    if (s->attached)
        return s->attached;
    // The wrapper is made on first request and kept in the state, so later calls return the same
    // object until the window is destroyed or another object is attached.
    if (!s->wrapper) {
        const std::string& c = s->className;
        std::unique_ptr<CWnd> w;
        if (c == "Button")
            w = std::make_unique<CButton>();
        else if (c == "Edit")
            w = std::make_unique<CEdit>();
        else if (c == "ComboBox")
            w = std::make_unique<CComboBox>();
        else if (c == "ListBox")
            w = std::make_unique<CListBox>();
        else if (c == "Static")
            w = std::make_unique<CStatic>();
        else if (c == "msctls_updown32")
            w = std::make_unique<CSpinButtonCtrl>();
        else if (c == "msctls_progress32")
            w = std::make_unique<CProgressCtrl>();
        else if (c == "SysAnimate32")
            w = std::make_unique<CAnimateCtrl>();
        else
            w = std::make_unique<CWnd>();
        w->m_hWnd = hwnd;
        s->wrapper = std::move(w);
    }
    return s->wrapper.get();
}

LRESULT WindowModel::Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    CWnd* o = Object(hwnd);
    return o ? o->WindowProc(message, wParam, lParam) : 0;
}

} // namespace afx
