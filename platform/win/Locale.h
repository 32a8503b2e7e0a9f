// Locale queries in their Win32 shape: a language counts as installed when the system has a
// locale for it.
#pragma once

#include "win32.h"

constexpr DWORD LCID_INSTALLED = 0x00000001;
constexpr DWORD LCID_SUPPORTED = 0x00000002;

// TRUE when the language of `Locale` (its primary language: German, English, French, Spanish or
// Italian) has a locale on this system (LCID_INSTALLED) or is one of those five (LCID_SUPPORTED).
BOOL IsValidLocale(LCID Locale, DWORD dwFlags);
