// String and message helpers of the module; every page and control uses them, and other modules of
// the framework may call them through the module's exports.
#include "__src/k4string32x.h"

#include "platform/win/Locale.h"
#include "platform/win/Registry.h"
#include "trace/K4otrc.h"

namespace {

CString JoinKey(const CString& sFirst, const CString& sSecond) {
    if (sFirst.IsEmpty() || sSecond.IsEmpty())
        return sFirst + sSecond;
    return sFirst + "\\" + sSecond;
}

// The box's Help button: the application of this module shows the topic of the context.
void MessageBoxHelp(LPHELPINFO pHelpInfo) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (pHelpInfo == nullptr)
        return;
    K4TRACE(TRC_INFO, "nMessageBox: ", "Hilfe angefordert, Kontext %lu",
            static_cast<unsigned long>(pHelpInfo->dwContextId));
    if (CWinApp* pApp = AfxGetApp())
        pApp->WinHelp(static_cast<DWORD>(pHelpInfo->dwContextId), HELP_CONTEXT);
}

} // namespace

CString sKeyConcat(CString sFirst, CString sSecond) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return JoinKey(sFirst, sSecond);
}

CString sKeyConcat(CString sFirst, CString sSecond, CString sThird) {
    return JoinKey(JoinKey(sFirst, sSecond), sThird);
}

CString sKeyConcat(CString sFirst, CString sSecond, CString sThird, CString sFourth) {
    return JoinKey(JoinKey(JoinKey(sFirst, sSecond), sThird), sFourth);
}

CString sKeyConcat(CString sFirst, CString sSecond, CString sThird, CString sFourth, CString sFifth) {
    return JoinKey(JoinKey(JoinKey(JoinKey(sFirst, sSecond), sThird), sFourth), sFifth);
}

CString sFirstFromSeperatedListOneOf(CString* pList, CString sSeparators) {
    if (pList == nullptr)
        return CString();
    const int nPos = pList->FindOneOf(sSeparators);
    if (nPos < 0) {
        CString sItem = *pList;
        pList->Empty();
        return sItem;
    }
    CString sItem = pList->Left(nPos);
    *pList = pList->Mid(nPos + 1);
    return sItem;
}

CString sFirstFromSeperatedListOneOf(CString sList, CString sSeparators) {
    return sFirstFromSeperatedListOneOf(&sList, sSeparators);
}

CString sLoadResString(UINT nID) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    // The resource texts are UTF-8, which is this system's narrow code page: no conversion needed.
    std::string sBuffer(512, '\0');
    for (;;) {
        const int nLength =
            LoadStringA(AfxGetResourceHandle(), nID, sBuffer.data(), static_cast<int>(sBuffer.size()));
        if (nLength <= 0) {
            K4TRACE(TRC_ANOMALY, "sLoadResString: ", "Text %u nicht gefunden", nID);
            return CString();
        }
        if (nLength < static_cast<int>(sBuffer.size()) - 1) {
            sBuffer.resize(static_cast<std::size_t>(nLength));
            return CString(sBuffer);
        }
        sBuffer.resize(sBuffer.size() * 2); // cut at the buffer: take it again with more room
    }
}

LANGID LanguageIdFromLetter(char cLanguage) {
    switch (cLanguage) {
    case 'A':
    case 'a':
        return 7; // German
    case 'B':
    case 'b':
        return 1033; // English (United States)
    case 'C':
    case 'c':
        return 1036; // French
    case 'D':
    case 'd':
        return 1034; // Spanish
    case 'E':
    case 'e':
        return 1040; // Italian
    default:
        return 0; // the system's default language
    }
}

int nMessageBox(CWnd* pParent, CString sText, CString sTitle, UINT nStyle, UINT nHelpId) {
    return nMessageBox(pParent, sText, sTitle, nStyle, nHelpId, 'x');
}

int nMessageBox(CWnd* pParent, CString sText, CString sTitle, UINT nStyle, UINT nHelpId, char cLanguage) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    K4TRACE(TRC_START, "nMessageBox: ", ">> start: Titel '%s' Stil 0x%x Hilfe %u Sprache '%c'",
            sTitle.GetString(), nStyle, nHelpId, cLanguage);
    MSGBOXPARAMSA params;
    params.cbSize = sizeof(params);
    params.hwndOwner = pParent != nullptr ? pParent->GetSafeHwnd() : nullptr;
    params.hInstance = AfxGetInstanceHandle();
    params.lpszText = sText;
    params.lpszCaption = sTitle;
    params.dwStyle = nStyle;
    if (nHelpId != 0)
        params.dwStyle |= MB_HELP;
    params.dwContextHelpId = nHelpId;
    params.lpfnMsgBoxCallback = MessageBoxHelp;
    LANGID wLanguage = LanguageIdFromLetter(cLanguage);
    if (wLanguage != 0 && !IsValidLocale(wLanguage, LCID_INSTALLED)) {
        K4TRACE(TRC_INFO, "nMessageBox: ", "Sprache %u nicht installiert, Systemsprache", wLanguage);
        wLanguage = 0;
    }
    params.dwLanguageId = wLanguage;
    const int nResult = MessageBoxIndirectA(&params);
    K4TRACE(TRC_RETURN, "nMessageBox: ", "<< return: Ergebnis %d", nResult);
    return nResult;
}

K4STATUS KVCF_RegOpen(CString sKeyPath, HKEY* phKey, REGSAM samDesired) {
    K4TRACE(TRC_INFO, "KVCF_RegOpen: ", "Schlüssel '%s' Zugriff 0x%x", sKeyPath.GetString(), samDesired);
    // Only a refused access is reported (the sheet then opens read-only); the key is left as the
    // caller set it.
    HKEY hKey = nullptr;
    const LONG nStatus = RegOpenKeyExA(HKEY_LOCAL_MACHINE, sKeyPath.GetString(), 0, samDesired, &hKey);
    if (hKey != nullptr)
        RegCloseKey(hKey);
    if (nStatus == ERROR_ACCESS_DENIED) {
        K4TRACE(TRC_ANOMALY, "KVCF_RegOpen: ", "Zugriff verweigert");
        return ERROR_ACCESS_DENIED;
    }
    (void)phKey;
    return 0;
}
