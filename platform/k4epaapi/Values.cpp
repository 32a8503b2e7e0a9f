// The store's values: a device's parameters and its device entries (Ndi), read, written, deleted
// and enumerated, and the framework-wide values such as LoadDefault.
#include "platform/k4epaapi/Values.h"

#include "platform/k4epaapi/Definitions.h"
#include "platform/k4epaapi/StoreCore.h"
#include "platform/win/Registry.h"

#include <strings.h>

using namespace k4store;

namespace {

// Whether the device has its key. Asked in the write's own transaction (the write lock is held
// from the start), so that another program's removal cannot come between the look and the write.
K4STATUS deviceExists(const std::string& device) {
    const LONG rc = K4RegKeyExists(HKEY_LOCAL_MACHINE, deviceKey(device).c_str());
    return rc == ERROR_FILE_NOT_FOUND ? K4_STORE_DEVICE_GONE : rc;
}

// The device this thread's store transaction found to exist: while the transaction holds the
// write lock nobody else can remove it, so the next write of the same transaction need not look
// again. Forgotten when a key is deleted.
struct KnownDevice {
    unsigned long serial = 0;
    std::string device;
};
thread_local KnownDevice t_known;

// `key` and `name` of the existing `device` set to `value`: a write never makes a device.
LONG setOfDevice(const std::string& device, const std::string& key, const char* name,
                 const std::string& value) {
    const auto write = [&]() -> K4STATUS {
        const unsigned long serial = storeTransactionSerial();
        if (serial != t_known.serial || strcasecmp(t_known.device.c_str(), device.c_str()) != 0) {
            if (const K4STATUS st = deviceExists(device); st != K4_STORE_OK)
                return st;
            t_known = KnownDevice{serial, device};
        }
        return regSet(HKEY_LOCAL_MACHINE, key, name, value);
    };
    // Inside a transaction its lock already keeps the look and the write together.
    return storeTransactionSerial() != 0 ? write() : runStoreTransaction(write);
}

} // namespace

K4STATUS k4store::writeValue(const std::string& device, const std::string& key, const std::string& name,
                             const std::string& value) {
    const LONG rc = setOfDevice(device, key, name.c_str(), value);
    if (rc == ERROR_SUCCESS)
        notify(K4StoreChange::Write, device, name, value);
    return rc;
}

K4STATUS k4store::writeIfChanged(const std::string& device, const std::string& key, const std::string& name,
                                 const std::string& old, bool haveOld, const std::string& value) {
    if (haveOld && old == value)
        return K4_STORE_OK;
    return writeValue(device, key, name, value);
}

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
    const LONG rc = setOfDevice(device, side.key(device), name, value);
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

K4STATUS KVCF_RegGetValue(const char* device, const char* name, std::string& text) {
    return readDeviceText("KVCF_RegGetValue", kValues, device, name, true, text);
}

// ---- framework-wide values ----

K4STATUS KVCF_SpecialGetValue(const char* name, char* buffer, unsigned long* length) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_SpecialGetValue", name, nullptr, cat))
        return st;
    if (!readable(name) || !*name)
        return K4_STORE_INVALID_PARAMETER;
    std::string v;
    if (LONG rc = regGet(HKEY_LOCAL_MACHINE, kKvcfKey, name, v); rc != ERROR_SUCCESS)
        return rc;
    return deliver(v, buffer, length);
}

K4STATUS KVCF_SpecialSetValue(const char* name, const char* value) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_SpecialSetValue", name, nullptr, cat))
        return st;
    if (!readable(name) || !*name || !readable(value))
        return K4_STORE_INVALID_PARAMETER;
    return regSet(HKEY_LOCAL_MACHINE, kKvcfKey, name, value);
}

void k4store::forgetKnownDevices() {
    t_known = KnownDevice{};
}

K4STATUS K4StoreCreateDevice(const char* device) {
    CatalogPtr cat;
    if (K4STATUS st = begin("K4StoreCreateDevice", device, nullptr, cat))
        return st;
    if (!validDeviceName(device))
        return K4_STORE_INVALID_PARAMETER;
    return runStoreTransaction([&]() -> K4STATUS {
        RegKey key;
        return key.create(HKEY_LOCAL_MACHINE, deviceKey(device));
    });
}
