// Module state: each loaded module (the host program, K4EPMPIX, add-on page modules) has its own
// instance handle, resource module and application object. The current state is per thread and
// switched for the length of a call by AFX_MANAGE_STATE.
#pragma once

#include <string>

#include "platform/win/win32.h"

class CWinApp;

struct AFX_MODULE_STATE {
    HINSTANCE m_hCurrentInstanceHandle = nullptr;
    HINSTANCE m_hCurrentResourceHandle = nullptr;
    CWinApp* m_pCurrentWinApp = nullptr;
    std::string m_strModuleName; // base name without directory and extension
    std::string m_strModulePath;
    bool m_bDLL = false;
};

// The current module state: the innermost AFX_MANAGE_STATE, else the process's own (the host's).
AFX_MODULE_STATE* AfxGetModuleState();
// The state of the host program (afx's own).
AFX_MODULE_STATE* AfxGetAppModuleState();
// Each module's own state; defined by the module glue linked into it (hidden per module).
AFX_MODULE_STATE* AfxGetStaticModuleState() __attribute__((visibility("hidden")));

HINSTANCE AfxGetInstanceHandle();
HINSTANCE AfxGetResourceHandle();
void AfxSetResourceHandle(HINSTANCE hInstResource);

class AFX_MAINTAIN_STATE2 {
public:
    explicit AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState);
    ~AFX_MAINTAIN_STATE2();
    AFX_MAINTAIN_STATE2(const AFX_MAINTAIN_STATE2&) = delete;
    AFX_MAINTAIN_STATE2& operator=(const AFX_MAINTAIN_STATE2&) = delete;

private:
    AFX_MODULE_STATE* m_pPrevState;
};

#define AFX_MANAGE_STATE(p) AFX_MAINTAIN_STATE2 _ctlState(p)

// Used by the module glue: the application object constructed last and not yet claimed by a
// module (a module's static constructors run before its attach routine).
CWinApp* AfxTakePendingApp();
void AfxSetPendingApp(CWinApp* pApp);
// Attach / detach steps of the module glue, shared by every module.
BOOL AfxModuleAttach(AFX_MODULE_STATE* pState, HINSTANCE hInstance, const char* modulePath);
void AfxModuleDetach(AFX_MODULE_STATE* pState);
