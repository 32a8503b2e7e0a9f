// CWnd: window operations on the model's state, and the message path of every window object.
#include "platform/afx/CWnd.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "platform/afx/AfxModuleState.h"
#include "platform/afx/CWinApp.h"
#include "platform/afx/UiHost.h"
#include "platform/afx/WindowModel.h"

using afx::Model;
using afx::StateOf;
using afx::WindowModel;
using afx::WindowState;

// Gives C++ objects window behaviour over handles whose state lives in the window model, so the
// calls here act on that state directly or through the platform-style global functions. An object
// counts as attached when the model's state points to it and m_hWnd holds the handle; Attach and
// Detach keep both sides in step. A message enters at WindowProc, goes through OnWndMsg to the
// message map, OnCommand or OnNotify, and falls to DefWindowProc when none of them takes it. Modal
// runs go through RunModalOver, which sets up the window, runs the host's loop and destroys the
// window before it returns.
CWnd::CWnd() = default;

CWnd::~CWnd() {
    // A C++ object that dies before its window takes the window with it, as the library does.
    if (m_hWnd) {
        // Only the attached object ends its window. A wrapper belongs to the window's state, so
        // its destructor must not destroy the window again; any other object just drops its
        // handle.
        WindowState* s = StateOf(m_hWnd);
        if (s && s->attached == this)
            Model().Destroy(m_hWnd);
        else if (s && s->wrapper.get() != this)
            m_hWnd = nullptr;
    }
}

const AFX_MSGMAP* CWnd::GetThisMessageMap() {
    // The table holds only the end marker, so a lookup that reaches this class finds nothing here
    // and goes on to the map of CCmdTarget. Both objects are static because the pointer outlives
    // the call.
    static const AFX_MSGMAP_ENTRY entries[] = {{0, 0, 0, 0, AfxSig_end, nullptr}};
    static const AFX_MSGMAP map = {&CCmdTarget::GetThisMessageMap, &entries[0]};
    return &map;
}
const AFX_MSGMAP* CWnd::GetMessageMap() const {
    return GetThisMessageMap();
}

CWnd* CWnd::FromHandle(HWND hWnd) {
    return Model().Object(hWnd);
}

// Unlike FromHandle, this gives no model-owned wrapper: a window without an attached object yields
// nullptr. Use it where only a real program object should answer, as OnCommand does.
CWnd* CWnd::FromHandlePermanent(HWND hWnd) {
    WindowState* s = StateOf(hWnd);
    return s ? s->attached : nullptr;
}

// Refuses an unknown window, an object that already has a handle, and a window attached to another
// object. This keeps the pairing one to one, so call Detach before attaching an object elsewhere.
BOOL CWnd::Attach(HWND hWnd) {
    WindowState* s = StateOf(hWnd);
    if (!s || m_hWnd || (s->attached && s->attached != this))
        return FALSE;
    s->attached = this;
    m_hWnd = hWnd;
    return TRUE;
}

HWND CWnd::Detach() {
    HWND h = m_hWnd;
    // The state's pointer is cleared only if it names this object, so detaching never cuts another
    // object's link. The window itself lives on, and the caller gets its handle back.
    if (WindowState* s = StateOf(h); s && s->attached == this)
        s->attached = nullptr;
    m_hWnd = nullptr;
    return h;
}

// Binds this object to an existing child of pParent, found by id. It fails for a null parent, for
// an id that isn't there, and in the cases where Attach refuses.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd* pParent) {
    if (!pParent)
        return FALSE;
    HWND h = Model().Child(pParent->m_hWnd, static_cast<int>(nID));
    return h ? Attach(h) : FALSE;
}

BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT& rect, CWnd* pParentWnd, UINT nID) {
    if (m_hWnd)
        return FALSE;
    HWND parent = pParentWnd ? pParentWnd->m_hWnd : nullptr;
    if ((dwStyle & WS_CHILD) && !parent)
        return FALSE;
    // The same pParentWnd becomes the parent of a WS_CHILD window but the owner of any other
    // window. The model gets it in one of the two places, with nullptr in the other.
    HWND h = Model().Create(lpszClassName ? lpszClassName : "", lpszWindowName ? lpszWindowName : "", dwStyle,
                            rect, (dwStyle & WS_CHILD) ? parent : nullptr, static_cast<int>(nID),
                            (dwStyle & WS_CHILD) ? nullptr : parent);
    if (!h)
        return FALSE;
    StateOf(h)->exStyle = dwExStyle;
    // Attach must come before WM_CREATE, or the message would not reach this object's own
    // handlers. The extended style is stored earlier still, so a WM_CREATE handler can already
    // read it.
    Attach(h);
    SendMessage(WM_CREATE, 0, 0);
    return TRUE;
}

BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                  CWnd* pParentWnd, UINT nID) {
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID);
}

// Returns FALSE when there is no window left to destroy, so a second call does no harm as long as
// the object itself still exists.
BOOL CWnd::DestroyWindow() {
    if (!m_hWnd || !Model().Exists(m_hWnd))
        return FALSE;
    // May delete this object (a model wrapper, or PostNcDestroy): nothing may touch it afterwards.
    Model().Destroy(m_hWnd);
    return TRUE;
}

CWnd* CWnd::GetDlgItem(int nID) const {
    return FromHandle(Model().Child(m_hWnd, nID));
}

int CWnd::GetDlgCtrlID() const {
    WindowState* s = StateOf(m_hWnd);
    return s ? s->id : 0;
}

// Returns the previous id, or 0 when there is no window. Later lookups by id and WM_COMMAND
// messages built from the state use the new id at once.
int CWnd::SetDlgCtrlID(int nID) {
    WindowState* s = StateOf(m_hWnd);
    if (!s)
        return 0;
    int old = s->id;
    s->id = nID;
    return old;
}

CWnd* CWnd::GetParent() const {
    WindowState* s = StateOf(m_hWnd);
    if (!s)
        return nullptr;
    // A window without a parent reports its owner instead. WinHelp and the WM_HELP default rely on
    // this to climb out of a dialog into the window that opened it.
    return FromHandle(s->parent ? s->parent : s->owner);
}

CWnd* CWnd::GetWindow(UINT nCmd) const {
    return FromHandle(::GetWindow(m_hWnd, nCmd));
}

int CWnd::GetClassName(LPSTR lpClassName, int nMaxCount) const {
    return ::GetClassNameA(m_hWnd, lpClassName, nMaxCount);
}

CString CWnd::GetClassName() const {
    WindowState* s = StateOf(m_hWnd);
    return s ? CString(s->className) : CString();
}

BOOL CWnd::EnableWindow(BOOL bEnable) {
    return ::EnableWindow(m_hWnd, bEnable);
}
BOOL CWnd::IsWindowEnabled() const {
    return ::IsWindowEnabled(m_hWnd);
}
BOOL CWnd::ShowWindow(int nCmdShow) {
    return ::ShowWindow(m_hWnd, nCmdShow);
}
BOOL CWnd::IsWindowVisible() const {
    return ::IsWindowVisible(m_hWnd);
}
BOOL CWnd::IsWindow() const {
    return ::IsWindow(m_hWnd);
}

void CWnd::SetWindowText(LPCSTR lpszString) {
    ::SetWindowTextA(m_hWnd, lpszString);
}
int CWnd::GetWindowText(LPSTR lpszStringBuf, int nMaxCount) const {
    return ::GetWindowTextA(m_hWnd, lpszStringBuf, nMaxCount);
}
// Reads the stored text directly, without a buffer and its length limit, and without sending
// WM_GETTEXT. With no window the result is an empty string.
void CWnd::GetWindowText(CString& rString) const {
    WindowState* s = StateOf(m_hWnd);
    rString = s ? s->text : std::string();
}
int CWnd::GetWindowTextLength() const {
    return ::GetWindowTextLengthA(m_hWnd);
}

void CWnd::SetDlgItemText(int nID, LPCSTR lpszString) {
    ::SetDlgItemTextA(m_hWnd, nID, lpszString);
}
int CWnd::GetDlgItemText(int nID, LPSTR lpStr, int nMaxCount) const {
    return static_cast<int>(::GetDlgItemTextA(m_hWnd, nID, lpStr, nMaxCount));
}
int CWnd::GetDlgItemText(int nID, CString& rString) const {
    // Emptied first, so a missing control gives an empty string and length 0 rather than the
    // caller's old text.
    rString.Empty();
    if (CWnd* w = GetDlgItem(nID))
        w->GetWindowText(rString);
    return rString.GetLength();
}

void CWnd::SetDlgItemInt(int nID, UINT nValue, BOOL bSigned) {
    CString s;
    // The same bits print differently: 0xFFFFFFFF gives "-1" when signed and "4294967295" when
    // unsigned.
    if (bSigned)
        s.Format("%d", static_cast<int>(nValue));
    else
        s.Format("%u", nValue);
    SetDlgItemText(nID, s);
}

UINT CWnd::GetDlgItemInt(int nID, BOOL* lpTrans, BOOL bSigned) const {
    CString s;
    GetDlgItemText(nID, s);
    s.Trim();
    char* end = nullptr;
    long v = std::strtol(s, &end, 10);
    // The whole trimmed text must be a number: " 42 " gives 42, while "42a" and an empty field
    // fail. "-5" fails when bSigned is false. Since failure also returns 0, a caller that must
    // tell it from a real 0 has to pass lpTrans.
    bool ok = !s.IsEmpty() && end && *end == '\0' && (bSigned || v >= 0);
    if (lpTrans)
        *lpTrans = ok;
    return ok ? static_cast<UINT>(v) : 0;
}

void CWnd::CheckDlgButton(int nIDButton, UINT nCheck) {
    ::CheckDlgButton(m_hWnd, nIDButton, nCheck);
}
UINT CWnd::IsDlgButtonChecked(int nIDButton) const {
    return ::IsDlgButtonChecked(m_hWnd, nIDButton);
}

void CWnd::CheckRadioButton(int nIDFirstButton, int nIDLastButton, int nIDCheckButton) {
    WindowState* s = StateOf(m_hWnd);
    if (!s)
        return;
    for (HWND c : s->children) {
        WindowState* cs = StateOf(c);
        // The group is an id range here, not a WS_GROUP run. With 10 to 12 and 11 to check, 11 is
        // set while 10 and 12 are cleared; an nIDCheckButton outside the range clears them all.
        // Each button in range is reported as changed, even if its state stays the same.
        if (cs->id >= nIDFirstButton && cs->id <= nIDLastButton) {
            cs->check = cs->id == nIDCheckButton ? BST_CHECKED : BST_UNCHECKED;
            Model().Changed(c);
        }
    }
}

void CWnd::GetClientRect(LPRECT lpRect) const {
    ::GetClientRect(m_hWnd, lpRect);
}
void CWnd::GetWindowRect(LPRECT lpRect) const {
    ::GetWindowRect(m_hWnd, lpRect);
}
void CWnd::ScreenToClient(LPPOINT lpPoint) const {
    ::ScreenToClient(m_hWnd, lpPoint);
}
void CWnd::ScreenToClient(LPRECT lpRect) const {
    // A rectangle moves by the client origin on both corners, so its size stays the same. With the
    // origin at 100,50, a screen rectangle starting at 130,70 starts at 30,20 in client
    // coordinates.
    POINT o = Model().ClientOrigin(m_hWnd);
    lpRect->left -= o.x, lpRect->right -= o.x, lpRect->top -= o.y, lpRect->bottom -= o.y;
}
void CWnd::ClientToScreen(LPPOINT lpPoint) const {
    ::ClientToScreen(m_hWnd, lpPoint);
}
void CWnd::ClientToScreen(LPRECT lpRect) const {
    POINT o = Model().ClientOrigin(m_hWnd);
    lpRect->left += o.x, lpRect->right += o.x, lpRect->top += o.y, lpRect->bottom += o.y;
}

void CWnd::MoveWindow(int x, int y, int nWidth, int nHeight, BOOL bRepaint) {
    ::MoveWindow(m_hWnd, x, y, nWidth, nHeight, bRepaint);
}
void CWnd::MoveWindow(LPCRECT lpRect, BOOL bRepaint) {
    MoveWindow(lpRect->left, lpRect->top, lpRect->right - lpRect->left, lpRect->bottom - lpRect->top,
               bRepaint);
}

BOOL CWnd::SetWindowPos(const CWnd* pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // HWND_BOTTOM arrives disguised as a CWnd pointer, so it must be compared before anything is
    // dereferenced. A null pointer means the top; any other value must be a real object, whose
    // handle is used.
    HWND after = pWndInsertAfter == reinterpret_cast<const CWnd*>(HWND_BOTTOM) ? HWND_BOTTOM
                 : pWndInsertAfter                                             ? pWndInsertAfter->m_hWnd
                                                                               : HWND_TOP;
    return ::SetWindowPos(m_hWnd, after, x, y, cx, cy, nFlags);
}

void CWnd::CenterWindow(CWnd* pAlternateOwner) {
    WindowState* s = StateOf(m_hWnd);
    if (!s)
        return;
    // Used when there is no reference window. A 200 by 100 window then lands at x = (1024 - 200) /
    // 2 = 412 and y = (768 - 100) / 2 = 334.
    RECT area{0, 0, 1024, 768};
    HWND ref = pAlternateOwner ? pAlternateOwner->m_hWnd : (s->parent ? s->parent : s->owner);
    if (Model().Exists(ref)) {
        // A child is placed in its parent's client coordinates, so it needs the client rectangle,
        // which starts at 0,0. A window without a parent is placed on the screen and needs the
        // reference's window rectangle.
        if (s->parent)
            ::GetClientRect(ref, &area);
        else
            ::GetWindowRect(ref, &area);
    }
    int w = s->rect.right - s->rect.left, h = s->rect.bottom - s->rect.top;
    int x = area.left + (area.right - area.left - w) / 2, y = area.top + (area.bottom - area.top - h) / 2;
    ::MoveWindow(m_hWnd, x, y, w, h, TRUE);
}

BOOL CWnd::BringWindowToTop() {
    return ::BringWindowToTop(m_hWnd);
}
BOOL CWnd::SetForegroundWindow() {
    return ::SetForegroundWindow(m_hWnd);
}

DWORD CWnd::GetStyle() const {
    WindowState* s = StateOf(m_hWnd);
    return s ? s->style : 0;
}
DWORD CWnd::GetExStyle() const {
    WindowState* s = StateOf(m_hWnd);
    return s ? s->exStyle : 0;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    WindowState* s = StateOf(m_hWnd);
    if (!s)
        return FALSE;
    // Bits are removed before others are added, so a bit named in both arguments ends up set.
    // FALSE means either no window or no change; in both cases the model isn't told of a change.
    DWORD next = (s->style & ~dwRemove) | dwAdd;
    if (next == s->style)
        return FALSE;
    s->style = next;
    Model().Changed(m_hWnd);
    return TRUE;
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    WindowState* s = StateOf(m_hWnd);
    if (!s)
        return FALSE;
    DWORD next = (s->exStyle & ~dwRemove) | dwAdd;
    if (next == s->exStyle)
        return FALSE;
    s->exStyle = next;
    Model().Changed(m_hWnd);
    return TRUE;
}

CWnd* CWnd::SetFocus() {
    return FromHandle(::SetFocus(m_hWnd));
}
CWnd* CWnd::GetFocus() {
    return FromHandle(::GetFocus());
}
CWnd* CWnd::GetActiveWindow() {
    return FromHandle(::GetActiveWindow());
}

void CWnd::GotoDlgCtrl(CWnd* pWndCtrl) {
    if (pWndCtrl)
        pWndCtrl->SetFocus();
}

namespace {
// The next (or previous) window with WS_TABSTOP among hwnd's siblings, wrapping around.
HWND nextTabStop(HWND dlg, HWND from, bool forward) {
    WindowState* d = StateOf(dlg);
    if (!d || d->children.empty())
        return nullptr;
    const auto& c = d->children;
    int n = static_cast<int>(c.size());
    int start = static_cast<int>(std::find(c.begin(), c.end(), from) - c.begin());
    // When the focus is outside the children, the search starts just before the first one or just
    // after the last one, so that the first step lands on an end of the list.
    if (start >= n)
        start = forward ? -1 : n;
    for (int k = 1; k <= n; ++k) {
        // The second "+ n" keeps the index from going negative: with three children, going back
        // from 0 gives (-1 % 3 + 3) % 3 = 2. The last step returns to the starting window, so a
        // lone tab stop finds itself.
        int i = ((start + (forward ? k : -k)) % n + n) % n;
        WindowState* s = StateOf(c[static_cast<std::size_t>(i)]);
        // A tab stop that is hidden or disabled by its own style is skipped. If no sibling
        // qualifies, the result is nullptr and the callers leave the focus where it is.
        if ((s->style & WS_TABSTOP) && (s->style & WS_VISIBLE) && !(s->style & WS_DISABLED))
            return s->hwnd;
    }
    return nullptr;
}
} // namespace

void CWnd::NextDlgCtrl() const {
    if (HWND h = nextTabStop(m_hWnd, ::GetFocus(), true))
        ::SetFocus(h);
}

void CWnd::PrevDlgCtrl() const {
    if (HWND h = nextTabStop(m_hWnd, ::GetFocus(), false))
        ::SetFocus(h);
}

LRESULT CWnd::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(m_hWnd, message, wParam, lParam);
}
BOOL CWnd::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    return ::PostMessageA(m_hWnd, message, wParam, lParam);
}
LRESULT CWnd::SendDlgItemMessage(int nID, UINT message, WPARAM wParam, LPARAM lParam) {
    return ::SendMessageA(Model().Child(m_hWnd, nID), message, wParam, lParam);
}
UINT_PTR CWnd::SetTimer(UINT_PTR nIDEvent, UINT nElapse, void* lpfnTimer) {
    return ::SetTimer(m_hWnd, nIDEvent, nElapse, lpfnTimer);
}
BOOL CWnd::KillTimer(UINT_PTR nIDEvent) {
    return ::KillTimer(m_hWnd, nIDEvent);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    CString caption = lpszCaption ? CString(lpszCaption) : CString();
    // Only a null caption falls back to the application's name, and to "Error" if there is no
    // name; an empty caption is kept as given.
    if (!lpszCaption) {
        CWinApp* app = AfxGetApp();
        caption = app && app->m_pszAppName ? app->m_pszAppName : "Error";
    }
    return ::MessageBoxA(m_hWnd, lpszText, caption, nType);
}

void CWnd::WinHelp(DWORD dwData, UINT nCmd) {
    // Help climbs to the window that knows the topics (a sheet overrides this), else the app.
    if (CWnd* p = GetParent(); p && p != this) {
        p->WinHelp(dwData, nCmd);
        return;
    }
    if (CWinApp* app = AfxGetApp())
        app->WinHelp(dwData, nCmd);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Messages nest: a handler may send this window another message before it calls Default.
    // Saving the current message and restoring it afterwards makes Default act on the outer
    // message again once the inner one is done.
    UINT savedMsg = m_curMsg;
    WPARAM savedW = m_curW;
    LPARAM savedL = m_curL;
    m_curMsg = message, m_curW = wParam, m_curL = lParam;
    LRESULT result = 0;
    if (!OnWndMsg(message, wParam, lParam, &result))
        result = DefWindowProc(message, wParam, lParam);
    m_curMsg = savedMsg, m_curW = savedW, m_curL = savedL;
    return result;
}

// The return value tells WindowProc whether the message was taken; FALSE sends it on to
// DefWindowProc. The handler's own result travels separately through pResult, and a handled
// WM_COMMAND reports 1.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    LRESULT r = 0;
    if (message == WM_COMMAND) {
        if (!OnCommand(wParam, lParam))
            return FALSE;
        r = 1;
    } else if (message == WM_NOTIFY) {
        if (!OnNotify(wParam, lParam, &r))
            return FALSE;
    } else {
        const AFX_MSGMAP_ENTRY* e = FindMessageEntry(message, 0, 0);
        if (!e)
            return FALSE;
        r = e->pfn(this, wParam, lParam);
    }
    if (pResult)
        *pResult = r;
    return TRUE;
}

LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    WindowState* s = StateOf(m_hWnd);
    switch (message) {
    case WM_SETTEXT:
        if (s) {
            // A null pointer clears the text instead of being read as a string.
            s->text = lParam ? reinterpret_cast<const char*>(lParam) : "";
            Model().Changed(m_hWnd);
        }
        return TRUE;
    case WM_GETTEXTLENGTH:
        return s ? static_cast<LRESULT>(s->text.size()) : 0;
    case WM_GETTEXT: {
        if (!s || wParam == 0 || !lParam)
            return 0;
        // wParam counts the terminating zero as well. With the text "Hello" and a buffer of 4,
        // three characters are copied, the zero goes to index 3 and the result is 3.
        std::size_t n = std::min<std::size_t>(s->text.size(), wParam - 1);
        std::memcpy(reinterpret_cast<char*>(lParam), s->text.data(), n);
        reinterpret_cast<char*>(lParam)[n] = '\0';
        return static_cast<LRESULT>(n);
    }
    // Ending the session is allowed unless a handler answers otherwise.
    case WM_QUERYENDSESSION:
        return TRUE;
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case BM_GETCHECK:
        return s ? s->check : 0;
    case BM_SETCHECK:
        if (s) {
            s->check = static_cast<int>(wParam);
            Model().Changed(m_hWnd);
        }
        return 0;
    case WM_HELP:
        // Unhandled help requests climb from parent to parent, or to the owner, until a window
        // handles one or there is none left.
        if (CWnd* p = GetParent())
            return p->SendMessage(WM_HELP, wParam, lParam);
        return 0;
    default:
        return 0;
    }
}

BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    int nCode = HIWORD(wParam);
    HWND hCtrl = reinterpret_cast<HWND>(lParam);
    // A command without a control handle skips reflection. So does one from a control with no
    // attached object, because FromHandlePermanent gives no wrapper.
    if (hCtrl) {
        // Offer the notification to the control's own map first (reflection).
        if (CWnd* child = FromHandlePermanent(hCtrl);
            child && child->OnChildNotify(WM_COMMAND, wParam, lParam, nullptr))
            return TRUE;
    }
    return OnCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    return FALSE;
}

BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT* pResult) {
    if (message != WM_COMMAND)
        return FALSE;
    // Reflected commands are looked up under a shifted message number, so a control's own entries
    // can't be confused with commands it receives as a parent.
    const AFX_MSGMAP_ENTRY* e = FindMessageEntry(WM_COMMAND + WM_REFLECT_BASE, HIWORD(wParam), 0);
    if (!e)
        return FALSE;
    LRESULT r = e->pfn(this, wParam, lParam);
    // A handler of type AfxSig_bv decides by its result whether the parent still sees the
    // notification: zero lets it through. Any other signature consumes it.
    return e->nSig == AfxSig_bv ? (r ? TRUE : FALSE) : TRUE;
}

// Uses the message that WindowProc stored, since the cracked handlers don't receive the raw
// parameters. Call it only while a message is being handled; at rest the stored message is 0 and
// the result is 0.
LRESULT CWnd::Default() {
    return DefWindowProc(m_curMsg, m_curW, m_curL);
}

void CWnd::OnTimer(UINT_PTR) {
    Default();
}
void CWnd::OnDestroy() {
    Default();
}
void CWnd::OnClose() {
    Default();
}
BOOL CWnd::OnQueryEndSession() {
    return static_cast<BOOL>(Default());
}
void CWnd::OnVScroll(UINT, UINT, CScrollBar*) {
    Default();
}
void CWnd::OnHScroll(UINT, UINT, CScrollBar*) {
    Default();
}
BOOL CWnd::OnHelpInfo(HELPINFO*) {
    return static_cast<BOOL>(Default());
}

int CWnd::RunModalLoop(DWORD) {
    if (m_bModalEnded)
        return m_nModalResult; // ended before the loop started (e.g. in OnInitDialog)
    // EndModalLoop looks at this flag to decide whether there is a host loop to stop, so it must
    // be set before the host is entered. Without a host the run ends at once with -1.
    m_bInModalLoop = true;
    UiHost* host = AfxGetUiHost();
    int r = host ? host->RunModalLoop(this) : -1;
    m_bInModalLoop = false;
    return r;
}

void CWnd::EndModalLoop(int nResult) {
    // The result and the flag are stored even when no loop is running yet. That is how a call
    // during setup takes effect: RunModalLoop sees the flag and returns the stored result without
    // entering the host.
    m_nModalResult = nResult;
    m_bModalEnded = true;
    if (m_bInModalLoop) {
        if (UiHost* host = AfxGetUiHost())
            host->EndModalLoop(this, nResult);
    }
}

int CWnd::RunModalOver(HWND hOwner, const std::function<bool()>& setUp) {
    // The owner takes no input while the window runs, as with the platform's modal dialogs.
    bool reenable = hOwner && ::IsWindowEnabled(hOwner);
    if (reenable)
        ::EnableWindow(hOwner, FALSE);
    // Cleared for each run, or an object run a second time would return its old result at once.
    m_bModalEnded = false;
    m_nModalResult = -1;
    // Kept in a local because the window may be gone, and m_hWnd cleared, by the time the model is
    // told that the run has ended.
    HWND self = m_hWnd;
    Model().PushModal(self);
    Model().Notify(ModelEventKind::ModalBegin, self);
    bool showable = setUp();
    // This value stands if the window disappears during setUp: the result given to EndModalLoop,
    // or -1 if there was none. If the window still exists but setUp returned false, -1 replaces
    // it.
    int result = m_nModalResult;
    if (m_hWnd && !showable) {
        result = -1;
    } else if (m_hWnd) {
        ShowWindow(SW_SHOW);
        result = RunModalLoop();
    }
    // Pushed and popped around the whole run, setup included, so windows opened from setUp stack
    // above this one. The pop comes before the ModalEnd notice.
    Model().PopModal(self);
    Model().Notify(ModelEventKind::ModalEnd, self, result);
    if (reenable)
        ::EnableWindow(hOwner, TRUE);
    if (m_hWnd)
        DestroyWindow();
    return result;
}

CWnd* AfxGetMainWnd() {
    CWinApp* app = AfxGetApp();
    return app ? app->m_pMainWnd : nullptr;
}
