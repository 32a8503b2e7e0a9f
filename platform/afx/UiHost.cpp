// The process's UI host: set by the program; until then the model runs on a headless host.
#include "platform/afx/UiHost.h"

#include "platform/afx/HeadlessHost.h"

namespace {
UiHost* g_host = nullptr;
}

UiHost* AfxGetUiHost() {
    if (!g_host) {
        // Never destroyed: windows may still talk to it while the process exits.
        // It runs on the process's own virtual clock, the one in use while no host is set.
        static auto* fallback = new afx::HeadlessHost(win::K4DefaultClock());
        return fallback;
    }
    return g_host;
}

void AfxSetUiHost(UiHost* pHost) {
    g_host = pHost;
    win::K4SetClock(pHost != nullptr ? &pHost->GetClock() : nullptr);
}

std::vector<int> MessageBoxButtons(UINT style) {
    std::vector<int> b;
    switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL:
        b = {IDOK, IDCANCEL};
        break;
    case MB_ABORTRETRYIGNORE:
        b = {IDABORT, IDRETRY, IDIGNORE};
        break;
    case MB_YESNOCANCEL:
        b = {IDYES, IDNO, IDCANCEL};
        break;
    case MB_YESNO:
        b = {IDYES, IDNO};
        break;
    case MB_RETRYCANCEL:
        b = {IDRETRY, IDCANCEL};
        break;
    default:
        b = {IDOK};
        break;
    }
    if (style & MB_HELP)
        b.push_back(IDHELP);
    return b;
}

int MessageBoxDefaultButton(UINT style) {
    const std::vector<int> b = MessageBoxButtons(style);
    const std::size_t n = (style & MB_DEFMASK) >> 8;
    const int id = b[n < b.size() ? n : 0];
    return id == IDHELP ? b.front() : id;
}
