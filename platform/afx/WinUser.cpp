// The global Win32 window functions over the window model and the UI host.
#include "platform/afx/WinUser.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "platform/afx/CWnd.h"
#include "platform/afx/UiHost.h"
#include "platform/afx/WindowModel.h"

using afx::Model;
using afx::StateOf;
using afx::WindowModel;
using afx::WindowState;

namespace {

// The message that an edit sends when its text changes, also for programmatic changes.
void notifyEditChange(WindowState* s) {
    // The control id goes in the low word and EN_CHANGE in the high word, so a handler finds the
    // edit by id; the id is cut to 16 bits. Windows of other classes, and edits without a parent,
    // send nothing.
    if (s->className == "Edit" && s->parent)
        Model().Send(s->parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(s->id), EN_CHANGE),
                     reinterpret_cast<LPARAM>(s->hwnd));
}
} // namespace

BOOL EnableWindow(HWND hWnd, BOOL bEnable) {
    WindowState* s = StateOf(hWnd);
    if (!s)
        return FALSE;
    // Read before the style changes, because the result is the former state, not success: enabling
    // a disabled window returns TRUE, disabling an enabled one FALSE.
    BOOL wasDisabled = (s->style & WS_DISABLED) ? TRUE : FALSE;
    DWORD next = bEnable ? (s->style & ~WS_DISABLED) : (s->style | WS_DISABLED);
    // A call that changes nothing stays silent: no model event and no WM_ENABLE.
    if (next != s->style) {
        s->style = next;
        // A window that is being disabled gives up the focus first, so the host and the WM_ENABLE
        // handler already see the model without it.
        if (!bEnable && Model().Focus() == hWnd)
            Model().SetFocus(nullptr);
        Model().Changed(hWnd);
        Model().Send(hWnd, WM_ENABLE, bEnable ? TRUE : FALSE, 0);
    }
    return wasDisabled;
}

BOOL IsWindowEnabled(HWND hWnd) {
    WindowState* s = StateOf(hWnd);
    // Looks at the window's own bit only; a disabled parent does not count here, whereas
    // IsWindowVisible takes the parents into account.
    return s && !(s->style & WS_DISABLED);
}

BOOL IsWindowVisible(HWND hWnd) {
    return Model().EffectivelyVisible(hWnd);
}
BOOL IsWindow(HWND hWnd) {
    return Model().Exists(hWnd);
}

BOOL ShowWindow(HWND hWnd, int nCmdShow) {
    WindowState* s = StateOf(hWnd);
    if (!s)
        return FALSE;
    BOOL wasVisible = (s->style & WS_VISIBLE) ? TRUE : FALSE;
    // Every command other than SW_HIDE only sets the visible bit.
    DWORD next = nCmdShow == SW_HIDE ? (s->style & ~WS_VISIBLE) : (s->style | WS_VISIBLE);
    if (next != s->style) {
        s->style = next;
        Model().Changed(hWnd);
    }
    // This is the window's own former bit; it can be TRUE for a window that a hidden parent kept
    // off the screen.
    return wasVisible;
}

BOOL BringWindowToTop(HWND hWnd) {
    WindowState* s = StateOf(hWnd);
    if (!s)
        return FALSE;
    // The order lives in the parent's child list, so a top-level window has nothing to reorder and
    // the call just succeeds.
    if (s->parent)
        Model().Reorder(hWnd, nullptr, false);
    return TRUE;
}

BOOL SetForegroundWindow(HWND hWnd) {
    return IsWindow(hWnd);
}

HWND GetActiveWindow() {
    const auto& modal = Model().ModalStack();
    // The innermost modal window counts as the active one; with no modal window the answer is
    // null.
    return modal.empty() ? nullptr : modal.back();
}
HWND GetForegroundWindow() {
    return GetActiveWindow();
}

HWND GetParent(HWND hWnd) {
    WindowState* s = StateOf(hWnd);
    // A child answers with its parent, a top-level window with its owner, which is null when it
    // has none.
    return s ? (s->parent ? s->parent : s->owner) : nullptr;
}

HWND GetDlgItem(HWND hDlg, int nIDDlgItem) {
    return Model().Child(hDlg, nIDDlgItem);
}

int GetDlgCtrlID(HWND hWnd) {
    WindowState* s = StateOf(hWnd);
    return s ? s->id : 0;
}

int GetClassNameA(HWND hWnd, LPSTR lpClassName, int nMaxCount) {
    WindowState* s = StateOf(hWnd);
    if (!s || !lpClassName || nMaxCount <= 0)
        return 0;
    // nMaxCount includes the terminator. For "Button" with nMaxCount 4, n is min(6, 3) = 3: the
    // buffer receives "But" and a zero, and 3 is returned.
    int n = std::min(static_cast<int>(s->className.size()), nMaxCount - 1);
    std::memcpy(lpClassName, s->className.data(), static_cast<std::size_t>(n));
    lpClassName[n] = '\0';
    return n;
}

LONG GetWindowLongA(HWND hWnd, int nIndex) {
    WindowState* s = StateOf(hWnd);
    if (!s)
        return 0;
    switch (nIndex) {
    case GWL_STYLE:
        return static_cast<LONG>(s->style);
    case GWL_EXSTYLE:
        return static_cast<LONG>(s->exStyle);
    case GWL_ID:
        return s->id;
    default:
        return 0;
    }
}

LONG SetWindowLongA(HWND hWnd, int nIndex, LONG dwNewLong) {
    WindowState* s = StateOf(hWnd);
    if (!s)
        return 0;
    // Fetched before the write below; an index that GetWindowLongA does not know yields 0 and
    // changes no field.
    LONG old = GetWindowLongA(hWnd, nIndex);
    if (nIndex == GWL_STYLE)
        s->style = static_cast<DWORD>(dwNewLong);
    else if (nIndex == GWL_EXSTYLE)
        s->exStyle = static_cast<DWORD>(dwNewLong);
    else if (nIndex == GWL_ID)
        s->id = dwNewLong;
    // Hosts hear of the new bits, but writing WS_DISABLED this way neither moves the focus nor
    // sends WM_ENABLE; EnableWindow does both.
    Model().Changed(hWnd);
    return old;
}

BOOL SetWindowTextA(HWND hWnd, LPCSTR lpString) {
    if (!StateOf(hWnd))
        return FALSE;
    // The text travels as a message, so the window's object can handle it; a null string is sent
    // as an empty one.
    Model().Send(hWnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(lpString ? lpString : ""));
    // Looked up afresh because handling WM_SETTEXT may have destroyed the window, and a state
    // pointer taken before the call would then dangle.
    if (WindowState* s = StateOf(hWnd))
        notifyEditChange(s);
    return TRUE;
}

int GetWindowTextA(HWND hWnd, LPSTR lpString, int nMaxCount) {
    if (!lpString || nMaxCount <= 0)
        return 0;
    // Terminated up front, so the caller has an empty string even if the handle is unknown and the
    // message reaches no object.
    lpString[0] = '\0';
    return static_cast<int>(
        Model().Send(hWnd, WM_GETTEXT, static_cast<WPARAM>(nMaxCount), reinterpret_cast<LPARAM>(lpString)));
}

int GetWindowTextLengthA(HWND hWnd) {
    return static_cast<int>(Model().Send(hWnd, WM_GETTEXTLENGTH, 0, 0));
}

BOOL DestroyWindow(HWND hWnd) {
    if (!IsWindow(hWnd))
        return FALSE;
    Model().Destroy(hWnd);
    return TRUE;
}

LRESULT SendMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    return Model().Send(hWnd, Msg, wParam, lParam);
}

BOOL PostMessageA(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam) {
    UiHost* host = AfxGetUiHost();
    if (!host)
        return FALSE;
    // The handle is not checked against the model here, so TRUE means only that the host was given
    // the message.
    host->PostMessage(hWnd, Msg, wParam, lParam);
    return TRUE;
}

BOOL K4PostMessageAt(HWND hWnd, UINT Msg, WPARAM wParam, LPARAM lParam, ULONGLONG dueMs) {
    UiHost* host = AfxGetUiHost();
    if (!host)
        return FALSE;
    host->PostMessageAt(hWnd, Msg, wParam, lParam, dueMs);
    return TRUE;
}

int MessageBoxA(HWND hWnd, LPCSTR lpText, LPCSTR lpCaption, UINT uType) {
    MSGBOXPARAMSA p;
    p.hwndOwner = hWnd;
    p.lpszText = lpText;
    p.lpszCaption = lpCaption;
    p.dwStyle = uType;
    return MessageBoxIndirectA(&p);
}

int MessageBoxIndirectA(const MSGBOXPARAMSA* lpmbp) {
    UiHost* host = AfxGetUiHost();
    // 0 is no button's id, so a caller can tell that no box was shown.
    if (!host || !lpmbp)
        return 0;
    MessageBoxRequest r;
    r.owner = lpmbp->hwndOwner;
    r.text = lpmbp->lpszText ? lpmbp->lpszText : "";
    // Only a null caption becomes "Error"; an empty one stays empty.
    r.caption = lpmbp->lpszCaption ? lpmbp->lpszCaption : "Error";
    r.style = lpmbp->dwStyle;
    r.helpId = lpmbp->dwContextHelpId;
    r.languageId = lpmbp->dwLanguageId;
    r.callback = lpmbp->lpfnMsgBoxCallback;
    return host->MessageBox(r);
}

HWND HtmlHelpA(HWND hwndCaller, LPCSTR pszFile, UINT uCommand, DWORD_PTR dwData) {
    UiHost* host = AfxGetUiHost();
    if (!host || !pszFile)
        return nullptr;
    // "file::/topic" names a topic inside the file; without "::" the file itself.
    std::string address = pszFile;
    std::string file = address, topic;
    // The first "::" splits the address and one leading slash is dropped: "guide.chm::/intro.htm"
    // gives the file "guide.chm" and the topic "intro.htm".
    if (auto sep = address.find("::"); sep != std::string::npos) {
        file = address.substr(0, sep);
        topic = address.substr(sep + 2);
        if (!topic.empty() && topic[0] == '/')
            topic.erase(0, 1);
    }
    // A context number replaces any topic found in the address; dwData 42 gives the topic "42".
    if (uCommand == HH_HELP_CONTEXT)
        topic = std::to_string(dwData);
    host->ShowHelp(file, topic);
    // A non-null handle tells the caller the viewer came up.
    return hwndCaller ? hwndCaller : reinterpret_cast<HWND>(static_cast<std::uintptr_t>(1));
}

UINT_PTR SetTimer(HWND hWnd, UINT_PTR nIDEvent, UINT uElapse, void*) {
    UiHost* host = AfxGetUiHost();
    if (!host || !IsWindow(hWnd))
        return 0;
    host->SetTimer(hWnd, nIDEvent, uElapse);
    return nIDEvent;
}

BOOL KillTimer(HWND hWnd, UINT_PTR uIDEvent) {
    UiHost* host = AfxGetUiHost();
    if (!host)
        return FALSE;
    host->KillTimer(hWnd, uIDEvent);
    return TRUE;
}

HWND SetFocus(HWND hWnd) {
    // Taken before the change, since the previous holder is the result. A null hWnd is accepted
    // and clears the focus; an unknown handle leaves it as it was.
    HWND old = Model().Focus();
    if (hWnd && !IsWindow(hWnd))
        return nullptr;
    Model().SetFocus(hWnd);
    return old;
}

HWND GetFocus() {
    return Model().Focus();
}

BOOL GetWindowRect(HWND hWnd, LPRECT lpRect) {
    WindowState* s = StateOf(hWnd);
    if (!s || !lpRect)
        return FALSE;
    // A child's rectangle is relative to its parent's client area: with the parent's origin at
    // (100, 50), a left/top of (10, 20) becomes (110, 70). A top-level rectangle is already in
    // screen coordinates, so its offset is zero.
    POINT o = s->parent ? Model().ClientOrigin(s->parent) : POINT{};
    *lpRect = RECT{s->rect.left + o.x, s->rect.top + o.y, s->rect.right + o.x, s->rect.bottom + o.y};
    return TRUE;
}

BOOL GetClientRect(HWND hWnd, LPRECT lpRect) {
    WindowState* s = StateOf(hWnd);
    if (!s || !lpRect)
        return FALSE;
    *lpRect = RECT{0, 0, s->rect.right - s->rect.left, s->rect.bottom - s->rect.top};
    return TRUE;
}

BOOL ScreenToClient(HWND hWnd, POINT* lpPoint) {
    if (!IsWindow(hWnd) || !lpPoint)
        return FALSE;
    // The reverse of ClientToScreen: with the origin at (100, 50), the screen point (110, 70)
    // becomes (10, 20).
    POINT o = Model().ClientOrigin(hWnd);
    lpPoint->x -= o.x, lpPoint->y -= o.y;
    return TRUE;
}

BOOL ClientToScreen(HWND hWnd, POINT* lpPoint) {
    if (!IsWindow(hWnd) || !lpPoint)
        return FALSE;
    POINT o = Model().ClientOrigin(hWnd);
    lpPoint->x += o.x, lpPoint->y += o.y;
    return TRUE;
}

BOOL MoveWindow(HWND hWnd, int X, int Y, int nWidth, int nHeight, BOOL) {
    WindowState* s = StateOf(hWnd);
    if (!s)
        return FALSE;
    // Stored as given, in the parent's client coordinates, with right and bottom derived from the
    // size. The change is announced even if the rectangle is the same, unlike in SetWindowPos.
    s->rect = RECT{X, Y, X + nWidth, Y + nHeight};
    Model().Changed(hWnd);
    return TRUE;
}

BOOL SetWindowPos(HWND hWnd, HWND hWndInsertAfter, int X, int Y, int cx, int cy, UINT uFlags) {
    WindowState* s = StateOf(hWnd);
    if (!s)
        return FALSE;
    // Worked out on a copy, so that the old rectangle is still there to compare with.
    RECT r = s->rect;
    if (!(uFlags & SWP_NOMOVE)) {
        // The size is saved first because a move alone must keep it: {10, 20, 60, 40} moved to (0,
        // 0) becomes {0, 0, 50, 20}.
        int w = r.right - r.left, h = r.bottom - r.top;
        r = RECT{X, Y, X + w, Y + h};
    }
    // Must follow the move, as right and bottom are measured from the new corner: with cx 80 and
    // cy 30 the same example ends as {0, 0, 80, 30}.
    if (!(uFlags & SWP_NOSIZE))
        r.right = r.left + cx, r.bottom = r.top + cy;
    if (r.left != s->rect.left || r.top != s->rect.top || r.right != s->rect.right ||
        r.bottom != s->rect.bottom) {
        s->rect = r;
        Model().Changed(hWnd);
    }
    // Order here is the place in the parent's child list, which is also the tab order, so changing
    // it changes tabbing too.
    if (!(uFlags & SWP_NOZORDER) && s->parent) {
        // HWND_TOP and HWND_BOTTOM are markers, not windows, and are sorted out before the value
        // is used as a sibling. Inserting a window after itself does nothing.
        if (hWndInsertAfter == HWND_TOP)
            Model().Reorder(hWnd, nullptr, false);
        else if (hWndInsertAfter == HWND_BOTTOM)
            Model().Reorder(hWnd, nullptr, true);
        else if (hWndInsertAfter != hWnd)
            Model().Reorder(hWnd, hWndInsertAfter, false);
    }
    if (uFlags & SWP_SHOWWINDOW)
        ShowWindow(hWnd, SW_SHOW);
    // Tested after SWP_SHOWWINDOW, so hiding wins when both flags are set.
    if (uFlags & SWP_HIDEWINDOW)
        ShowWindow(hWnd, SW_HIDE);
    return TRUE;
}

HWND GetWindow(HWND hWnd, UINT uCmd) {
    WindowState* s = StateOf(hWnd);
    if (!s)
        return nullptr;
    // The child and owner queries come before the parent lookup because they also apply to
    // top-level windows.
    if (uCmd == GW_CHILD)
        return s->children.empty() ? nullptr : s->children.front();
    if (uCmd == GW_OWNER)
        return s->owner;
    // A top-level window has no parent state, so sibling walks from it end here with null.
    WindowState* p = StateOf(s->parent);
    if (!p)
        return nullptr;
    const auto& c = p->children;
    auto it = std::find(c.begin(), c.end(), hWnd);
    switch (uCmd) {
    case GW_HWNDFIRST:
        return c.front();
    case GW_HWNDLAST:
        return c.back();
    case GW_HWNDNEXT:
        // The walk does not wrap: the last child has no next, just as the first has no previous.
        return (it == c.end() || std::next(it) == c.end()) ? nullptr : *std::next(it);
    case GW_HWNDPREV:
        return (it == c.begin() || it == c.end()) ? nullptr : *std::prev(it);
    default:
        return nullptr;
    }
}

BOOL CheckDlgButton(HWND hDlg, int nIDButton, UINT uCheck) {
    HWND b = GetDlgItem(hDlg, nIDButton);
    if (!b)
        return FALSE;
    SendMessageA(b, BM_SETCHECK, uCheck, 0);
    return TRUE;
}

UINT IsDlgButtonChecked(HWND hDlg, int nIDButton) {
    HWND b = GetDlgItem(hDlg, nIDButton);
    // A missing control reads as 0, the same as an unchecked button.
    return b ? static_cast<UINT>(SendMessageA(b, BM_GETCHECK, 0, 0)) : 0;
}

BOOL SetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPCSTR lpString) {
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    // Going through SetWindowTextA means that an edit's parent gets EN_CHANGE here as well.
    return h ? SetWindowTextA(h, lpString) : FALSE;
}

UINT GetDlgItemTextA(HWND hDlg, int nIDDlgItem, LPSTR lpString, int cchMax) {
    // Cleared before the lookup, so a missing control leaves an empty string instead of the
    // buffer's old content.
    if (lpString && cchMax > 0)
        lpString[0] = '\0';
    HWND h = GetDlgItem(hDlg, nIDDlgItem);
    return h ? static_cast<UINT>(GetWindowTextA(h, lpString, cchMax)) : 0;
}

BOOL EndDialog(HWND hDlg, INT_PTR nResult) {
    // Needs a permanent C++ object; a window that has none yields FALSE and no loop is ended.
    CWnd* w = CWnd::FromHandlePermanent(hDlg);
    if (!w)
        return FALSE;
    w->EndModalLoop(static_cast<int>(nResult));
    return TRUE;
}

BOOL SetRect(LPRECT lprc, int xLeft, int yTop, int xRight, int yBottom) {
    if (!lprc)
        return FALSE;
    *lprc = RECT{xLeft, yTop, xRight, yBottom};
    return TRUE;
}

BOOL OffsetRect(LPRECT lprc, int dx, int dy) {
    if (!lprc)
        return FALSE;
    lprc->left += dx, lprc->right += dx, lprc->top += dy, lprc->bottom += dy;
    return TRUE;
}

BOOL InflateRect(LPRECT lprc, int dx, int dy) {
    if (!lprc)
        return FALSE;
    // Each side moves outwards, so the width grows by twice dx: {10, 10, 20, 20} inflated by 2 and
    // 3 becomes {8, 7, 22, 23}. Negative values shrink it.
    lprc->left -= dx, lprc->right += dx, lprc->top -= dy, lprc->bottom += dy;
    return TRUE;
}

BOOL IsRectEmpty(const RECT* lprc) {
    // Null, zero-sized and inverted rectangles all count as empty, including one that InflateRect
    // has shrunk past its own size.
    return !lprc || lprc->right <= lprc->left || lprc->bottom <= lprc->top;
}
