// Language ids against the system's locales: a language counts as installed when one of its usual
// locales can be created.
#include "Locale.h"

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <string>

namespace {

// Answers locale questions from one constant table of five languages. The installed test finds a
// row by primary language id, then consults either an environment list or the system's locales. In
// the other direction, the user's language is found by matching a locale name from the environment
// against the same rows and packing the result into a language id. No result is kept between
// calls, so a changed environment variable shows in the next call that reads it.
struct Language {
    WORD primary;
    const char* code;
    const char* countries; // the usual ones, first the main country; used to build locale names
    // Sublanguage numbers of the same countries, in the same order.
    WORD subs[5];
};

// Country codes must stay two letters with one space between: GetUserDefaultLangID steps by three
// characters and uses the step count as index into subs, which holds five.
const Language kLanguages[] = {
    {LANG_GERMAN, "de", "DE AT CH LU LI", {1, 3, 2, 4, 5}},
    {LANG_ENGLISH, "en", "US GB AU CA NZ", {1, 2, 3, 4, 5}},
    {LANG_FRENCH, "fr", "FR BE CA CH LU", {1, 2, 3, 4, 5}},
    {LANG_SPANISH, "es", "ES MX", {3, 2}},
    {LANG_ITALIAN, "it", "IT CH", {1, 2}},
};

const Language* languageOf(WORD primary) {
    for (const auto& l : kLanguages)
        if (l.primary == primary)
            return &l;
    return nullptr;
}

// Tries every country with each spelling of the suffix, so German starts with de_DE.UTF-8,
// de_DE.utf8, de_DE, then de_AT.UTF-8.
bool systemHas(const Language& lang) {
    std::string countries = lang.countries;
    std::size_t pos = 0;
    while (pos < countries.size()) {
        const std::size_t end = countries.find(' ', pos);
        const std::string cc =
            countries.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        for (const char* suffix : {".UTF-8", ".utf8", ""}) {
            const std::string name = std::string(lang.code) + "_" + cc + suffix;
            if (locale_t loc = ::newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0))) {
                ::freelocale(loc);
                return true;
            }
        }
        if (end == std::string::npos)
            break;
        pos = end + 1;
    }
    return false;
}

} // namespace

BOOL K4LocaleInstalled(LANGID lang) {
    const WORD primary = PRIMARYLANGID(lang);
    const Language* l = languageOf(primary);
    if (l == nullptr)
        return FALSE;
    if (primary == LANG_ENGLISH)
        return TRUE;
    if (const char* list = std::getenv("K4_INSTALLED_LOCALES"); list != nullptr) {
        std::string s = list;
        std::size_t pos = 0;
        // With <=, an empty list still makes one pass; its empty item has no digits and matches
        // nothing.
        while (pos <= s.size()) {
            const std::size_t end = s.find(',', pos);
            const std::string item = s.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
            char* stop = nullptr;
            // Base 0 also takes hexadecimal. Only the primary part counts: 1036 is 0x040C, primary
            // 0x0C, so it enables French for every country.
            const unsigned long id = std::strtoul(item.c_str(), &stop, 0);
            if (stop != item.c_str() && PRIMARYLANGID(static_cast<LANGID>(id)) == primary)
                return TRUE;
            if (end == std::string::npos)
                break;
            pos = end + 1;
        }
        return FALSE;
    }
    return systemHas(*l) ? TRUE : FALSE;
}

BOOL IsValidLocale(LCID Locale, DWORD dwFlags) {
    const LANGID lang = LANGIDFROMLCID(Locale);
    if (dwFlags & LCID_INSTALLED)
        return K4LocaleInstalled(lang);
    return languageOf(PRIMARYLANGID(lang)) != nullptr ? TRUE : FALSE;
}

LANGID GetUserDefaultLangID() {
    const LANGID fallback = MAKELANGID(LANG_ENGLISH, 1);
    const char* value = nullptr;
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        value = std::getenv(var);
        if (value != nullptr && *value != '\0')
            break;
        value = nullptr;
    }
    if (value == nullptr || std::strlen(value) < 2)
        return fallback;
    const std::string name = value;
    for (const auto& l : kLanguages) {
        // The code must end after two letters, so "deu" is not taken for German.
        if (name.compare(0, 2, l.code) != 0 ||
            (name.size() > 2 && name[2] != '_' && name[2] != '.' && name[2] != '@'))
            continue;
        WORD sub = l.subs[0];
        if (name.size() >= 5 && name[2] == '_') {
            const std::string cc = name.substr(3, 2);
            const std::string countries = l.countries;
            // For "fr_CH", CH is at i = 9, idx = 3, so sub is 4 and the result 0x100C. An unlisted
            // country keeps the main country's sub.
            for (std::size_t i = 0, idx = 0; i + 1 < countries.size(); i += 3, ++idx)
                if (countries.compare(i, 2, cc) == 0)
                    sub = l.subs[idx];
        }
        return MAKELANGID(l.primary, sub);
    }
    return fallback;
}

LCID GetUserDefaultLCID() {
    // The language id widens unchanged, leaving the sort bits zero.
    return GetUserDefaultLangID();
}

const char* K4LanguageCodeOfLetter(char letter) {
    switch (letter) {
    case 'A':
    case 'a':
        return "de";
    case 'C':
    case 'c':
        return "fr";
    case 'D':
    case 'd':
        return "es";
    case 'E':
    case 'e':
        return "it";
    default:
        return "en";
    }
}
