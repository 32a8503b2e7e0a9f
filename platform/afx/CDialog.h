// CDialog: dialogs created from a dialog template of the current resource module (or of the
// module's own instance); modal through the UI host's loop, ended with EndDialog.
#pragma once

#include "platform/afx/CWnd.h"

class CDataExchange;
struct K4DlgTemplate;

class CDialog : public CWnd {
public:
    CDialog();
    explicit CDialog(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    explicit CDialog(LPCSTR lpszTemplateName, CWnd* pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless creation; FALSE (no window) when the template does not exist.
    virtual BOOL Create(UINT nIDTemplate, CWnd* pParentWnd = nullptr);
    // Runs modally; -1 when the template does not exist or the window could not be created.
    virtual INT_PTR DoModal();
    virtual void EndDialog(int nResult);

    virtual BOOL OnInitDialog();
    virtual void OnOK();     // UpdateData(TRUE), then EndDialog(IDOK)
    virtual void OnCancel(); // EndDialog(IDCANCEL)
    virtual void DoDataExchange(CDataExchange* pDX) {}
    BOOL UpdateData(BOOL bSaveAndValidate = TRUE);

    void SetDefID(UINT nID);
    DWORD GetDefID() const; // MAKELONG(id, DC_HASDEFID), 0 when none
    void NextDlgCtrl() const;
    void PrevDlgCtrl() const;
    void GotoDlgCtrl(CWnd* pWndCtrl);
    void MapDialogRect(LPRECT lpRect) const;

    UINT m_nIDHelp = 0;
    UINT m_nIDTemplate = 0;
    CWnd* m_pParentWnd = nullptr;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;

    DECLARE_MESSAGE_MAP()

protected:
    // Builds the dialog window and its controls from the template under parent; used by pages.
    BOOL CreateFromTemplate(const K4DlgTemplate* pTemplate, CWnd* pParent, DWORD dwExtraStyle,
                            DWORD dwRemoveStyle);
    // Runs DoDataExchange(FALSE) and OnInitDialog, as WM_INITDIALOG does.
    BOOL InitDialogWindow();
    afx_msg void OnHelp();
    afx_msg void OnOKCommand() { OnOK(); }
    afx_msg void OnCancelCommand() { OnCancel(); }
    afx_msg void OnClose();
    afx_msg BOOL OnQueryEndSession();
    friend class CPropertySheet;
    friend class CPropertyPage;
};

// Looks a dialog template up: the current resource module first, then the module's own instance.
const K4DlgTemplate* AfxFindDialogTemplate(UINT nIDTemplate);
