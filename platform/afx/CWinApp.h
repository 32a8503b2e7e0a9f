// CWinApp: the application object of a module. The module glue (AfxModule.cpp) runs its
// InitInstance when the library is attached and ExitInstance when it is detached.
#pragma once

#include "platform/afx/CWnd.h"

class CWinApp : public CCmdTarget {
public:
    explicit CWinApp(LPCSTR lpszAppName = nullptr);
    ~CWinApp() override;

    virtual BOOL InitInstance() { return TRUE; }
    virtual int ExitInstance() { return 0; }
    // Shows the topic for dwData of m_pszHelpFilePath through the UI host.
    virtual void WinHelp(DWORD_PTR dwData, UINT nCmd = HELP_CONTEXT);

    // Heap texts (malloc) as the dialog library keeps them: code may rewrite them in place or
    // replace them with free + strdup.
    LPCSTR m_pszAppName = nullptr;
    LPCSTR m_pszExeName = nullptr;      // module base name, e.g. "K4EPMPIX"
    LPCSTR m_pszHelpFilePath = nullptr; // module path with the extension ".HLP"
    LPCSTR m_pszProfileName = nullptr;
    CWnd* m_pMainWnd = nullptr;
    HINSTANCE m_hInstance = nullptr;

    // Called by the module glue on attach: names, paths and handles from the module's file.
    void SetCurrentHandles(HINSTANCE hInstance, const char* modulePath);
};

CWinApp* AfxGetApp();
