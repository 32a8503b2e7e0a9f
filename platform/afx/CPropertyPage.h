// CPropertyPage: one page of a property sheet, a child dialog created when first activated.
#pragma once

#include "platform/afx/CDialog.h"

class CPropertySheet;

// The fields of the page header that the module reads or sets.
struct PROPSHEETPAGEA {
    DWORD dwSize = sizeof(PROPSHEETPAGEA);
    DWORD dwFlags = 0;
    HINSTANCE hInstance = nullptr;
    UINT pszTemplate = 0; // template id
    LPCSTR pszTitle = nullptr;
    LPARAM lParam = 0;
};
constexpr DWORD PSP_DEFAULT = 0x0000;
constexpr DWORD PSP_USETITLE = 0x0008;
constexpr DWORD PSP_HASHELP = 0x0020;

class CPropertyPage : public CDialog {
public:
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    CPropertyPage();
    ~CPropertyPage() override;

    void Construct(UINT nIDTemplate, UINT nIDCaption = 0);

    virtual BOOL OnSetActive();  // TRUE: the page may become active
    virtual BOOL OnKillActive(); // UpdateData(TRUE); FALSE keeps the page
    void OnOK() override;        // OK of the sheet: the page commits
    void OnCancel() override;    // Cancel of the sheet
    virtual BOOL OnApply();      // Apply: OnOK, TRUE
    virtual void OnReset();
    virtual BOOL OnQueryCancel() { return TRUE; }
    void SetModified(BOOL bChanged = TRUE);
    BOOL IsModified() const { return m_bChanged; }
    void CancelToClose() {}
    CPropertySheet* GetSheet() const { return m_pSheetOwner; }
    // The page's title: the caption id's string, else the template's caption.
    CString GetTitle() const;

    PROPSHEETPAGEA m_psp;
    CString m_strCaption;

    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    DECLARE_MESSAGE_MAP()

protected:
    afx_msg void OnHelp();
    // The sheet creates the page's window under itself.
    BOOL CreatePage(CPropertySheet* pSheet);
    void InitDialogFocus();
    friend class CPropertySheet;

private:
    CPropertySheet* m_pSheetOwner = nullptr;
    BOOL m_bChanged = FALSE;
    bool m_bFirstSetActive = true;
};
