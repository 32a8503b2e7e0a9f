// The process's UI host: set by the program; until then the model runs on a headless host.
#include "platform/afx/UiHost.h"

#include "platform/afx/HeadlessHost.h"

namespace {
UiHost* g_host = nullptr;
}

UiHost* AfxGetUiHost() {
    if (!g_host) {
        // Never destroyed: windows may still talk to it while the process exits.
        static auto* fallback = new afx::HeadlessHost();
        return fallback;
    }
    return g_host;
}

void AfxSetUiHost(UiHost* pHost) {
    g_host = pHost;
}
