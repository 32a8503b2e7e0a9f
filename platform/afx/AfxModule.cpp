// Module glue, compiled into every module and the host program: the module's own state and the
// attach routine the library loader calls. Its symbols stay inside the module except K4DllMain.
#include <dlfcn.h>

#include "platform/afx/AfxModuleState.h"

namespace {
AFX_MODULE_STATE g_moduleState;
}

__attribute__((visibility("hidden"))) AFX_MODULE_STATE* AfxGetStaticModuleState() {
    return &g_moduleState;
}

extern "C" __attribute__((visibility("default"))) BOOL K4DllMain(HINSTANCE hInstance, DWORD dwReason,
                                                                 LPVOID) {
    if (dwReason == DLL_PROCESS_ATTACH) {
        Dl_info info{};
        const char* path = "";
        if (dladdr(reinterpret_cast<void*>(&AfxGetStaticModuleState), &info) && info.dli_fname)
            path = info.dli_fname;
        return AfxModuleAttach(&g_moduleState, hInstance, path);
    }
    if (dwReason == DLL_PROCESS_DETACH)
        AfxModuleDetach(&g_moduleState);
    return TRUE;
}
