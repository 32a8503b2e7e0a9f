// The process's UI host: set by the program; until then the model runs on a headless host.
#include "platform/afx/UiHost.h"

namespace {
UiHost* g_host = nullptr;
}

UiHost* AfxGetUiHost() {
    return g_host;
}
void AfxSetUiHost(UiHost* pHost) {
    g_host = pHost;
}
