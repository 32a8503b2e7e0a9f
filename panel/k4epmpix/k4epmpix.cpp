// The module's entry file: the single link object and application object, start-up and shut-down,
// and DllEntryFkt, which hosts call to open the property sheet of a logical device.
#include "panel/k4epmpix/k4epmpix.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "__src/flc.h"
#include "panel/k4epmpix/ShtProps.h"
#include "platform/win/Library.h"
#include "platform/win/Process.h"
#include "platform/win/Security.h"
#include "trace/K4otrc.h"

// The link object theFlc lives beside FLC in __src/flc.cpp, so that every program built from the
// module's pages has one; like this application object it is constructed when the module is loaded,
// before start-up runs, and destroyed after shut-down has finished.
CK4epmpixApp theApp;

namespace {

// The shared trace objects (mutex and ring) must be usable by every local user's processes.
SECURITY_DESCRIPTOR g_sdModule;
ACL g_aclModule;
SECURITY_ATTRIBUTES g_saModule;
char g_szProcessTag[32] = "K4EPMPIX";

constexpr char kHelpFileStem[] = "K4EPATDx";
constexpr DWORD kSynchronize = 0x00100000; // SYNCHRONIZE: waiting on the trace mutex

} // namespace

CK4epmpixApp::CK4epmpixApp() : CWinApp("K4EPMPIX") {}

BOOL CK4epmpixApp::InitInstance() {
    if (!InitializeSecurityDescriptor(&g_sdModule, SECURITY_DESCRIPTOR_REVISION)) {
        K4TRACE(TRC_RETURN, "InitInstance: ", "<<return InitSD failed!");
        return FALSE;
    }
    K4InitAuthenticatedUsersAcl(&g_aclModule, kSynchronize | GENERIC_READ | GENERIC_WRITE);
    if (!SetSecurityDescriptorDacl(&g_sdModule, TRUE, &g_aclModule, FALSE)) {
        K4TRACE(TRC_RETURN, "InitInstance: ", "<<return SetSDDacl  failed!");
        return FALSE;
    }
    // The block's length is its own size (12 bytes on the 32-bit original).
    g_saModule.nLength = sizeof(g_saModule);
    g_saModule.lpSecurityDescriptor = &g_sdModule;
    g_saModule.bInheritHandle = TRUE;

    std::snprintf(g_szProcessTag, sizeof g_szProcessTag, "%03x,%04x", GetCurrentProcessId(),
                  GetCurrentThreadId());
    TrcSetProcessTag(g_szProcessTag);
    TrcStart(&g_saModule);

    char szExe[4096] = {};
    GetModuleFileNameA(nullptr, szExe, sizeof szExe);
    K4TRACE(TRC_INFO, "InitInstance: ", "Programm '%s'", szExe);

    GetAppLanguage();
    const BOOL bResult = CWinApp::InitInstance();
    K4TRACE(TRC_RETURN, "InitInstance: ", "<< return: Ergebnis %d", bResult);
    return bResult;
}

K4STATUS CK4epmpixApp::GetAppLanguage() {
    char cLanguage = 'B';
    const K4STATUS nLanguage = GetLanguage(cLanguage);
    K4TRACE(TRC_START, "GetAppLanguage: ", ">> start: Sprache '%c' (Status %d)", cLanguage, nLanguage);
    const CString sBase = m_pszExeName != nullptr ? m_pszExeName : "";
    const CString sLangDllName = LanguageLibraryName(sBase, cLanguage);

    m_sHelpFile = LanguageLibraryName(kHelpFileStem, cLanguage);
    m_sHelpFile = m_sHelpFile.Left(m_sHelpFile.GetLength() - 4) + ".CHM";
    if (m_pszHelpFilePath != nullptr) {
        // The path is the platform's heap text: rewrite it in place, as it never grows.
        const CString sPath = ReplaceHelpFileName(m_pszHelpFilePath, sBase, m_sHelpFile);
        std::memcpy(const_cast<char*>(m_pszHelpFilePath), sPath.GetString(), sPath.GetLength() + 1);
    }
    K4TRACE(TRC_INFO, "GetAppLanguage: ", "Sprache '%c' Bibliothek '%s' Hilfe '%s'", cLanguage,
            sLangDllName.GetString(), m_pszHelpFilePath != nullptr ? m_pszHelpFilePath : "");

    if (sLangDllName.Find('\\') >= 0) {
        K4TRACE(TRC_ANOMALY, "GetAppLanguage: ", "DLL name suspicious");
        return K4_STATUS_NO_LANGUAGE_LIBRARY;
    }
    m_hLangDll = LoadLibraryA(sLangDllName);
    if (m_hLangDll == nullptr) {
        K4TRACE(TRC_RETURN, "GetAppLanguage: ", "<< return: '%s' nicht geladen, eigene Ressourcen",
                sLangDllName.GetString());
        return K4_STATUS_NO_LANGUAGE_LIBRARY;
    }
    // 2026-12-22: a base name without X names the module's own file. Holding that reference would
    // keep the module loaded after its host freed it, so ExitInstance would never run; its own
    // resources are what the load would have chosen anyway.
    if (m_hLangDll == AfxGetInstanceHandle()) {
        FreeLibrary(m_hLangDll);
        m_hLangDll = nullptr;
        K4TRACE(TRC_ANOMALY, "GetAppLanguage: ", "<< return: '%s' ist das Modul selbst, eigene Ressourcen",
                sLangDllName.GetString());
        return K4_STATUS_NO_LANGUAGE_LIBRARY;
    }
    AfxSetResourceHandle(m_hLangDll);
    K4TRACE(TRC_RETURN, "GetAppLanguage: ", "<< return: '%s' geladen", sLangDllName.GetString());
    return 0;
}

int CK4epmpixApp::ExitInstance() {
    K4TRACE(TRC_START, "ExitInstance: ", ">> start: Sprachbibliothek %p", static_cast<void*>(m_hLangDll));
    AfxSetResourceHandle(AfxGetInstanceHandle());
    if (m_hLangDll != nullptr && FreeLibrary(m_hLangDll))
        m_hLangDll = nullptr;
    // The last record before the facility stops; nothing can be traced after it.
    K4TRACE(TRC_RETURN, "ExitInstance: ", "<< return: Trace wird beendet");
    TrcStop();
    return CWinApp::ExitInstance();
}

extern "C" std::int32_t DllEntryFkt(HWND hOwnerWnd, LPCSTR lpszLogDeviceName, LPCSTR lpszCaption) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    K4TRACE(TRC_START, "DllEntryFkt: ", ">> start: Besitzer %p Gerät '%s' Titel '%s'",
            static_cast<void*>(hOwnerWnd), lpszLogDeviceName ? lpszLogDeviceName : "",
            lpszCaption ? lpszCaption : "");

    CWnd* pParent = hOwnerWnd != nullptr ? AfxGetMainWnd() : nullptr;
    if (hOwnerWnd != nullptr)
        ::EnableWindow(hOwnerWnd, FALSE);

    std::int32_t nResult = 0;
    {
        const CString sLogDevice = lpszLogDeviceName ? lpszLogDeviceName : "";
        CPropSheetProperties sheet(sLogDevice, lpszCaption ? lpszCaption : "", pParent, 0);
        nResult = static_cast<std::int32_t>(sheet.DoModal());

        if (hOwnerWnd != nullptr) {
            ::BringWindowToTop(hOwnerWnd);
            ::EnableWindow(hOwnerWnd, TRUE);
        }
        K4TRACE(TRC_RETURN, "DllEntryFkt: ", "<< return: Ergebnis %d", nResult);
    }
    return nResult;
}
