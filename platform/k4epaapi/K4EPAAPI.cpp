// The parameter store's API: logical devices as registry keys, their descriptors, lists and
// profiles from the catalog, and the framework helpers the property pages call.
#include "platform/k4epaapi/K4EPAAPI.h"

#include "platform/k4epaapi/ReadCache.h"
#include "platform/k4epaapi/StoreCore.h"
#include "platform/win/Locale.h"
#include "platform/win/Registry.h"

#if __has_include("platform/win/Library.h")
#include "platform/win/Library.h"
#define K4STORE_HAVE_LIBRARY 1
#endif

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

using namespace k4store;

namespace {

using CatalogPtr = std::shared_ptr<const Catalog>;

struct DeviceKind {
    std::string cpType;
    std::string board;
};

DeviceKind kindOf(const char* device) {
    DeviceKind k;
    const std::string key = deviceKey(device);
    regGet(HKEY_LOCAL_MACHINE, key, "CP_TYPE", k.cpType);
    regGet(HKEY_LOCAL_MACHINE, key, "DeviceID", k.board);
    return k;
}

// The definitions last resolved on this thread. A page binding a field asks for several of its
// attributes in a row, and each would look up the board, the network and three layers again. The
// catalog is held weakly and compared by owner, so a catalog loaded anew never matches, even at
// the address of one that is gone.
struct ResolvedMemo {
    std::weak_ptr<const Catalog> catalog;
    std::string cpType, board, parameter;
    Catalog::Resolved resolved;
};
thread_local ResolvedMemo t_lastResolved;

// The definitions of `parameter` for the device's board and network type, most specific first.
// The device's type and board are read each time: they are what the memo is checked against.
Catalog::Resolved definitionsOf(const CatalogPtr& catalog, const char* device, const char* parameter) {
    DeviceKind k = kindOf(device);
    ResolvedMemo& m = t_lastResolved;
    if (!m.catalog.owner_before(catalog) && !catalog.owner_before(m.catalog) && m.parameter == parameter &&
        m.cpType == k.cpType && m.board == k.board)
        return m.resolved;
    m.resolved = catalog->resolve(k.cpType, k.board, parameter);
    m.catalog = catalog;
    m.cpType = std::move(k.cpType);
    m.board = std::move(k.board);
    m.parameter = parameter;
    return m.resolved;
}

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

// The first layer (most specific first) whose definition has the attribute.
const LangText* attributeOf(const Catalog::Resolved& r, const char* attribute) {
    for (const ParamDef* d : r.layers)
        if (d != nullptr)
            if (const LangText* t = d->attribute(attribute))
                return t;
    return nullptr;
}

const ParamDef* mostSpecificList(const Catalog::Resolved& r) {
    for (const ParamDef* d : r.layers)
        if (d != nullptr && d->hasEnum)
            return d;
    return nullptr;
}

const ParamDef* averageList(const Catalog::Resolved& r) {
    if (r.layers[1] != nullptr && r.layers[1]->hasEnum)
        return r.layers[1];
    if (r.layers[2] != nullptr && r.layers[2]->hasEnum)
        return r.layers[2];
    return nullptr;
}

// A choice is valid for a device only when its network type and its board both allow it: the
// network's list (else the global one) and the board's list, where each exists, must hold it.
// The lists the pages see, the check and the profile call all follow this one rule.
bool allowed(const Catalog::Resolved& r, const std::string& value) {
    const ParamDef* board = r.layers[0] != nullptr && r.layers[0]->hasEnum ? r.layers[0] : nullptr;
    const ParamDef* network = averageList(r);
    return (board == nullptr || board->findEntry(value) != nullptr) &&
           (network == nullptr || network->findEntry(value) != nullptr);
}

// The entry `value` names in `def` (by value or alias), if the device may have it.
const EnumEntry* allowedEntry(const Catalog::Resolved& r, const ParamDef* def, const std::string& value) {
    const EnumEntry* e = def != nullptr ? def->findEntry(value) : nullptr;
    return e != nullptr && allowed(r, e->value) ? e : nullptr;
}

void fillList(const Catalog::Resolved& r, const ParamDef* def, std::vector<std::string>& list) {
    if (def == nullptr)
        return;
    const std::string lang = languageCode();
    for (const EnumEntry& e : def->entries)
        if (allowed(r, e.value))
            list.push_back(e.entry(lang));
}

// `key`: the device's key, deviceKey(device).
K4STATUS writeValue(const std::string& device, const std::string& key, const std::string& name,
                    const std::string& value) {
    const LONG rc = regSet(HKEY_LOCAL_MACHINE, key, name.c_str(), value);
    if (rc == ERROR_SUCCESS)
        notify(K4StoreChange::Write, device, name, value);
    return rc;
}

// Writes only what differs, so that deriving twice leaves no trace in the observers.
K4STATUS writeIfChanged(const std::string& device, const std::string& key, const std::string& name,
                        const std::string& old, bool haveOld, const std::string& value) {
    if (haveOld && old == value)
        return K4_STORE_OK;
    return writeValue(device, key, name, value);
}

using Writes = std::vector<std::pair<std::string, std::string>>;

// The value a write of `written` left for `name` (the last one wins), as the registry gives it
// back: cut at the first NUL like any REG_SZ read.
const std::string* writtenValue(const Writes* written, const char* name) {
    if (written == nullptr)
        return nullptr;
    for (auto it = written->rbegin(); it != written->rend(); ++it)
        if (equalsNoCase(it->first, name))
            return &it->second;
    return nullptr;
}

// A stored bus time as the spin edit that writes it reads it: an unsigned number with automatic
// base ("0x1f", "010" octal, "12"), trailing text after the digits ignored. Text without digits,
// a sign, or a number outside the descriptor's limits is no time at all.
std::optional<long> storedTime(const Catalog& catalog, const DeviceKind& kind, const char* name,
                               const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 0);
    if (errno != 0 || end == p || v > static_cast<unsigned long>(LONG_MAX))
        return std::nullopt;
    const auto r = catalog.resolve(kind.cpType, kind.board, name);
    const LangText* lo = attributeOf(r, "min");
    const LangText* hi = attributeOf(r, "max");
    const long n = static_cast<long>(v);
    if ((lo != nullptr && n < std::strtol(lo->get("en").c_str(), nullptr, 10)) ||
        (hi != nullptr && n > std::strtol(hi->get("en").c_str(), nullptr, 10)))
        return std::nullopt;
    return n;
}

// The station times that follow from the stored bus times (the bus parameter page's arithmetic):
// Trdy = max(tqui+1, MinTsdr-1, 11), Tid1 = max(tqui+2*tset+35, MinTsdr), Tid2 = max(tqui+2*tset+35,
// MaxTsdr). From a time that is missing or no valid time nothing is derived: the derived times
// stay as they were and the status says why. Needs a store transaction (three writes, one change).
//
// `written`: what the caller wrote before in the same transaction (under its write lock, so the
// registry holds exactly that); those values are taken from it instead of read back.
K4STATUS deriveStationTimes(const Catalog& catalog, const std::string& device,
                            const Writes* written = nullptr) {
    // Everything the derivation reads: the kind, the four bus times and the three derived times
    // (to write only what differs).
    enum { kCpType, kBoard, kTqui, kTset, kMinTsdr, kMaxTsdr, kTrdy, kTid1, kTid2, kCount };
    static constexpr const char* kNames[kCount] = {"CP_TYPE", "DeviceID", "tqui", "tset", "MinTsdr",
                                                   "MaxTsdr", "trdy",     "tid1", "tid2"};
    std::string text[kCount];
    LONG status[kCount];
    const std::string key = deviceKey(device);
    for (int i = 0; i < kCount; ++i) {
        if (const std::string* w = writtenValue(written, kNames[i])) {
            text[i] = w->substr(0, w->find('\0'));
            status[i] = ERROR_SUCCESS;
        } else {
            status[i] = regGet(HKEY_LOCAL_MACHINE, key, kNames[i], text[i]);
        }
    }
    DeviceKind kind;
    if (status[kCpType] == ERROR_SUCCESS)
        kind.cpType = text[kCpType];
    if (status[kBoard] == ERROR_SUCCESS)
        kind.board = text[kBoard];
    long v[4];
    for (int i = 0; i < 4; ++i) {
        if (status[kTqui + i] != ERROR_SUCCESS)
            return status[kTqui + i];
        const auto n = storedTime(catalog, kind, kNames[kTqui + i], text[kTqui + i]);
        if (!n)
            return K4_STORE_INVALID_DATA;
        v[i] = *n;
    }
    const long tqui = v[0], tset = v[1], minTsdr = v[2], maxTsdr = v[3];
    const long trdy = std::max({tqui + 1, minTsdr - 1, 11L});
    const long idle = tqui + 2 * tset + 35;
    const long derived[3] = {trdy, std::max(idle, minTsdr), std::max(idle, maxTsdr)};
    K4STATUS st = K4_STORE_OK;
    for (int i = 0; i < 3 && st == K4_STORE_OK; ++i)
        st = writeIfChanged(device, key, kNames[kTrdy + i], text[kTrdy + i],
                            status[kTrdy + i] == ERROR_SUCCESS, std::to_string(derived[i]));
    return st;
}

// A key of a collection path: the key itself, else the stored value an alias of it stands for.
const CollectionNode* childOrAlias(const Catalog& catalog, const std::string& collection,
                                   const CollectionNode* node, const std::string& parameter,
                                   const std::string& key) {
    if (const CollectionNode* c = node->child(key))
        return c;
    const auto r = catalog.resolve(collection, std::string(), parameter);
    if (const ParamDef* d = mostSpecificList(r))
        if (const EnumEntry* e = d->findEntry(key))
            return node->child(e->value);
    return nullptr;
}

// The set of values that `parameter` = `value` selects in its collection, following the
// selectors below it with the device's stored values (for busparam: the stored baudrate).
const CollectionNode* selectSet(const Catalog& catalog, const std::string& collection, const char* device,
                                const std::string& parameter, const std::string& value) {
    const CollectionNode* node = catalog.collection(collection);
    if (node == nullptr)
        return nullptr;
    node = node->child(parameter);
    if (node == nullptr)
        return nullptr;
    node = childOrAlias(catalog, collection, node, parameter, value);
    while (node != nullptr && !node->isSet) {
        if (node->children.size() != 1)
            return nullptr;
        const std::string selector = node->children.begin()->first;
        std::string stored;
        if (regGet(HKEY_LOCAL_MACHINE, deviceKey(device), selector.c_str(), stored) != ERROR_SUCCESS)
            return nullptr;
        node = childOrAlias(catalog, collection, &node->children.begin()->second, selector, stored);
    }
    return node;
}

bool readable(const char* s) {
    return s != nullptr;
}

} // namespace

// ---- values and device entries ----

namespace {

// A device keeps its parameters in its own key and its device entries (Ndi) in the subkey; the
// calls on either side differ only in that key and in what the observers are told.
struct DeviceSide {
    std::string (*key)(const std::string& device);
    K4StoreChange written;
    K4StoreChange deleted;
};

constexpr DeviceSide kValues{&deviceKey, K4StoreChange::Write, K4StoreChange::Delete};
constexpr DeviceSide kEntries{&ndiKey, K4StoreChange::WriteNdi, K4StoreChange::DeleteNdi};

// `out` is left as it was unless the read succeeds (callers keep their default).
K4STATUS readDeviceText(const char* operation, const DeviceSide& side, const char* device, const char* name,
                        bool emptyNameAllowed, std::string& out) {
    CatalogPtr cat;
    if (K4STATUS st = begin(operation, device, name, cat))
        return st;
    if (!validDeviceName(device) || !readable(name) || (!emptyNameAllowed && !*name))
        return K4_STORE_INVALID_PARAMETER;
    std::string v;
    const LONG rc = regGet(HKEY_LOCAL_MACHINE, side.key(device), name, v);
    if (rc == ERROR_SUCCESS)
        out = std::move(v);
    return rc;
}

K4STATUS writeDeviceText(const char* operation, const DeviceSide& side, const char* device, const char* name,
                         const char* value) {
    CatalogPtr cat;
    if (K4STATUS st = begin(operation, device, name, cat))
        return st;
    if (!validDeviceName(device) || !readable(name) || !*name || !readable(value))
        return K4_STORE_INVALID_PARAMETER;
    const LONG rc = regSet(HKEY_LOCAL_MACHINE, side.key(device), name, value);
    if (rc == ERROR_SUCCESS)
        notify(side.written, device, name, value);
    return rc;
}

K4STATUS deleteDeviceText(const char* operation, const DeviceSide& side, const char* device,
                          const char* name) {
    CatalogPtr cat;
    if (K4STATUS st = begin(operation, device, name, cat))
        return st;
    if (!validDeviceName(device) || !readable(name) || !*name)
        return K4_STORE_INVALID_PARAMETER;
    const LONG rc = regDel(HKEY_LOCAL_MACHINE, side.key(device), name);
    if (rc == ERROR_SUCCESS)
        notify(side.deleted, device, name, std::string());
    return rc;
}

K4STATUS enumerate(const char* operation, const DeviceSide& side, const char* device, unsigned long index,
                   char* name, unsigned long* nameLength, char* data, unsigned long* dataLength) {
    CatalogPtr cat;
    if (K4STATUS st = begin(operation, device, nullptr, cat))
        return st;
    if (!validDeviceName(device))
        return K4_STORE_INVALID_PARAMETER;
    std::string n, d;
    if (LONG rc = regEnum(HKEY_LOCAL_MACHINE, side.key(device), index, n, d); rc != ERROR_SUCCESS)
        return rc == ERROR_FILE_NOT_FOUND ? K4_STORE_NO_MORE_ITEMS : rc;
    if (K4STATUS st = deliver(n, name, nameLength); st != K4_STORE_OK)
        return st;
    return deliver(d, data, dataLength);
}

} // namespace

K4STATUS LogDeviceGetValue(const char* device, const char* name, char* buffer, unsigned long* length) {
    std::string value;
    if (K4STATUS st = LogDeviceGetValue(device, name, value); st != K4_STORE_OK)
        return st;
    return deliver(value, buffer, length);
}

K4STATUS LogDeviceGetValue(const char* device, const char* name, std::string& value) {
    return readDeviceText("LogDeviceGetValue", kValues, device, name, false, value);
}

K4STATUS LogDeviceSetValue(const char* device, const char* name, const char* value) {
    return writeDeviceText("LogDeviceSetValue", kValues, device, name, value);
}

K4STATUS LogDeviceDelValue(const char* device, const char* name) {
    return deleteDeviceText("LogDeviceDelValue", kValues, device, name);
}

K4STATUS KVCF_LogDeviceGetEnumValue(const char* device, const char*, unsigned long index, char* name,
                                    unsigned long* nameLength, char* data, unsigned long* dataLength) {
    return enumerate("KVCF_LogDeviceGetEnumValue", kValues, device, index, name, nameLength, data,
                     dataLength);
}

K4STATUS KVCF_LogDeviceGetNdi(const char* device, const char* entry, std::string& text) {
    return readDeviceText("KVCF_LogDeviceGetNdi", kEntries, device, entry, false, text);
}

K4STATUS KVCF_LogDeviceSetNdi(const char* device, const char* entry, const char* text) {
    return writeDeviceText("KVCF_LogDeviceSetNdi", kEntries, device, entry, text);
}

K4STATUS KVCF_LogDeviceDelNdi(const char* device, const char* entry) {
    return deleteDeviceText("KVCF_LogDeviceDelNdi", kEntries, device, entry);
}

K4STATUS LogDeviceGetEnumNdiValue(const char* device, unsigned long index, char* name,
                                  unsigned long* nameLength, char* data, unsigned long* dataLength) {
    return enumerate("LogDeviceGetEnumNdiValue", kEntries, device, index, name, nameLength, data, dataLength);
}

// ---- descriptors and lists ----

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
            text = e->text.get(languageCode());
            return K4_STORE_OK;
        }
    }
    return K4_STORE_NOT_FOUND;
}

K4STATUS KVCF_LogDeviceEnumSetProfile(const char* device, const char* parameter, const char* value) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_LogDeviceEnumSetProfile", device, parameter, cat))
        return st;
    if (!validDeviceName(device) || !readable(parameter) || !*parameter || !readable(value))
        return K4_STORE_INVALID_PARAMETER;
    const auto r = definitionsOf(cat, device, parameter);
    // A choice of the most specialized or of the average list: the pages offer either.
    const ParamDef* special = mostSpecificList(r);
    const ParamDef* average = averageList(r);
    const EnumEntry* entry = allowedEntry(r, special, value);
    if (entry == nullptr)
        entry = allowedEntry(r, average, value);
    if ((special != nullptr || average != nullptr) && entry == nullptr)
        return K4_STORE_INVALID_DATA;
    std::string collection;
    for (const ParamDef* d : r.layers)
        if (d != nullptr && !d->collection.empty()) {
            collection = d->collection;
            break;
        }
    const std::string stored = entry != nullptr ? entry->value : std::string(value);

    // Everything is worked out before the first write: a choice without a set writes nothing.
    std::vector<std::pair<std::string, std::string>> writes;
    const bool appliesSet = !collection.empty() && !(entry != nullptr && entry->userDefined);
    if (appliesSet) {
        const CollectionNode* set = selectSet(*cat, collection, device, parameter, stored);
        if (set == nullptr || !set->isSet)
            return K4_STORE_NOT_FOUND;
        writes = set->values;
    }
    if (entry != nullptr)
        writes.insert(writes.end(), entry->implies.begin(), entry->implies.end());
    writes.emplace_back(parameter, stored);
    // The set, the choice and the times derived from them change together or not at all: a set
    // half applied breaks the bus rules.
    const std::string key = deviceKey(device);
    return K4StoreTransaction([&]() -> K4STATUS {
        for (const auto& [name, v] : writes)
            if (K4STATUS st = writeValue(device, key, name, v); st != K4_STORE_OK)
                return st;
        if (!appliesSet)
            return K4_STORE_OK;
        // A set without the bus times (or with a stored time it leaves invalid) derives nothing;
        // only a failing write spoils the profile.
        const K4STATUS st = deriveStationTimes(*cat, device, &writes);
        return st == K4_STORE_NOT_FOUND || st == K4_STORE_INVALID_DATA ? K4_STORE_OK : st;
    });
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

K4STATUS KVCF_ProfileCollectionExists(const char* collection, const char* path, const char* rate) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_ProfileCollectionExists", collection, path, cat))
        return st;
    if (!readable(collection) || !readable(path) || !readable(rate))
        return K4_STORE_INVALID_PARAMETER;
    const CollectionNode* node = cat->collection(collection);
    std::vector<std::string> parts;
    for (const char* p = path;;) {
        const char* sep = std::strchr(p, '\\');
        parts.emplace_back(p, sep != nullptr ? static_cast<size_t>(sep - p) : std::strlen(p));
        if (sep == nullptr)
            break;
        p = sep + 1;
    }
    parts.emplace_back(rate);
    // Parts alternate: a parameter name, then one of its values.
    for (size_t i = 0; node != nullptr && i < parts.size(); ++i) {
        if (i % 2 == 1)
            node = childOrAlias(*cat, collection, node, parts[i - 1], parts[i]);
        else
            node = node->child(parts[i]);
    }
    return node != nullptr && node->isSet ? K4_STORE_OK : K4_STORE_NOT_FOUND;
}

K4STATUS KVCF_SpezielleBerechnungen(const char* device) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_SpezielleBerechnungen", device, nullptr, cat))
        return st;
    if (!validDeviceName(device))
        return K4_STORE_INVALID_PARAMETER;
    return K4StoreTransaction([&] { return deriveStationTimes(*cat, device); });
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

// ---- templates ----

K4STATUS TemplateExists(const char* collection, const char* templ, unsigned long flags) {
    CatalogPtr cat;
    if (K4STATUS st = begin("TemplateExists", collection, templ, cat))
        return st;
    if (!readable(collection) || !readable(templ))
        return K4_STORE_INVALID_PARAMETER;
    return cat->findTemplate(collection, templ) != nullptr ? K4_STORE_OK : K4_STORE_NOT_FOUND;
}

K4STATUS TemplateGetEnumValue(const char* collection, const char* templ, unsigned long index, char* name,
                              unsigned long* nameLength, char* data, unsigned long* dataLength) {
    CatalogPtr cat;
    if (K4STATUS st = begin("TemplateGetEnumValue", collection, templ, cat))
        return st;
    if (!readable(collection) || !readable(templ))
        return K4_STORE_INVALID_PARAMETER;
    const Template* t = cat->findTemplate(collection, templ);
    if (t == nullptr)
        return K4_STORE_NOT_FOUND;
    if (index >= t->values.size())
        return K4_STORE_NO_MORE_ITEMS;
    if (K4STATUS st = deliver(t->values[index].first, name, nameLength); st != K4_STORE_OK)
        return st;
    return deliver(t->values[index].second, data, dataLength);
}

// ---- framework-wide values ----

K4STATUS KVCF_SpecialGetValue(const char* name, char* buffer, unsigned long* length) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_SpecialGetValue", name, nullptr, cat))
        return st;
    if (!readable(name) || !*name)
        return K4_STORE_INVALID_PARAMETER;
    std::string v;
    if (LONG rc = regGet(HKEY_LOCAL_MACHINE, kSpecialKey, name, v); rc != ERROR_SUCCESS)
        return rc;
    return deliver(v, buffer, length);
}

K4STATUS KVCF_SpecialSetValue(const char* name, const char* value) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_SpecialSetValue", name, nullptr, cat))
        return st;
    if (!readable(name) || !*name || !readable(value))
        return K4_STORE_INVALID_PARAMETER;
    return regSet(HKEY_LOCAL_MACHINE, kSpecialKey, name, value);
}

// ---- registry helpers ----

K4STATUS K4RegGetValue(const char* key, const char* valueName, std::string& text) {
    CatalogPtr cat;
    if (K4STATUS st = begin("K4RegGetValue", key, valueName, cat))
        return st;
    if (!readable(key))
        return K4_STORE_INVALID_PARAMETER;
    std::string v;
    const LONG rc = regGet(HKEY_LOCAL_MACHINE, key, valueName != nullptr ? valueName : "", v);
    if (rc == ERROR_SUCCESS)
        text = std::move(v);
    return rc;
}

K4STATUS K4RegEnumValue(const char* key, unsigned long index, std::string& name, std::string& data) {
    CatalogPtr cat;
    if (K4STATUS st = begin("K4RegEnumValue", key, nullptr, cat))
        return st;
    if (!readable(key))
        return K4_STORE_INVALID_PARAMETER;
    std::string n, d;
    const LONG rc = regEnum(HKEY_LOCAL_MACHINE, key, index, n, d);
    if (rc != ERROR_SUCCESS)
        return rc == ERROR_FILE_NOT_FOUND ? K4_STORE_NO_MORE_ITEMS : rc;
    name = std::move(n);
    data = std::move(d);
    return K4_STORE_OK;
}

K4STATUS K4RegDelKey(const char* key) {
    CatalogPtr cat;
    if (K4STATUS st = begin("K4RegDelKey", key, nullptr, cat))
        return st;
    if (!readable(key))
        return K4_STORE_INVALID_PARAMETER;
    std::string path = key;
    while (!path.empty() && path.front() == '\\')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    // Never the whole machine root or a top-level key by accident.
    if (path.find('\\') == std::string::npos)
        return K4_STORE_INVALID_PARAMETER;
    invalidateReadCache();
    const LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::string prefix = std::string(kLogDevicesKey) + "\\";
    if (path.size() > prefix.size() && equalsNoCase(path.substr(0, prefix.size()), prefix)) {
        const std::string device = path.substr(prefix.size());
        if (device.find('\\') == std::string::npos)
            notify(K4StoreChange::DeleteDevice, device, std::string(), std::string());
    }
    return K4_STORE_OK;
}

K4STATUS KVCF_RegGetValue(const char* device, const char* name, std::string& text) {
    // The registry's view of a parameter; the empty name reads the key's default value.
    return readDeviceText("KVCF_RegGetValue", kValues, device, name, true, text);
}

// ---- ports, language, add-on pages ----

namespace {

std::string portDescription(const std::string& tty) {
    if (tty.rfind("ttyUSB", 0) == 0)
        return "USB serial adapter";
    if (tty.rfind("ttyACM", 0) == 0)
        return "USB modem";
    return "serial port";
}

// An add-on module is named ("K4WTSCPX.DLL") and found by the name rule. Its name comes from a
// device entry, which an imported registry file may carry, so a directory part is refused: it
// would load whatever code that file points at.
bool addOnModuleName(const char* module) {
    if (!readable(module) || !*module)
        return false;
    const std::string name = module;
    return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

} // namespace

K4STATUS GetPortList(std::vector<std::string>& list, int portType) {
    list.clear();
    CatalogPtr cat;
    if (K4STATUS st = begin("GetPortList", nullptr, nullptr, cat))
        return st;
    if (portType != 0)
        return K4_STORE_NOT_SUPPORTED;
    const char* devRoot = std::getenv("K4_DEV_ROOT");
    const std::string dev = devRoot != nullptr && *devRoot != '\0' ? devRoot : "/dev";
    std::vector<std::pair<long, std::string>> ports;
    for (unsigned long i = 0;; ++i) {
        std::string name, data;
        const LONG rc = regEnum(HKEY_LOCAL_MACHINE, kSerialCommKey, i, name, data);
        if (rc == ERROR_NO_MORE_ITEMS)
            break;
        if (rc != ERROR_SUCCESS) {
            // A list cut short would tell the user that ports are missing: no list at all.
            list.clear();
            return rc;
        }
        if (data.size() < 4 || !equalsNoCase(data.substr(0, 3), "COM"))
            continue;
        const std::string tty = name.substr(name.rfind('\\') + 1);
        // "*": a port this user cannot open; "#": a port on a real UART; no marker otherwise.
        std::string marker;
        if (::access((dev + "/" + tty).c_str(), R_OK | W_OK) != 0)
            marker = "*";
        else if (tty.rfind("ttyS", 0) == 0)
            marker = "#";
        ports.emplace_back(std::strtol(data.c_str() + 3, nullptr, 10),
                           data + "," + marker + tty + " (" + portDescription(tty) + ")");
    }
    std::stable_sort(ports.begin(), ports.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto& p : ports)
        list.push_back(std::move(p.second));
    return K4_STORE_OK;
}

K4STATUS GetLanguage(char& letter) {
    CatalogPtr cat;
    if (K4STATUS st = begin("GetLanguage", nullptr, nullptr, cat))
        return st;
    // The setting is the value "Language" of the user's key, or the default value of its
    // subkey "Language" (both forms are in use).
    std::string setting;
    if (regGet(HKEY_CURRENT_USER, kUserSettingsKey, kLanguageValue, setting) != ERROR_SUCCESS)
        regGet(HKEY_CURRENT_USER, std::string(kUserSettingsKey) + "\\" + kLanguageValue, "", setting);
    if (!setting.empty() && std::isalpha(static_cast<unsigned char>(setting[0]))) {
        letter = static_cast<char>(std::toupper(static_cast<unsigned char>(setting[0])));
        return K4_STORE_OK;
    }
    // Else the user's locale, read the one way the platform reads it.
    switch (PRIMARYLANGID(GetUserDefaultLangID())) {
    case LANG_GERMAN:
        letter = 'A';
        break;
    case LANG_FRENCH:
        letter = 'C';
        break;
    case LANG_SPANISH:
        letter = 'D';
        break;
    case LANG_ITALIAN:
        letter = 'E';
        break;
    default:
        letter = 'B';
        break;
    }
    return K4_STORE_OK;
}

K4STATUS KVCF_DLL_AddPage(const char* module, const char* page, void* sheet) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_DLL_AddPage", module, page, cat))
        return st;
    if (!addOnModuleName(module))
        return K4_STORE_INVALID_PARAMETER;
#ifdef K4STORE_HAVE_LIBRARY
    HMODULE h = LoadLibraryA(module);
    if (h == nullptr)
        return K4_STORE_MOD_NOT_FOUND;
    using AddPage = K4STATUS (*)(const char*, void*);
    auto add = reinterpret_cast<AddPage>(GetProcAddress(h, kAddPageEntry));
    if (add == nullptr) {
        FreeLibrary(h);
        return K4_STORE_PROC_NOT_FOUND;
    }
    // The page belongs to the module: it stays loaded until the store shuts down.
    keepModule(h);
    return add(page != nullptr ? page : "", sheet);
#else
    return K4_STORE_NOT_SUPPORTED;
#endif
}
