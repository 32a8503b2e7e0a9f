// CDialog: windows built from dialog templates, modal runs through the UI host, and the
// dialog's own command routing (OK, Cancel, Help, close box, end of session).
#include "platform/afx/CDialog.h"

#include "platform/afx/AfxModuleState.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/CDataExchange.h"
#include "platform/afx/CWinApp.h"
#include "platform/afx/UiHost.h"
#include "platform/afx/WindowModel.h"

using afx::WindowModel;

namespace {
// Builds dialogs from templates, runs them and routes their standard commands. Create and DoModal
// look up the template, CreateFromTemplate makes the hidden window and its controls, and
// InitDialogWindow then sends WM_INITDIALOG, which reaches OnInitDialog and by default loads the
// controls through UpdateData(FALSE). A modal dialog does this inside RunModalOver and ends
// through EndDialog. OK saves the controls first; a failure thrown by CDataExchange::Fail turns
// into FALSE in UpdateData and keeps the dialog open.
RECT dluRect(short x, short y, short cx, short cy) {
    // The far edges are converted from x + cx and y + cy, not from the size alone, so controls
    // that touch in the template share the same pixel edge.
    return RECT{afx::DluToPixelX(x), afx::DluToPixelY(y), afx::DluToPixelX(x + cx), afx::DluToPixelY(y + cy)};
}
// Thrown by CDataExchange::Fail and caught by UpdateData: it never leaves the model.
struct DataExchangeFailure {};
} // namespace

const K4DlgTemplate* AfxFindDialogTemplate(UINT nIDTemplate) {
    if (const K4DlgTemplate* t = K4FindDialogTemplate(AfxGetResourceHandle(), nIDTemplate))
        return t;
    HINSTANCE inst = AfxGetInstanceHandle();
    return inst ? K4FindDialogTemplate(inst, nIDTemplate) : nullptr;
}

// IDOK and IDCANCEL lead to small handlers that call the virtual OnOK and OnCancel, so an override
// in a derived class runs without a map entry of its own.
BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOKCommand)
ON_COMMAND(IDCANCEL, OnCancelCommand)
ON_COMMAND(IDHELP, OnHelp)
ON_WM_CLOSE()
ON_WM_QUERYENDSESSION()
END_MESSAGE_MAP()

CDialog::CDialog() = default;
CDialog::CDialog(UINT nIDTemplate, CWnd* pParentWnd)
    : m_nIDHelp(nIDTemplate), m_nIDTemplate(nIDTemplate), m_pParentWnd(pParentWnd) {}
CDialog::CDialog(LPCSTR, CWnd* pParentWnd) : m_pParentWnd(pParentWnd) {}
CDialog::~CDialog() = default;

BOOL CDialog::CreateFromTemplate(const K4DlgTemplate* t, CWnd* pParent, DWORD dwExtraStyle,
                                 DWORD dwRemoveStyle) {
    // An object that already has a window is refused, so one CDialog never holds two.
    if (!t || m_hWnd)
        return FALSE;
    // Bits are removed before the extra ones are added, so a bit named in both ends up set.
    DWORD style = (t->style & ~dwRemoveStyle) | dwExtraStyle;
    // WS_CHILD decides how pParent is passed to the model: as the parent argument for a child
    // dialog, otherwise as the last argument.
    bool child = (style & WS_CHILD) != 0;
    HWND parent = pParent ? pParent->m_hWnd : nullptr;
    RECT r = dluRect(t->x, t->y, t->cx, t->cy);
    WindowModel& m = WindowModel::Instance();
    // The window starts hidden; it shows when initialised, as a dialog without WS_VISIBLE does.
    HWND h = m.Create("#32770", t->caption ? t->caption : "", style & ~WS_VISIBLE, r,
                      child ? parent : nullptr, 0, child ? nullptr : parent);
    if (!h)
        return FALSE;
    Attach(h);
    afx::WindowState* s = m.Find(h);
    s->isDialog = true;
    // IDOK stands as the default id unless the template has a BS_DEFPUSHBUTTON button; the first
    // such button wins.
    s->defId = IDOK;
    bool defFound = false;
    for (std::size_t i = 0; i < t->itemCount; ++i) {
        const K4DlgItemTemplate& it = t->items[i];
        HWND c = m.Create(it.cls ? it.cls : "Static", it.text ? it.text : "", it.style | WS_CHILD,
                          dluRect(it.x, it.y, it.cx, it.cy), h, it.id);
        afx::WindowState* cs = m.Find(c);
        if (!defFound && cs->className == "Button" && (it.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            m.Find(h)->defId = it.id;
            defFound = true;
        }
        // Template text is dropped for lists. Otherwise DDX_CBString would return it as the value
        // while nothing is selected.
        if (cs->className == "ComboBox" || cs->className == "ListBox")
            cs->text.clear();
    }
    return TRUE;
}

BOOL CDialog::InitDialogWindow() {
    BOOL focusDefault = static_cast<BOOL>(SendMessage(WM_INITDIALOG, 0, 0));
    // The WM_INITDIALOG handler may have destroyed the window, so the handle is tested again.
    if (!m_hWnd)
        return FALSE;
    // OnInitDialog returns FALSE when it has set the focus itself; the search is then skipped.
    if (focusDefault) {
        // The first control that takes the tab stop gets the focus.
        if (afx::WindowState* s = WindowModel::Instance().Find(m_hWnd)) {
            for (HWND c : s->children) {
                afx::WindowState* cs = WindowModel::Instance().Find(c);
                if ((cs->style & WS_TABSTOP) && (cs->style & WS_VISIBLE) && !(cs->style & WS_DISABLED)) {
                    ::SetFocus(c);
                    break;
                }
            }
        }
    }
    return TRUE;
}

LRESULT CDialog::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // These messages are answered here, before CWnd::WindowProc sees them, so the result of
    // OnInitDialog comes straight back to InitDialogWindow.
    if (message == WM_INITDIALOG)
        return OnInitDialog();
    if (message == DM_GETDEFID)
        return GetDefID();
    if (message == DM_SETDEFID) {
        SetDefID(static_cast<UINT>(wParam));
        return TRUE;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

BOOL CDialog::Create(UINT nIDTemplate, CWnd* pParentWnd) {
    m_nIDTemplate = nIDTemplate;
    // A help id set beforehand is kept.
    if (!m_nIDHelp)
        m_nIDHelp = nIDTemplate;
    if (pParentWnd)
        m_pParentWnd = pParentWnd;
    if (!CreateFromTemplate(AfxFindDialogTemplate(nIDTemplate), m_pParentWnd, 0, 0))
        return FALSE;
    InitDialogWindow();
    // CreateFromTemplate strips WS_VISIBLE, so the template is asked again whether to show the
    // window, and only if it survived initialisation.
    if (m_hWnd && (AfxFindDialogTemplate(nIDTemplate)->style & WS_VISIBLE))
        ShowWindow(SW_SHOW);
    return m_hWnd != nullptr;
}

INT_PTR CDialog::DoModal() {
    const K4DlgTemplate* t = AfxFindDialogTemplate(m_nIDTemplate);
    if (!t)
        return -1;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    // Removing WS_CHILD makes a template meant for a child window usable as a modal one, with the
    // owner passed as owner instead of parent.
    if (!CreateFromTemplate(t, owner, 0, WS_CHILD))
        return -1;
    return RunModalOver(owner ? owner->m_hWnd : nullptr, [this] {
        InitDialogWindow();
        return true;
    });
}

void CDialog::EndDialog(int nResult) {
    EndModalLoop(nResult);
}

BOOL CDialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void CDialog::OnOK() {
    if (!UpdateData(TRUE))
        return;
    EndDialog(IDOK);
}

void CDialog::OnCancel() {
    EndDialog(IDCANCEL);
}

// Only the exchange failure is caught; other exceptions pass through. Members written before the
// failing control keep their new values, as nothing is rolled back.
BOOL CDialog::UpdateData(BOOL bSaveAndValidate) {
    CDataExchange dx(this, bSaveAndValidate);
    try {
        DoDataExchange(&dx);
    } catch (const DataExchangeFailure&) {
        return FALSE;
    }
    return TRUE;
}

// The old button loses the default look before the new one gains it. With the same id twice, the
// button goes to BS_PUSHBUTTON and back, so it ends unchanged. Buttons of other types keep their
// style, and the id is stored even if no control has it.
void CDialog::SetDefID(UINT nID) {
    afx::WindowState* s = WindowModel::Instance().Find(m_hWnd);
    if (!s)
        return;
    // The push-button look moves with the default id.
    if (HWND old = WindowModel::Instance().Child(m_hWnd, s->defId)) {
        afx::WindowState* b = WindowModel::Instance().Find(old);
        if (b->className == "Button" && (b->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON) {
            b->style = (b->style & ~BS_TYPEMASK) | BS_PUSHBUTTON;
            WindowModel::Instance().Changed(old);
        }
    }
    s->defId = static_cast<int>(nID);
    if (HWND now = WindowModel::Instance().Child(m_hWnd, s->defId)) {
        afx::WindowState* b = WindowModel::Instance().Find(now);
        if (b->className == "Button" && (b->style & BS_TYPEMASK) == BS_PUSHBUTTON) {
            b->style = (b->style & ~BS_TYPEMASK) | BS_DEFPUSHBUTTON;
            WindowModel::Instance().Changed(now);
        }
    }
}

DWORD CDialog::GetDefID() const {
    afx::WindowState* s = WindowModel::Instance().Find(m_hWnd);
    if (!s || s->defId == 0)
        return 0;
    // Id in the low word, marker in the high word: id 1 gives 0x534B0001.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(s->defId), DC_HASDEFID));
}

void CDialog::NextDlgCtrl() const {
    CWnd::NextDlgCtrl();
}
void CDialog::PrevDlgCtrl() const {
    CWnd::PrevDlgCtrl();
}
void CDialog::GotoDlgCtrl(CWnd* pWndCtrl) {
    CWnd::GotoDlgCtrl(pWndCtrl);
}

void CDialog::MapDialogRect(LPRECT r) const {
    *r = RECT{afx::DluToPixelX(r->left), afx::DluToPixelY(r->top), afx::DluToPixelX(r->right),
              afx::DluToPixelY(r->bottom)};
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    return CWnd::OnCommand(wParam, lParam);
}

void CDialog::OnHelp() {
    // The offset puts dialog help contexts in their own range: help id 0x82 becomes 0x20082.
    WinHelp(0x20000 + m_nIDHelp, HELP_CONTEXT);
}

void CDialog::OnClose() {
    // The close box is Cancel.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

BOOL CDialog::OnQueryEndSession() {
    return TRUE;
}

// CDataExchange lives here too, so that its failure type stays private to the dialog code.
CDataExchange::CDataExchange(CWnd* pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

HWND CDataExchange::PrepareCtrl(int nIDC) {
    // A missing control is recorded as null too, so a following Fail leaves the focus alone.
    m_hWndLastControl = ::GetDlgItem(m_pDlgWnd ? m_pDlgWnd->m_hWnd : nullptr, nIDC);
    return m_hWndLastControl;
}

void CDataExchange::Fail() {
    // The focus moves before the throw, since nothing after it runs.
    if (m_hWndLastControl)
        ::SetFocus(m_hWndLastControl);
    throw DataExchangeFailure{};
}
