// The module's application object and its entry function: start-up with trace, language library
// and help file, and the one call a host makes to show a logical device's property sheet.
#pragma once

#include <cstdint>

#include "platform/afx/afxwin.h"
#include "panel/k4epmpix/LangNames.h"
#include "platform/k4epaapi/K4EPAAPI.h"

// Status of GetAppLanguage when no language library was loaded.
constexpr K4STATUS K4_STATUS_NO_LANGUAGE_LIBRARY = 8102;

class CK4epmpixApp : public CWinApp {
public:
    CK4epmpixApp();

    BOOL InitInstance() override;
    int ExitInstance() override;
    K4STATUS GetAppLanguage();

    CString m_sHelpFile;
    HMODULE m_hLangDll = nullptr;
};

// Runs the property sheet of one logical device modally and returns how it was closed:
// 1 OK, 2 Cancel or Close, 3 end of the user's session, 0 or -1 when no sheet could be built.
extern "C" __attribute__((visibility("default"))) std::int32_t
DllEntryFkt(HWND hOwnerWnd, LPCSTR lpszLogDeviceName, LPCSTR lpszCaption);
