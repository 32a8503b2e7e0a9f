// The names the module derives at start-up from its base name and the language letter: the
// language library to load and the help file path.
#pragma once

#include "platform/afx/afxwin.h"

// The language library name for a module base name and a language letter: the last character
// replaced by the letter and ".DLL" appended when it is X or x, otherwise the bare base name.
CString LanguageLibraryName(const CString& sModuleBaseName, char cLanguage);
// The help path with the first "<base name>.HLP" overwritten in place by the help file name (at
// most as many characters as were replaced); unchanged when it does not occur.
CString ReplaceHelpFileName(const CString& sHelpPath, const CString& sModuleBaseName,
                            const CString& sHelpFile);
