// CPropertySheet: the sheet window with its tab row and button row, page activation and the
// OK / Cancel / Apply / Help protocol over the pages.
#include "platform/afx/CPropertySheet.h"

#include <algorithm>

#include "platform/afx/AfxRes.h"
#include "platform/afx/CWinApp.h"
#include "platform/afx/UiHost.h"
#include "platform/afx/WindowModel.h"

using afx::WindowModel;

namespace {
// Pixel layout of the sheet, shared with the hosts: margins, the tab row and the button row.
constexpr int kMargin = 7;
constexpr int kTabHeight = 22;
constexpr int kPageInset = 4;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kButtonGap = 6;

// One entry of the button row. The id serves both as the child window's control id and as the
// value OnCommand switches on; CreateSheetWindow adds WS_CHILD to the style.
struct SheetButton {
    int id;
    const char* text;   // English
    const char* german; // as a German desktop labels the sheet's buttons
    DWORD style;
};
// Listed from left to right. The width sums in CreateSheetWindow count on four entries, so a
// button added or dropped here needs those sums changed too. Apply starts disabled.
constexpr SheetButton kButtons[] = {
    {IDOK, "OK", "OK", BS_DEFPUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {IDCANCEL, "Cancel", "Abbrechen", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
    {ID_APPLY_NOW, "&Apply", "Ü&bernehmen", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE | WS_DISABLED},
    {IDHELP, "Help", "Hilfe", BS_PUSHBUTTON | WS_TABSTOP | WS_VISIBLE},
};
// A language id keeps its primary language in the low ten bits and the regional variant above
// them, so 0x0407 and 0x0807 both reduce to 0x07 and get the German labels.
constexpr DWORD kPrimaryLanguageMask = 0x3FF;
constexpr DWORD kLangGerman = 0x07;
} // namespace

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_WM_QUERYENDSESSION()
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet() = default;

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
    Construct(nIDCaption, pParentWnd, iSelectPage);
}

CPropertySheet::CPropertySheet(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
    Construct(pszCaption, pParentWnd, iSelectPage);
}

CPropertySheet::~CPropertySheet() = default;

// Only stores the values; the window is built in DoModal. iSelectPage is not checked here because
// pages are added afterwards, and OnInitDialog falls back to page 0 when it is out of range.
void CPropertySheet::Construct(LPCSTR pszCaption, CWnd* pParentWnd, UINT iSelectPage) {
    m_strCaption = pszCaption;
    m_pParentWnd = pParentWnd;
    m_psh.nStartPage = iSelectPage;
}

// LoadString empties the text when the id is missing, so the sheet then simply has an empty
// caption.
void CPropertySheet::Construct(UINT nIDCaption, CWnd* pParentWnd, UINT iSelectPage) {
    CString caption;
    caption.LoadString(nIDCaption);
    Construct(caption, pParentWnd, iSelectPage);
}

// A null page or one already listed is ignored, which keeps GetPageIndex unambiguous. The list
// holds plain pointers and the sheet does not delete them, so a page must stay alive while it is
// listed.
void CPropertySheet::AddPage(CPropertyPage* pPage) {
    if (!pPage || std::find(m_pages.begin(), m_pages.end(), pPage) != m_pages.end())
        return;
    m_pages.push_back(pPage);
    pPage->m_pSheetOwner = this;
}

// An unlisted page gives index -1, which the overload below ignores.
void CPropertySheet::RemovePage(CPropertyPage* pPage) {
    RemovePage(GetPageIndex(pPage));
}

// The order matters for an open sheet: the neighbour is activated first, while the indices still
// match, then the page's window is destroyed, and only then is the entry erased.
void CPropertySheet::RemovePage(int nPage) {
    if (nPage < 0 || nPage >= GetPageCount())
        return;
    CPropertyPage* page = m_pages[static_cast<std::size_t>(nPage)];
    if (m_hWnd && nPage == m_nActive) {
        // The neighbour takes over, as the platform's sheet does.
        int next = nPage + 1 < GetPageCount() ? nPage + 1 : nPage - 1;
        // The page being removed is not asked through OnKillActive, so it cannot veto its own
        // removal.
        if (next >= 0)
            ActivatePage(next, false);
    }
    if (page->m_hWnd)
        page->DestroyWindow();
    m_pages.erase(m_pages.begin() + nPage);
    // Erasing shifts the later pages down by one. With three pages and page 1 active, removing 1
    // first activates 2, and this step turns 2 into 1, the same page's new index. If no neighbour
    // took over, nothing is active and the index becomes -1.
    if (m_nActive > nPage)
        --m_nActive;
    else if (m_nActive == nPage)
        m_nActive = -1;
}

int CPropertySheet::GetPageCount() const {
    return static_cast<int>(m_pages.size());
}

CPropertyPage* CPropertySheet::GetPage(int nPage) const {
    // Callers pass m_nActive without a check and rely on -1 giving nullptr.
    return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<std::size_t>(nPage)] : nullptr;
}

CPropertyPage* CPropertySheet::GetActivePage() const {
    return GetPage(m_hWnd ? m_nActive : static_cast<int>(m_psh.nStartPage));
}

int CPropertySheet::GetActiveIndex() const {
    return m_hWnd ? m_nActive : static_cast<int>(m_psh.nStartPage);
}

int CPropertySheet::GetPageIndex(CPropertyPage* pPage) const {
    auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
    return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Before the window exists this only picks the page DoModal will open with; no page callback runs
// until then.
BOOL CPropertySheet::SetActivePage(int nPage) {
    if (nPage < 0 || nPage >= GetPageCount())
        return FALSE;
    if (!m_hWnd) {
        m_psh.nStartPage = static_cast<UINT>(nPage);
        return TRUE;
    }
    return ActivatePage(nPage, true);
}

BOOL CPropertySheet::SetActivePage(CPropertyPage* pPage) {
    return SetActivePage(GetPageIndex(pPage));
}

// Every step that can refuse comes before the windows are swapped and m_nActive changes, so a
// FALSE result leaves the previous page current. Activating the current page again returns TRUE
// without calling its callbacks.
BOOL CPropertySheet::ActivatePage(int nPage, bool askOld) {
    CPropertyPage* next = GetPage(nPage);
    if (!next)
        return FALSE;
    if (nPage == m_nActive)
        return TRUE;
    CPropertyPage* old = GetPage(m_nActive);
    // askOld is false where the old page must not block the switch: at start-up, on removal, and
    // when a page that refused OnApply is brought forward.
    if (old && askOld && old->m_hWnd && !old->OnKillActive())
        return FALSE;
    if (!next->m_hWnd) {
        if (!next->CreatePage(this))
            return FALSE;
        RECT client{};
        ::GetClientRect(m_hWnd, &client);
        RECT page{};
        ::GetClientRect(next->m_hWnd, &page);
        // The page goes to x = 7 + 4 = 11 and y = 7 + 22 + 4 = 33. A client rectangle starts at
        // 0,0, so right and bottom are its width and height.
        next->MoveWindow(kMargin + kPageInset, kMargin + kTabHeight + kPageInset, page.right, page.bottom,
                         FALSE);
    }
    if (!next->OnSetActive()) {
        if (old && old->m_hWnd)
            old->ShowWindow(SW_SHOW);
        return FALSE;
    }
    if (old && old->m_hWnd)
        old->ShowWindow(SW_HIDE);
    next->ShowWindow(SW_SHOW);
    // Set before the notification, so a listener that queries the sheet sees the new page.
    m_nActive = nPage;
    WindowModel::Instance().Notify(ModelEventKind::PageActivated, m_hWnd, nPage);
    return TRUE;
}

// The text is kept even without a window, since CreateSheetWindow uses it as the caption. The
// style argument is ignored.
void CPropertySheet::SetTitle(LPCSTR lpszText, UINT) {
    m_strCaption = lpszText;
    if (m_hWnd)
        SetWindowText(lpszText);
}

BOOL CPropertySheet::CreateSheetWindow() {
    // The sheet is as large as its largest page plus the tab row and the button row.
    int pageW = 0, pageH = 0;
    // Measures the templates rather than windows, because pages are created only on activation. A
    // page whose template is not found adds nothing to the size.
    for (CPropertyPage* p : m_pages) {
        if (const K4DlgTemplate* t = AfxFindDialogTemplate(p->m_nIDTemplate)) {
            pageW = std::max(pageW, afx::DluToPixelX(t->cx));
            pageH = std::max(pageH, afx::DluToPixelY(t->cy));
        }
    }
    // The button row needs 4 * 75 + 3 * 6 = 318 pixels, so the client area is at least 332 wide
    // however small the pages are. A page height of 200 gives tabBottom = 7 + 22 + 200 + 8 = 237
    // and clientH = 274.
    int minRow = 4 * kButtonWidth + 3 * kButtonGap;
    int clientW = std::max(pageW + 2 * (kMargin + kPageInset), minRow + 2 * kMargin);
    int tabBottom = kMargin + kTabHeight + pageH + 2 * kPageInset;
    int clientH = tabBottom + kMargin + kButtonHeight + kMargin;
    CWnd* owner = m_pParentWnd ? m_pParentWnd : AfxGetMainWnd();
    HWND hOwner = owner ? owner->m_hWnd : nullptr;
    HWND h = WindowModel::Instance().Create("#32770", m_strCaption.str(),
                                            WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME,
                                            RECT{0, 0, clientW, clientH}, nullptr, 0, hOwner);
    if (!h)
        return FALSE;
    Attach(h);
    WindowModel::Instance().Find(h)->isDialog = true;
    // Aligns the row to the right margin; at the minimum width of 332 it starts at x = 7.
    int x = clientW - kMargin - 4 * kButtonWidth - 3 * kButtonGap;
    int y = tabBottom + kMargin;
    const bool german = (AfxGetUiHost()->UserLanguage() & kPrimaryLanguageMask) == kLangGerman;
    for (const SheetButton& b : kButtons) {
        WindowModel::Instance().Create("Button", german ? b.german : b.text, WS_CHILD | b.style,
                                       RECT{x, y, x + kButtonWidth, y + kButtonHeight}, h, b.id);
        x += kButtonWidth + kButtonGap;
    }
    return TRUE;
}

// Returns -1 if the sheet is already open, has no pages or gets no window. Pages must therefore be
// added before the call.
INT_PTR CPropertySheet::DoModal() {
    if (m_hWnd || m_pages.empty())
        return -1;
    if (!CreateSheetWindow())
        return -1;
    // For a popup window GetParent returns the owner passed at creation.
    CWnd* owner = CWnd::FromHandle(::GetParent(m_hWnd));
    m_nActive = -1;
    int result = RunModalOver(owner ? owner->m_hWnd : nullptr, [this] {
        OnInitDialog();
        return m_nActive >= 0 || m_bModalEnded; // else no page could be shown
    });
    m_nActive = -1;
    return result;
}

void CPropertySheet::EndDialog(int nEndID) {
    EndModalLoop(nEndID);
}

// Leaves m_nActive at -1 if no page can be activated; DoModal's callback tests exactly that.
BOOL CPropertySheet::OnInitDialog() {
    int start = static_cast<int>(m_psh.nStartPage);
    if (start < 0 || start >= GetPageCount())
        start = 0;
    if (!ActivatePage(start, false)) {
        // A page that cannot be built gives way to the next one that can.
        for (int i = 0; i < GetPageCount() && m_nActive < 0; ++i)
            ActivatePage(i, false);
    }
    if (CPropertyPage* p = GetPage(m_nActive))
        p->InitDialogFocus();
    return TRUE;
}

// The row's buttons, PressButton and the close box all arrive here as BN_CLICKED commands, so they
// share one set of rules.
BOOL CPropertySheet::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    if (HIWORD(wParam) == BN_CLICKED) {
        switch (nID) {
        case IDOK:
            OnSheetOK();
            return TRUE;
        case IDCANCEL:
            OnSheetCancel();
            return TRUE;
        case ID_APPLY_NOW:
            OnSheetApply();
            return TRUE;
        case IDHELP:
            OnSheetHelp();
            return TRUE;
        default:
            break;
        }
    }
    return CWnd::OnCommand(wParam, lParam);
}

// The active page is checked first, then OnApply runs on the pages in order. Pages never opened
// have no window and are skipped. When one refuses, those before it have already applied.
void CPropertySheet::OnSheetOK() {
    CPropertyPage* active = GetPage(m_nActive);
    if (active && active->m_hWnd && !active->OnKillActive())
        return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = GetPage(i);
        if (p->m_hWnd && !p->OnApply()) {
            // The page refused: it comes to the front and the sheet stays open.
            ActivatePage(i, false);
            return;
        }
    }
    EndDialog(IDOK);
}

// Only the active page can stop the cancel; after that, each page that has a window is reset.
void CPropertySheet::OnSheetCancel() {
    CPropertyPage* active = GetPage(m_nActive);
    if (active && active->m_hWnd && !active->OnQueryCancel())
        return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = GetPage(i);
        if (p->m_hWnd)
            p->OnReset();
    }
    EndDialog(IDCANCEL);
}

// Works like OK but keeps the sheet open. A page's changed mark is cleared once that page has
// applied, while the Apply button is disabled only after all of them accepted; an early return
// leaves it as it was.
void CPropertySheet::OnSheetApply() {
    CPropertyPage* active = GetPage(m_nActive);
    if (active && active->m_hWnd && !active->OnKillActive())
        return;
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage* p = GetPage(i);
        if (p->m_hWnd) {
            if (!p->OnApply()) {
                ActivatePage(i, false);
                return;
            }
            p->m_bChanged = FALSE;
        }
    }
    ::EnableWindow(::GetDlgItem(m_hWnd, ID_APPLY_NOW), FALSE);
}

void CPropertySheet::OnSheetHelp() {
    if (CPropertyPage* p = GetPage(m_nActive))
        p->OnHelp();
}

// SendMessage returns after the command was handled, so the sheet may already be ending by then.
// TRUE means the command was sent, not that the pages accepted it.
BOOL CPropertySheet::PressButton(int nButton) {
    int id = 0;
    switch (nButton) {
    case PSBTN_OK:
    case PSBTN_FINISH:
        id = IDOK;
        break;
    case PSBTN_CANCEL:
        id = IDCANCEL;
        break;
    case PSBTN_APPLYNOW:
        id = ID_APPLY_NOW;
        break;
    case PSBTN_HELP:
        id = IDHELP;
        break;
    default:
        return FALSE;
    }
    if (!m_hWnd)
        return FALSE;
    SendMessage(WM_COMMAND, MAKEWPARAM(static_cast<WORD>(id), BN_CLICKED),
                reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, id)));
    return TRUE;
}

void CPropertySheet::WinHelp(DWORD dwData, UINT nCmd) {
    CWnd::WinHelp(dwData, nCmd);
}

LRESULT CPropertySheet::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    return CWnd::WindowProc(message, wParam, lParam);
}

void CPropertySheet::OnDestroy() {
    Default();
}

void CPropertySheet::OnClose() {
    // The close box ends the sheet as Cancel does.
    SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDCANCEL)));
}

BOOL CPropertySheet::OnQueryEndSession() {
    return static_cast<BOOL>(Default());
}
