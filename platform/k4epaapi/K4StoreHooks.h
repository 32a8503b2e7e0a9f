// What the parameter store offers beyond its API: observers of every change, a failure switch
// for tests, the start-up status with the catalog's message, and an explicit shut-down.
#pragma once

#include "platform/k4epaapi/K4EPAAPI.h"

#include <functional>
#include <string>

// Status codes of the store (Win32 error numbers, so that callers can print them as such).
constexpr K4STATUS K4_STORE_OK = 0;
constexpr K4STATUS K4_STORE_NOT_FOUND = 2;      // ERROR_FILE_NOT_FOUND: no such value, device or entry
constexpr K4STATUS K4_STORE_INVALID_DATA = 13;  // ERROR_INVALID_DATA: the value does not fit the definition
constexpr K4STATUS K4_STORE_NOT_SUPPORTED = 50; // ERROR_NOT_SUPPORTED: e.g. a port type other than 0
constexpr K4STATUS K4_STORE_INVALID_PARAMETER =
    87;                                      // ERROR_INVALID_PARAMETER: refused name or missing argument
constexpr K4STATUS K4_STORE_MORE_DATA = 234; // ERROR_MORE_DATA: a buffer that cannot hold even the terminator
constexpr K4STATUS K4_STORE_NO_MORE_ITEMS = 259;  // ERROR_NO_MORE_ITEMS: end of an enumeration
constexpr K4STATUS K4_STORE_MOD_NOT_FOUND = 126;  // ERROR_MOD_NOT_FOUND: add-on module missing
constexpr K4STATUS K4_STORE_PROC_NOT_FOUND = 127; // ERROR_PROC_NOT_FOUND: add-on module without K4PropPageAdd
// ERROR_DEV_NOT_EXIST: a write to a device that has no key (removed, or never made); nothing is
// written. Only K4StoreCreateDevice makes a device.
constexpr K4STATUS K4_STORE_DEVICE_GONE = 55;
constexpr K4STATUS K4_STORE_CATALOG_BROKEN =
    1009; // ERROR_BADDB: the catalog did not load, the store did not start

// The template collection of the default devices: what the store gives an empty registry, what
// a device's DefLogDevice entry names its template in, and what the sheet's Default and an add copy.
inline constexpr char K4_STORE_DEFAULT_TEMPLATES[] = "DefaultLogDevices";

// The kinds of change the observers see.
enum class K4StoreChange {
    Write,       // write DEVICE NAME "VALUE"
    Delete,      // delete DEVICE NAME
    WriteNdi,    // writendi DEVICE NAME "VALUE"
    DeleteNdi,   // deletendi DEVICE NAME
    DeleteDevice // deletedevice DEVICE (its key with values and entries)
};

using K4StoreObserver = std::function<void(K4StoreChange change, const std::string& device,
                                           const std::string& name, const std::string& value)>;

// Registers an observer; it is called after every successful change, on the caller's thread.
// Returns an id for K4StoreRemoveObserver.
int K4StoreAddObserver(K4StoreObserver observer);
void K4StoreRemoveObserver(int id);

// Runs `body` as one transaction of the store: every store call it makes on this thread is kept
// together when it returns 0, and none is kept when it returns anything else or a registry
// failure on the way spoilt the transaction (the store is then as it was before). Observers hear
// of the changes only once they are committed. The write lock is taken first, so a lock of
// another process makes the whole body wait (or fail) before anything is written. Nests: an
// inner transaction joins the outer. Returns the body's status, or the registry's when the
// transaction could not begin or commit (170 busy, 5 access denied, ...).
K4STATUS K4StoreTransaction(const std::function<K4STATUS()>& body);

// Calls visit(name, data) for each pair that enumerate(index, name, &nameLength, data, &dataLength)
// gives from index 0 (one of the API's enumerations: a device's values or entries, a template's
// values), in buffers of the API's 260 characters, until it fails; false when visit returned false
// and so stopped it.
template <class Enumerate, class Visit> bool K4StoreForEachPair(Enumerate enumerate, Visit visit) {
    constexpr unsigned long kLength = 260;
    for (unsigned long index = 0;; ++index) {
        char name[kLength] = {};
        char data[kLength] = {};
        unsigned long nameLength = kLength;
        unsigned long dataLength = kLength;
        if (enumerate(index, name, &nameLength, data, &dataLength) != 0)
            return true;
        if (!visit(static_cast<const char*>(name), static_cast<const char*>(data)))
            return false;
    }
}

// Makes the named API call (e.g. "KVCF_LogDeviceEnumSetProfile") fail with `status` whenever its
// device or parameter argument equals `target` (ignoring case); a null, empty or "*" target
// makes every call of that name fail. Status 0 removes the switch. Nothing is read or written
// by a call that a switch stops. At start-up the store also takes switches from the environment:
// K4_STORE_FAIL="operation[:target]=status;..." (e.g. "KVCF_LogDeviceEnumSetProfile:Bus=1013").
void K4StoreSetFailure(const char* operation, const char* target, K4STATUS status);
void K4StoreClearFailures();

// Starts the store if it has not started: loads the catalog (K4_CATALOG or the default folder)
// and gives an empty registry its default devices. Returns 0 or the status every call returns.
K4STATUS K4StoreStart();
// The message of a failed start (names the catalog file, the place and the fault), else empty.
std::string K4StoreStartMessage();
// The catalog folder or file the store loads when K4_CATALOG is not set.
std::string K4StoreDefaultCatalogPath();

// Makes the logical device (its key), or leaves it as it is when it exists; 0 either way. The
// only way to make one: a value or entry written to a device without a key is refused with
// K4_STORE_DEVICE_GONE, so that a device another program removed does not come back. For the
// creations from a template, an import and an add; nothing else calls it.
K4STATUS K4StoreCreateDevice(const char* device);

// Unloads the add-on modules and forgets the catalog; the next call starts the store again
// (reading K4_CATALOG anew). Observers and failure switches stay.
void K4StoreShutdown();
