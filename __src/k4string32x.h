// String and message helpers shared by the property-page modules: key paths, separated lists,
// texts of the current language and message boxes with help. Exported under their C++ names.
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4EPAAPI.h"

#define K4_EXPORT __attribute__((visibility("default")))

// Joins key path parts with single backslashes, leaving out empty parts; nothing is trimmed.
K4_EXPORT CString sKeyConcat(CString sFirst, CString sSecond);
K4_EXPORT CString sKeyConcat(CString sFirst, CString sSecond, CString sThird);
K4_EXPORT CString sKeyConcat(CString sFirst, CString sSecond, CString sThird, CString sFourth);
K4_EXPORT CString sKeyConcat(CString sFirst, CString sSecond, CString sThird, CString sFourth,
                             CString sFifth);

// The text before the first of the separator characters; the list loses it and that one separator.
// Without a separator the whole list is the item and the list becomes empty.
K4_EXPORT CString sFirstFromSeperatedListOneOf(CString* pList, CString sSeparators);
// The same first item, the list unchanged.
K4_EXPORT CString sFirstFromSeperatedListOneOf(CString sList, CString sSeparators);

// String nID of the current resource module (the language library when one is loaded); empty when
// the id does not exist.
K4_EXPORT CString sLoadResString(UINT nID);

// Message box with the module's help: a help id other than 0 adds the Help button, whose press asks
// the application's help for that context. The letter picks the language of the buttons
// (A German, B English, C French, D Spanish, E Italian, either case; others the system default).
K4_EXPORT int nMessageBox(CWnd* pParent, CString sText, CString sTitle, UINT nStyle, UINT nHelpId);
K4_EXPORT int nMessageBox(CWnd* pParent, CString sText, CString sTitle, UINT nStyle, UINT nHelpId,
                          char cLanguage);

// The language id a message box gets for a language letter, before the installed-locale check.
K4_EXPORT LANGID LanguageIdFromLetter(char cLanguage);

// Kept for the framework's other modules, which test write access with it: this module grants it,
// so the result is always 0 and the key is left as the caller set it.
K4_EXPORT K4STATUS KVCF_RegOpen(CString sKeyPath, HKEY* phKey, REGSAM samDesired);
