// Locale queries for the five languages of the module's messages: German, English, French,
// Spanish and Italian.
#pragma once

#include "win32.h"

// TRUE when the system has a locale for the language (newlocale of e.g. de_DE.UTF-8 succeeds);
// English always. K4_INSTALLED_LOCALES (comma list of language ids, e.g. "7,1036") replaces the
// system's answer, English still counting as installed. Other languages are not installed.
BOOL K4LocaleInstalled(LANGID lang);
// LCID_INSTALLED: as K4LocaleInstalled; LCID_SUPPORTED: one of the five languages.
BOOL IsValidLocale(LCID Locale, DWORD dwFlags);
// The user's language from LC_ALL, LC_MESSAGES or LANG ("de_AT.UTF-8" -> 0x0C07); English (US)
// when none is set or the language is not one of the five.
LANGID GetUserDefaultLangID();
LCID GetUserDefaultLCID();
// The ISO 639-1 code of a language letter of the store's setting (A de, B en, C fr, D es, E it,
// either case); "en" for any other letter. Catalog texts and help folders are kept under it.
const char* K4LanguageCodeOfLetter(char letter);
