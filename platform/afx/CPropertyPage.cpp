// CPropertyPage: a child dialog of a sheet with the page protocol (activation, leaving, OK,
// Cancel, Apply, help) that the sheet drives.
#include "platform/afx/CPropertyPage.h"

#include "platform/afx/AfxModuleState.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/CPropertySheet.h"
#include "platform/afx/WindowModel.h"

BEGIN_MESSAGE_MAP(CPropertyPage, CDialog)
END_MESSAGE_MAP()

CPropertyPage::CPropertyPage() = default;

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT nIDCaption) {
    Construct(nIDTemplate, nIDCaption);
}

CPropertyPage::~CPropertyPage() = default;

void CPropertyPage::Construct(UINT nIDTemplate, UINT nIDCaption) {
    m_nIDTemplate = nIDTemplate;
    m_nIDHelp = nIDTemplate;
    m_psp.pszTemplate = nIDTemplate;
    // As the platform does: the template comes from the resources of the module that made the page,
    // so that an add-on module's page finds its own template in another module's sheet.
    m_psp.hInstance = AfxGetResourceHandle();
    if (nIDCaption != 0 && m_strCaption.LoadString(nIDCaption))
        m_psp.dwFlags |= PSP_USETITLE;
}

CString CPropertyPage::GetTitle() const {
    if ((m_psp.dwFlags & PSP_USETITLE) && m_psp.pszTitle)
        return CString(m_psp.pszTitle);
    if ((m_psp.dwFlags & PSP_USETITLE) && !m_strCaption.IsEmpty())
        return m_strCaption;
    if (m_hWnd) {
        CString text;
        GetWindowText(text);
        return text;
    }
    const K4DlgTemplate* t = AfxFindDialogTemplate(m_nIDTemplate);
    return t && t->caption ? CString(t->caption) : CString();
}

BOOL CPropertyPage::CreatePage(CPropertySheet* pSheet) {
    m_pSheetOwner = pSheet;
    const K4DlgTemplate* t = m_psp.hInstance ? K4FindDialogTemplate(m_psp.hInstance, m_nIDTemplate) : nullptr;
    if (!t)
        t = AfxFindDialogTemplate(m_nIDTemplate);
    if (!t)
        return FALSE;
    // A page is a child control of the sheet: no caption, frame or popup bits of its template.
    // Page templates are usually drawn disabled in the resource editor; the sheet enables the
    // page when it creates it, as the platform's sheet does.
    if (!CreateFromTemplate(t, pSheet, WS_CHILD | DS_CONTROL,
                            WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_DISABLED))
        return FALSE;
    m_bFirstSetActive = true;
    SendMessage(WM_INITDIALOG, 0, 0);
    return m_hWnd != nullptr;
}

void CPropertyPage::InitDialogFocus() {
    afx::WindowState* s = afx::WindowModel::Instance().Find(m_hWnd);
    if (!s)
        return;
    for (HWND c : s->children) {
        afx::WindowState* cs = afx::WindowModel::Instance().Find(c);
        if ((cs->style & WS_TABSTOP) && (cs->style & WS_VISIBLE) && !(cs->style & WS_DISABLED)) {
            ::SetFocus(c);
            return;
        }
    }
}

BOOL CPropertyPage::OnSetActive() {
    // Coming back to a page refreshes its controls from the members.
    if (m_bFirstSetActive)
        m_bFirstSetActive = false;
    else
        UpdateData(FALSE);
    return TRUE;
}

BOOL CPropertyPage::OnKillActive() {
    return UpdateData(TRUE);
}

void CPropertyPage::OnOK() {}

void CPropertyPage::OnCancel() {}

BOOL CPropertyPage::OnApply() {
    OnOK();
    return TRUE;
}

void CPropertyPage::OnReset() {
    OnCancel();
}

void CPropertyPage::SetModified(BOOL bChanged) {
    m_bChanged = bChanged;
    if (bChanged && m_pSheetOwner && m_pSheetOwner->m_hWnd)
        ::EnableWindow(::GetDlgItem(m_pSheetOwner->m_hWnd, ID_APPLY_NOW), TRUE);
}

BOOL CPropertyPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    return CDialog::OnCommand(wParam, lParam);
}

void CPropertyPage::OnHelp() {
    WinHelp(0x20000 + m_nIDHelp, HELP_CONTEXT);
}
