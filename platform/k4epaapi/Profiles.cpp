// Profiles: a choice that brings its set of values from the catalog's collections (and the
// station times that follow), and the check that a collection path leads to a set.
#include "platform/k4epaapi/K4EPAAPI.h"

#include "platform/k4epaapi/Definitions.h"
#include "platform/k4epaapi/StationTimes.h"
#include "platform/k4epaapi/StoreCore.h"
#include "platform/k4epaapi/Values.h"

#include <cstring>

using namespace k4store;

namespace {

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

} // namespace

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
