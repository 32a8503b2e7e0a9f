// Installed locales: the five languages of the message boxes are looked up among the system's
// locales with newlocale(3), under the usual names of their main countries.
#include "platform/win/Locale.h"

#include <clocale>
#include <locale.h>
#include <string>

namespace {

// Primary language ids (low 10 bits of a LANGID) and the country locales that stand for them.
struct LanguageLocales {
    unsigned primary;
    const char* names[4];
};

constexpr LanguageLocales kLanguages[] = {
    {0x07, {"de_DE", "de_AT", "de_CH", nullptr}}, {0x09, {"en_US", "en_GB", "en_AU", nullptr}},
    {0x0C, {"fr_FR", "fr_BE", "fr_CH", nullptr}}, {0x0A, {"es_ES", "es_MX", nullptr, nullptr}},
    {0x10, {"it_IT", "it_CH", nullptr, nullptr}},
};

bool LocaleExists(const std::string& name) {
    locale_t loc = newlocale(LC_ALL_MASK, name.c_str(), static_cast<locale_t>(0));
    if (loc == static_cast<locale_t>(0))
        return false;
    freelocale(loc);
    return true;
}

} // namespace

BOOL IsValidLocale(LCID Locale, DWORD dwFlags) {
    const unsigned primary = Locale & 0x3FF;
    for (const LanguageLocales& language : kLanguages) {
        if (language.primary != primary)
            continue;
        if ((dwFlags & LCID_INSTALLED) == 0)
            return TRUE;
        for (const char* name : language.names) {
            if (name == nullptr)
                break;
            for (const char* suffix : {".UTF-8", ".utf8", ""})
                if (LocaleExists(std::string(name) + suffix))
                    return TRUE;
        }
        return FALSE;
    }
    return FALSE;
}
