// Registry helpers for keys below HKEY_LOCAL_MACHINE that are not a device's values.
#include "platform/k4epaapi/K4EPAAPI.h"

#include "platform/k4epaapi/Definitions.h"
#include "platform/k4epaapi/ReadCache.h"
#include "platform/k4epaapi/StoreCore.h"
#include "platform/k4epaapi/Values.h"
#include "platform/win/Registry.h"

using namespace k4store;

// Reads, enumerates and deletes below HKEY_LOCAL_MACHINE by key path. Each call first passes
// begin, which starts the store and applies the failure switches, then readable. Reads go through
// the read cache; the delete goes straight to the registry and tells observers when a device's key
// went.
K4STATUS K4RegGetValue(const char* key, const char* valueName, std::string& text) {
    CatalogPtr cat;
    if (K4STATUS st = begin("K4RegGetValue", key, valueName, cat))
        return st;
    if (!readable(key))
        return K4_STORE_INVALID_PARAMETER;
    // Read into a local, so that the caller's text stays as it was on failure.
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
    // A missing key ends the caller's loop over the indexes like a key without further values.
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
    // Trimmed first, so that "\SOFTWARE\" becomes "SOFTWARE" and is refused below.
    while (!path.empty() && path.front() == '\\')
        path.erase(path.begin());
    while (!path.empty() && path.back() == '\\')
        path.pop_back();
    // Never the whole machine root or a top-level key by accident.
    if (path.find('\\') == std::string::npos)
        return K4_STORE_INVALID_PARAMETER;
    // This delete bypasses regDel, so no noted change tells the cache which values went.
    invalidateReadCache();
    forgetKnownDevices();
    const LONG rc = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    if (rc != ERROR_SUCCESS)
        return rc;
    const std::string prefix = std::string(kLogDevicesKey) + "\\";
    // Only a direct child is a device: "PLC" after the prefix is reported, "PLC\Sub" is not.
    if (path.size() > prefix.size() && equalsNoCase(path.substr(0, prefix.size()), prefix)) {
        const std::string device = path.substr(prefix.size());
        if (device.find('\\') == std::string::npos)
            notify(K4StoreChange::DeleteDevice, device, std::string(), std::string());
    }
    return K4_STORE_OK;
}
