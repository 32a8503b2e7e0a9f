// The logical devices of the store as k4pgpc lists them, the store's changes in a transcript, and
// the module k4pgpc loads.
#include "host/k4pgpc/K4pgpcDevices.h"

#include <strings.h>

#include <iostream>

#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/k4epaapi/K4ConnectionMark.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Library.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemKeys.h"
#include "trace/K4otrc.h"

namespace {
// Room for the longest registry key name, 255 characters, and its terminator.
constexpr DWORD kNameSize = 260;
} // namespace

bool K4PgpcStoreReady() {
    const K4STATUS status = K4StoreStart();
    if (status == 0)
        return true;
    std::cerr << "k4pgpc: the parameter store did not start (status " << status << ")";
    const std::string message = K4StoreStartMessage();
    if (!message.empty())
        std::cerr << ": " << message;
    std::cerr << "\n";
    return false;
}

bool K4PgpcHasOpenConnection(const std::string& device) {
    const K4ReadOnlyState state = K4StoreReadOnlyState(device.c_str());
    if (state.mark == K4ConnectionMark::Stale && K4StoreClearStaleConnection(device.c_str()) == K4_STORE_OK) {
        K4TRACE(TRC_ANOMALY, "HasOpenConnection: ",
                "Gerät '%s': veraltete Markierung OpenConnection von Prozess %ld entfernt", device.c_str(),
                state.holder.pid);
        return K4StoreReadOnlyState(device.c_str()).mark != K4ConnectionMark::None;
    }
    return state.mark != K4ConnectionMark::None;
}

std::vector<std::string> K4PgpcDeviceNames() {
    std::vector<std::string> names;
    // The status is dropped: after a failure the list holds whatever was read before it, possibly
    // nothing.
    K4PgpcReadDeviceNames(names);
    return names;
}

bool K4PgpcDeviceExists(const std::string& device) {
    return !K4PgpcStoredDeviceName(device).empty();
}

std::string K4PgpcStoredDeviceName(const std::string& device) {
    // One key name: a backslash would reach below another device's key.
    if (device.empty() || device.find('\\') != std::string::npos)
        return std::string();
    HKEY hKey = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kLogDevicesKey) + "\\" + device).c_str(), 0, KEY_READ,
                      &hKey) != ERROR_SUCCESS)
        return std::string();
    std::string path;
    const LONG st = K4RegQueryKeyPath(hKey, path);
    RegCloseKey(hKey);
    const std::size_t slash = path.find_last_of('\\');
    return st == ERROR_SUCCESS && slash != std::string::npos ? path.substr(slash + 1) : std::string();
}

void K4PgpcSayNoPages(const std::string& device) {
    std::cerr << "k4pgpc: the access point \"" << device << "\" has no property pages: its network type \""
              << K4PgpcValueOf(device, K4PGPC_CP_TYPE) << "\" and interface \""
              << K4PgpcValueOf(device, K4PGPC_DEVICE_ID) << "\" are not set up here\n";
}

LONG K4PgpcReadDeviceNames(std::vector<std::string>& names) {
    names.clear();
    HKEY hKey = nullptr;
    const LONG open = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLogDevicesKey, 0, KEY_READ, &hKey);
    // The key is absent as long as there is no device, so this is an empty list and no error.
    if (open == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (open != ERROR_SUCCESS)
        return open;
    LONG status = ERROR_SUCCESS;
    for (DWORD index = 0;; ++index) {
        char name[kNameSize] = {};
        // Set again for each key, because the call replaces it with the length of the name it
        // returned.
        DWORD length = kNameSize;
        const LONG st = RegEnumKeyExA(hKey, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (st == ERROR_MORE_DATA) {
            // A key too long to be a device name (none can be made now; an old registry may hold
            // one) hides nothing after it.
            const std::string line = "k4pgpc: a key of " + std::string(kLogDevicesKey) +
                                     " with a name longer than a device name is skipped\n";
            OutputDebugStringA(line.c_str());
            continue;
        }
        if (st == ERROR_NO_MORE_ITEMS)
            break;
        if (st != ERROR_SUCCESS) {
            // Keeps the names read so far and leaves by way of RegCloseKey, so the handle is
            // released on this path too.
            status = st;
            break;
        }
        names.emplace_back(name);
    }
    RegCloseKey(hKey);
    return status;
}

std::string K4PgpcValueOf(const std::string& device, const char* name) {
    std::string value;
    if (LogDeviceGetValue(device.c_str(), name, value) != 0)
        return std::string();
    return value;
}

int K4PgpcObserveStore(afx::scenario::ScenarioRunner& runner) {
    // The callback keeps a reference to the runner, so the runner must outlive the registration.
    return K4StoreAddObserver([&runner](K4StoreChange change, const std::string& dev, const std::string& name,
                                        const std::string& value) {
        switch (change) {
        case K4StoreChange::Write:
            runner.Write(dev, name, value);
            break;
        case K4StoreChange::Delete:
            runner.Delete(dev, name);
            break;
        case K4StoreChange::WriteNdi:
            runner.WriteNdi(dev, name, value);
            break;
        case K4StoreChange::DeleteNdi:
            runner.DeleteNdi(dev, name);
            break;
        case K4StoreChange::DeleteDevice:
            runner.Event("deletedevice " + dev);
            break;
        }
    });
}

HMODULE K4PgpcLoadModule() {
    // The bare name goes first and leaves the search to the loader; the fixed folders are tried
    // only when that fails.
    if (HMODULE h = LoadLibraryA(K4PGPC_MODULE_NAME))
        return h;
    char exe[4096] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string dir = exe;
    // Keeps the folder with its slash: "/opt/bin/k4pgpc" becomes "/opt/bin/", and the first try is
    // "/opt/bin/../lib/K4EPMPIX.DLL". Without a slash npos + 1 wraps to 0, which empties the text
    // and makes the paths relative to the current folder.
    dir.erase(dir.find_last_of('/') + 1);
    for (const char* relative : {"../lib/", "../lib/k4epmpix/"})
        if (HMODULE h = LoadLibraryA((dir + relative + K4PGPC_MODULE_NAME).c_str()))
            return h;
    return nullptr;
}
