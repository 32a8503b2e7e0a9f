// CWinApp: names and paths taken from the module's file, and help through the UI host.
#include "platform/afx/CWinApp.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/afx/AfxModuleState.h"
#include "platform/afx/UiHost.h"

namespace {
// The field must hold null or malloc memory, since the old text goes to free; afterwards it owns a
// fresh copy of value.
void replaceText(LPCSTR& field, const std::string& value) {
    std::free(const_cast<char*>(field));
    field = strdup(value.c_str());
}
} // namespace

CWinApp::CWinApp(LPCSTR lpszAppName) {
    if (lpszAppName)
        m_pszAppName = strdup(lpszAppName);
    AfxSetPendingApp(this);
}

CWinApp::~CWinApp() {
    // Taking the pending app is how this object withdraws itself; if another one was waiting, it
    // is put back.
    if (CWinApp* pending = AfxTakePendingApp(); pending != this)
        AfxSetPendingApp(pending);
    AFX_MODULE_STATE* s = AfxGetModuleState();
    if (s->m_pCurrentWinApp == this)
        s->m_pCurrentWinApp = nullptr;
    std::free(const_cast<char*>(m_pszAppName));
    std::free(const_cast<char*>(m_pszExeName));
    std::free(const_cast<char*>(m_pszHelpFilePath));
    std::free(const_cast<char*>(m_pszProfileName));
}

void CWinApp::SetCurrentHandles(HINSTANCE hInstance, const char* modulePath) {
    m_hInstance = hInstance;
    std::string path = modulePath ? modulePath : "";
    std::string base = path;
    if (auto slash = base.rfind('/'); slash != std::string::npos)
        base.erase(0, slash + 1);
    std::string stem = base;
    if (auto dot = stem.rfind('.'); dot != std::string::npos)
        stem.erase(dot);
    std::string help = path;
    auto slash = help.rfind('/');
    // The dot counts only after the last slash, so a dot in a directory name is not taken for an
    // extension: "/a.b/mod" becomes "/a.b/mod.HLP", and "/a.b/mod.dll" gives the same.
    if (auto dot = help.rfind('.'); dot != std::string::npos && (slash == std::string::npos || dot > slash))
        help.erase(dot);
    help += ".HLP";
    replaceText(m_pszExeName, stem);
    replaceText(m_pszHelpFilePath, help);
    // A name given to the constructor wins; the file's stem is only the fallback.
    if (!m_pszAppName)
        replaceText(m_pszAppName, stem);
}

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    if (UiHost* host = AfxGetUiHost())
        host->ShowHelp(m_pszHelpFilePath ? m_pszHelpFilePath : "", std::to_string(dwData));
}
