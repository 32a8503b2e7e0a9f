// The window model: every window's whole state under its HWND, the parent/child tree in tab
// order, the focus and the stack of modal windows. Hosts read it to show or drive the windows.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/UiHost.h"
#include "platform/afx/WinUser.h"

class CWnd;

namespace afx {

// Dialog units to pixels: a fixed dialog base unit of 6x13 pixels (4 horizontal and 8 vertical
// dialog units per base unit), the same for every host, so layouts do not depend on fonts.
constexpr int kBaseUnitX = 6;
constexpr int kBaseUnitY = 13;
inline int DluToPixelX(int dlu) {
    return dlu * kBaseUnitX / 4;
}
inline int DluToPixelY(int dlu) {
    return dlu * kBaseUnitY / 8;
}

struct ListItem {
    std::string text;
    DWORD_PTR data = 0;
};

struct WindowState {
    HWND hwnd = nullptr;
    int id = 0;
    std::string className;
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    RECT rect{}; // pixels, in the parent's client coordinates (top-level: screen)
    HWND parent = nullptr;
    HWND owner = nullptr;          // top-level windows: the window they belong to
    std::vector<HWND> children;    // tab (creation) order
    CWnd* attached = nullptr;      // the permanent C++ object, if any
    std::unique_ptr<CWnd> wrapper; // the model's own object when none is attached

    // Button
    int check = BST_UNCHECKED;
    // Edit
    bool modified = false;
    int selStart = 0;
    int selEnd = 0;
    int limit = 0; // 0: no limit
    // Combo box / list box
    std::vector<ListItem> items;
    int curSel = -1;
    // Spin button (up-down)
    int base = 10;
    int lower = 0;
    int upper = 100;
    int pos = 0;
    std::vector<UDACCEL> accels;
    HWND buddy = nullptr;
    // Progress bar
    int rangeLow = 0;
    int rangeHigh = 100;
    int progress = 0;
    int step = 10;
    // Animation
    UINT clipId = 0;
    bool clipOpen = false;
    bool playing = false;
    // Dialog
    int defId = IDOK;
    bool isDialog = false;
};

class WindowModel {
public:
    static WindowModel& Instance();

    // Creates a window; parent may be null (top-level). Notifies the UI host.
    HWND Create(const std::string& className, const std::string& text, DWORD style, const RECT& rect,
                HWND parent, int id, HWND owner = nullptr);
    // Destroys the window and its children (WM_DESTROY to the parent first, then the children).
    void Destroy(HWND hwnd);
    WindowState* Find(HWND hwnd);
    bool Exists(HWND hwnd) const;
    void Changed(HWND hwnd) { Notify(ModelEventKind::WindowChanged, hwnd); }
    // Moves hwnd in its parent's child order right after `after` (nullptr: to the front).
    void Reorder(HWND hwnd, HWND after, bool toBack);

    HWND Child(HWND parent, int id) const; // direct child with that id
    std::vector<HWND> TopLevel() const;

    HWND Focus() const { return m_focus; }
    void SetFocus(HWND hwnd);

    // The modal windows, innermost last.
    const std::vector<HWND>& ModalStack() const { return m_modal; }
    void PushModal(HWND hwnd) { m_modal.push_back(hwnd); }
    void PopModal(HWND hwnd);

    // True when the window and every parent are visible / enabled.
    bool EffectivelyVisible(HWND hwnd);
    bool EffectivelyEnabled(HWND hwnd);

    // Screen position of a window's client origin.
    POINT ClientOrigin(HWND hwnd);

    // Delivers a message to the window's object (attached or wrapper); 0 for no window.
    LRESULT Send(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    // The object of a window, creating the wrapper of its class when none is attached.
    CWnd* Object(HWND hwnd);

    std::size_t Count() const { return m_windows.size(); }
    void Notify(ModelEventKind kind, HWND hwnd, int index = 0);

private:
    WindowModel() = default;

    std::map<HWND, std::unique_ptr<WindowState>> m_windows;
    std::uintptr_t m_next = 0x1000;
    HWND m_focus = nullptr;
    std::vector<HWND> m_modal;
};

// What the window classes and functions ask first: the model of this process, and the state of
// one of its windows (null for a handle it does not know).
inline WindowModel& Model() {
    return WindowModel::Instance();
}
inline WindowState* StateOf(HWND hwnd) {
    return WindowModel::Instance().Find(hwnd);
}

} // namespace afx
