// Language library and help file names of the module.
#include "panel/k4epmpix/LangNames.h"

#include <algorithm>

CString LanguageLibraryName(const CString& sModuleBaseName, char cLanguage) {
    CString sName = sModuleBaseName;
    const int nLast = sName.GetLength() - 1;
    // An empty name gives nLast -1 and is returned unchanged. "ABCX" with 'D' becomes "ABCD.DLL".
    if (nLast >= 0 && (sName[nLast] == 'X' || sName[nLast] == 'x')) {
        sName.SetAt(nLast, cLanguage);
        sName += ".DLL";
    }
    return sName;
}

CString ReplaceHelpFileName(const CString& sHelpPath, const CString& sModuleBaseName,
                            const CString& sHelpFile) {
    const CString sReplaced = sModuleBaseName + ".HLP";
    const int nPos = sHelpPath.Find(sReplaced);
    if (nPos < 0)
        return sHelpPath;
    // The shorter length wins: a 15-character help file name replacing 12 characters is cut to its
    // first 12.
    const int nCount = std::min(sReplaced.GetLength(), sHelpFile.GetLength());
    return sHelpPath.Left(nPos) + sHelpFile.Left(nCount);
}
