// Module states: the host program's own, the per-thread current one, and the attach / detach
// steps that every module's glue runs.
#include "platform/afx/AfxModuleState.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/afx/CWinApp.h"

namespace {
// State used while no guard is active on a thread. AfxGetModuleState prefers the thread's own
// pointer and falls back to this object, so a new thread starts in the host's state. Attach and
// detach put a module's state in front for the length of the application object's calls, and the
// handle getters then answer for that module.
AFX_MODULE_STATE g_appState;
thread_local AFX_MODULE_STATE* t_current = nullptr;
CWinApp* g_pendingApp = nullptr;
} // namespace

AFX_MODULE_STATE* AfxGetAppModuleState() {
    return &g_appState;
}
AFX_MODULE_STATE* AfxGetModuleState() {
    return t_current ? t_current : &g_appState;
}

HINSTANCE AfxGetInstanceHandle() {
    return AfxGetModuleState()->m_hCurrentInstanceHandle;
}
HINSTANCE AfxGetResourceHandle() {
    return AfxGetModuleState()->m_hCurrentResourceHandle;
}
void AfxSetResourceHandle(HINSTANCE hInstResource) {
    AfxGetModuleState()->m_hCurrentResourceHandle = hInstResource;
}

// Saves the previous pointer before replacing it, so guards nest and must end in reverse order on
// the thread that made them. A null pNewState selects the host's state.
AFX_MAINTAIN_STATE2::AFX_MAINTAIN_STATE2(AFX_MODULE_STATE* pNewState) : m_pPrevState(t_current) {
    t_current = pNewState;
}
AFX_MAINTAIN_STATE2::~AFX_MAINTAIN_STATE2() {
    t_current = m_pPrevState;
}

// Clears the slot while reading it, so that a second module cannot claim the same object.
CWinApp* AfxTakePendingApp() {
    CWinApp* p = g_pendingApp;
    g_pendingApp = nullptr;
    return p;
}
void AfxSetPendingApp(CWinApp* pApp) {
    g_pendingApp = pApp;
}

CWinApp* AfxGetApp() {
    AFX_MODULE_STATE* s = AfxGetModuleState();
    if (s->m_pCurrentWinApp)
        return s->m_pCurrentWinApp;
    // The host program's application object is never claimed by an attach routine.
    if (s == &g_appState)
        return g_pendingApp;
    // A module without an application object gets null, not the host's object.
    return nullptr;
}

BOOL AfxModuleAttach(AFX_MODULE_STATE* pState, HINSTANCE hInstance, const char* modulePath) {
    pState->m_hCurrentInstanceHandle = hInstance;
    pState->m_hCurrentResourceHandle = hInstance;
    pState->m_bDLL = true;
    pState->m_strModulePath = modulePath ? modulePath : "";
    std::string base = pState->m_strModulePath;
    // The directory goes first, so a dot in a folder name cannot cut the result:
    // "/opt/app.d/page.so" becomes "page.so", then "page". Only the last extension is dropped.
    if (auto slash = base.rfind('/'); slash != std::string::npos)
        base.erase(0, slash + 1);
    if (auto dot = base.rfind('.'); dot != std::string::npos)
        base.erase(dot);
    pState->m_strModuleName = base;
    // A state that already has its application keeps it and leaves the pending one unclaimed.
    if (!pState->m_pCurrentWinApp)
        pState->m_pCurrentWinApp = AfxTakePendingApp();

    // InitInstance must see this module's handles and application through the getters, so the
    // switch comes before any call on the object.
    AFX_MAINTAIN_STATE2 guard(pState);
    CWinApp* app = pState->m_pCurrentWinApp;
    if (!app)
        return TRUE;
    app->SetCurrentHandles(hInstance, modulePath);
    // ExitInstance runs even after a failed start, still under the guard, and FALSE goes back to
    // the caller as the attach result.
    if (!app->InitInstance()) {
        app->ExitInstance();
        return FALSE;
    }
    return TRUE;
}

void AfxModuleDetach(AFX_MODULE_STATE* pState) {
    // ExitInstance also needs the module's own state current.
    AFX_MAINTAIN_STATE2 guard(pState);
    if (pState->m_pCurrentWinApp)
        pState->m_pCurrentWinApp->ExitInstance();
}
