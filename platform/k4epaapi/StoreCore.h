// Inside the parameter store: its start-up state, the catalog it runs on, the registry access
// in RAII form, the failure switches and the observers. Shared by the API's source files.
#pragma once

#include "platform/k4epaapi/Catalog.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/SystemKeys.h"
#include "platform/win/win32.h"

#include <functional>
#include <memory>
#include <string>

namespace k4store {

inline constexpr const char* kSerialCommKey = "Hardware\\DeviceMap\\SerialComm";
inline constexpr const char* kDefLogDeviceEntry = "DefLogDevice";
inline constexpr const char* kNdiSubkey = "Ndi";
inline constexpr const char* kAddPageEntry = "K4PropPageAdd";

// An open registry key, closed when it goes out of scope.
class RegKey {
public:
    RegKey() = default;
    RegKey(const RegKey&) = delete;
    RegKey& operator=(const RegKey&) = delete;
    ~RegKey();
    LONG open(HKEY root, const std::string& path, REGSAM access);
    LONG create(HKEY root, const std::string& path);
    HKEY get() const { return m_key; }

private:
    HKEY m_key = nullptr;
};

LONG regGet(HKEY root, const std::string& path, const char* name, std::string& out);
LONG regSet(HKEY root, const std::string& path, const char* name, const std::string& value);
LONG regDel(HKEY root, const std::string& path, const char* name);
LONG regEnum(HKEY root, const std::string& path, unsigned long index, std::string& name, std::string& data);

// Starts the store if needed and checks the failure switches of `operation` for the targets.
// 0: go on, with `catalog` set; otherwise the status the call returns.
K4STATUS begin(const char* operation, const char* target1, const char* target2,
               std::shared_ptr<const Catalog>& catalog);

// The body as one store transaction of the started store (see K4StoreTransaction).
K4STATUS runStoreTransaction(const std::function<K4STATUS()>& body);
// The serial of this thread's open store transaction (never 0), 0 outside one.
unsigned long storeTransactionSerial();

void notify(K4StoreChange change, const std::string& device, const std::string& name,
            const std::string& value);

// A device name is one key name: not empty, no backslash, no control character, at most 255.
bool validDeviceName(const char* device);
std::string deviceKey(const std::string& device);
std::string ndiKey(const std::string& device);

// Copies `text` into a caller's buffer, cut to fit, always terminated; *length becomes the bytes
// delivered including the terminator. A buffer that cannot hold the terminator: K4_STORE_MORE_DATA.
K4STATUS deliver(const std::string& text, char* buffer, unsigned long* length);

// The catalog's language code ("de", "en", ...) for the user's language letter.
std::string languageCode();

// Keeps an add-on module loaded until the store shuts down.
void keepModule(HMODULE module);

} // namespace k4store
