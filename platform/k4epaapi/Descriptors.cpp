// The catalog's view of a device's parameters: descriptors, the two enumeration lists, a value's
// text, the check of a value and a board's attributes.
#include "platform/k4epaapi/K4EPAAPI.h"

#include "platform/k4epaapi/Definitions.h"
#include "platform/k4epaapi/StoreCore.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <optional>

using namespace k4store;

namespace {

std::optional<long> wholeNumber(const std::string& text) {
    if (text.empty())
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || end == text.c_str() || *end != '\0')
        return std::nullopt;
    return v;
}

// The display text of a choice in `lang`. A board's own list often names its choices once, in
// English ("7/1.5 Mbit/s"); the network's list of the same choice has the other languages, so a
// text in the language itself is taken from there, and the English one only when no layer has it
// (otherwise a German window shows "1.5" beside "1,5").
std::string choiceText(const Catalog::Resolved& r, const EnumEntry& e, const std::string& lang) {
    if (e.text.byLang.count(lang) != 0)
        return e.text.get(lang);
    for (const ParamDef* d : r.layers) {
        if (d == nullptr || !d->hasEnum)
            continue;
        if (const EnumEntry* other = d->findEntry(e.value); other && other->text.byLang.count(lang) != 0)
            return other->text.get(lang);
    }
    return e.text.get(lang);
}

void fillList(const Catalog::Resolved& r, const ParamDef* def, std::vector<std::string>& list) {
    if (def == nullptr)
        return;
    const std::string lang = languageCode();
    for (const EnumEntry& e : def->entries)
        if (allowed(r, e.value))
            list.push_back(e.value + "/" + choiceText(r, e, lang));
}

} // namespace

K4STATUS LogDeviceGetParamDesc(const char* device, const char* parameter, const char* attribute,
                               std::string& text) {
    CatalogPtr cat;
    if (K4STATUS st = begin("LogDeviceGetParamDesc", device, parameter, cat))
        return st;
    if (!validDeviceName(device) || !readable(parameter) || !readable(attribute))
        return K4_STORE_INVALID_PARAMETER;
    const LangText* t = attributeOf(definitionsOf(cat, device, parameter), attribute);
    if (t == nullptr)
        return K4_STORE_NOT_FOUND;
    // Most attributes (limits, types) have one text for every language: the language is not asked.
    text = t->byLang.size() == 1 ? t->byLang.begin()->second : t->get(languageCode());
    return K4_STORE_OK;
}

namespace {

// The two lists differ only in the layer they take (see docs/catalog.md).
void enumList(const char* operation, const char* device, const char* parameter,
              std::vector<std::string>& list, const ParamDef* (*pick)(const Catalog::Resolved&)) {
    list.clear();
    CatalogPtr cat;
    if (begin(operation, device, parameter, cat) != K4_STORE_OK)
        return;
    if (!validDeviceName(device) || !readable(parameter))
        return;
    const auto r = definitionsOf(cat, device, parameter);
    fillList(r, pick(r), list);
}

} // namespace

void KVCF_LogDeviceGetAverageEnumList(const char* device, const char* parameter,
                                      std::vector<std::string>& list) {
    enumList("KVCF_LogDeviceGetAverageEnumList", device, parameter, list, &averageList);
}

void KVCF_LogDeviceGetMostSpecializedEnumList(const char* device, const char* parameter,
                                              std::vector<std::string>& list) {
    enumList("KVCF_LogDeviceGetMostSpecializedEnumList", device, parameter, list, &mostSpecificList);
}

K4STATUS KVCF_LogDeviceGetEnumStringLang(const char* device, const char* parameter, std::string& text) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_LogDeviceGetEnumStringLang", device, parameter, cat))
        return st;
    if (!validDeviceName(device) || !readable(parameter) || !*parameter)
        return K4_STORE_INVALID_PARAMETER;
    std::string value;
    if (LONG rc = regGet(HKEY_LOCAL_MACHINE, deviceKey(device), parameter, value); rc != ERROR_SUCCESS)
        return rc;
    const auto r = definitionsOf(cat, device, parameter);
    for (const ParamDef* d : r.layers) {
        if (d == nullptr || !d->hasEnum)
            continue;
        if (const EnumEntry* e = d->findEntry(value)) {
            text = choiceText(r, *e, languageCode());
            return K4_STORE_OK;
        }
    }
    return K4_STORE_NOT_FOUND;
}

K4STATUS LogDeviceCheckValue(const char* device, const char* parameter, const char* value) {
    CatalogPtr cat;
    if (K4STATUS st = begin("LogDeviceCheckValue", device, parameter, cat))
        return st;
    if (!validDeviceName(device) || !readable(parameter) || !readable(value))
        return K4_STORE_INVALID_PARAMETER;
    const std::string v = value;
    // A board is acceptable only when the catalog knows it: every rule of its values comes from
    // there, and an unknown board would let any of them through.
    if (equalsNoCase(parameter, "DeviceID"))
        return cat->board(v) != nullptr ? K4_STORE_OK : K4_STORE_INVALID_DATA;
    const DeviceKind k = kindOf(device);
    const auto r = cat->resolve(k.cpType, k.board, parameter);
    for (const ParamDef* d : r.layers)
        if (d != nullptr && !d->alsoAccepts.empty()) {
            if (std::any_of(d->alsoAccepts.begin(), d->alsoAccepts.end(),
                            [&](const std::string& a) { return equalsNoCase(a, v); }))
                return K4_STORE_OK;
            break;
        }
    const LangText* typeText = attributeOf(r, "type");
    const std::string type = typeText != nullptr ? typeText->get("en") : std::string();
    if (const ParamDef* list = mostSpecificList(r); list != nullptr && type != "port")
        return allowedEntry(r, list, v) != nullptr ? K4_STORE_OK : K4_STORE_INVALID_DATA;
    if (type == "bool")
        return equalsNoCase(v, "true") || equalsNoCase(v, "false") ? K4_STORE_OK : K4_STORE_INVALID_DATA;
    if (type == "port" && v == "255") {
        // USB: only where the device's board is known to have it.
        const Board* b = cat->board(k.board);
        if (b == nullptr)
            return K4_STORE_INVALID_DATA;
        const auto it = b->attributes.find("USBSupported");
        return it != b->attributes.end() && equalsNoCase(it->second, "true") ? K4_STORE_OK
                                                                             : K4_STORE_INVALID_DATA;
    }
    if (type == "int" || type == "port") {
        const auto n = wholeNumber(v);
        if (!n)
            return K4_STORE_INVALID_DATA;
        const LangText* lo = attributeOf(r, "min");
        const LangText* hi = attributeOf(r, "max");
        if (lo != nullptr && *n < std::strtol(lo->get("en").c_str(), nullptr, 10))
            return K4_STORE_INVALID_DATA;
        if (hi != nullptr && *n > std::strtol(hi->get("en").c_str(), nullptr, 10))
            return K4_STORE_INVALID_DATA;
    }
    return K4_STORE_OK;
}

K4STATUS KVCF_GetBoardAttribute(const char* board, const char* attribute, char* buffer,
                                unsigned long* length) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_GetBoardAttribute", board, attribute, cat))
        return st;
    if (!readable(board) || !readable(attribute))
        return K4_STORE_INVALID_PARAMETER;
    const Board* b = cat->board(board);
    if (b == nullptr)
        return K4_STORE_NOT_FOUND;
    for (const auto& [name, value] : b->attributes)
        if (equalsNoCase(name, attribute))
            return deliver(value, buffer, length);
    return K4_STORE_NOT_FOUND;
}
