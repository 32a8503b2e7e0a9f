// The driver's configuration from the registry and the environment.
#include "platform/k4onlinx/DriverSettings.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "platform/win/Paths.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemKeys.h"

namespace k4onlinx {

namespace {

constexpr char kNdiKey[] = "\\Ndi";

std::string readValue(const std::string& key, const char* name) {
    HKEY h = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return {};
    DWORD type = 0;
    BYTE data[512] = {};
    // A value of more than 511 bytes fails the query and so reads as empty, not as a cut text.
    DWORD size = sizeof data - 1;
    std::string value;
    if (RegQueryValueExA(h, name, nullptr, &type, data, &size) == ERROR_SUCCESS) {
        // Numbers become decimal text, so callers compare strings only: a DWORD 0 arrives as "0".
        // Types other than these two read as empty.
        if (type == REG_DWORD && size == sizeof(DWORD)) {
            DWORD n = 0;
            std::memcpy(&n, data, sizeof n);
            value = std::to_string(n);
        } else if (type == REG_SZ) {
            // The stored size usually counts the terminator, but need not. Cutting at the first
            // NUL gives "sim" for both 3 and 4 stored bytes.
            value.assign(reinterpret_cast<const char*>(data), size);
            if (const auto nul = value.find('\0'); nul != std::string::npos)
                value.resize(nul);
        }
    }
    RegCloseKey(h);
    return value;
}

std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? std::string(v) : std::string();
}

} // namespace

std::string DeviceValue(const std::string& device, const char* name) {
    return readValue(std::string(kLogDevicesKey) + "\\" + device, name);
}

std::string DeviceEntry(const std::string& device, const char* name) {
    return readValue(std::string(kLogDevicesKey) + "\\" + device + kNdiKey, name);
}

std::string Setting(const char* name) {
    return readValue(kSettingsKey, name);
}

int DetectionPhase(const std::string& device) {
    const std::string softEntry = DeviceValue(device, "soft_entry");
    return softEntry == "4" ? 1 : softEntry == "2" ? 2 : 0;
}

std::string BackendName(const std::string& device) {
    std::string name = DeviceEntry(device, kEntryBackend);
    if (name.empty())
        name = env(kEnvBackend);
    if (name.empty())
        name = Setting("Backend");
    return name.empty() ? std::string(kBackendSimulated) : name;
}

std::string ScenarioForAll() {
    std::string name = env(kEnvScenario);
    if (name.empty())
        name = Setting("Scenario");
    return name.empty() ? std::string() : ResolveScenario(name);
}

std::string ScenarioFor(const std::string& device) {
    const std::string name = DeviceEntry(device, kEntryScenario);
    return name.empty() ? ScenarioForAll() : ResolveScenario(name);
}

std::string ScenarioFolder() {
    // Installed, the scenarios are in the common files folder (<prefix>/share/k4epmpix); a build
    // takes them from the source tree.
    const std::filesystem::path installed = std::filesystem::path(K4CommonFilesFolder()) / "driver-scenarios";
    // With the error code overload a folder that cannot be examined counts as absent instead of
    // throwing.
    std::error_code ec;
    if (std::filesystem::is_directory(installed, ec))
        return installed.string();
#ifdef K4_DRIVER_SCENARIO_SOURCE_DIR
    return K4_DRIVER_SCENARIO_SOURCE_DIR;
#else
    return "driver-scenarios";
#endif
}

std::string ResolveScenario(const std::string& name) {
    if (name.find('/') != std::string::npos)
        return name;
    // "a.json" is kept as it is and "a" gets the suffix. The name must be longer than the suffix
    // itself, which also keeps the subtraction from wrapping.
    const bool hasSuffix = name.size() > 5 && name.compare(name.size() - 5, 5, ".json") == 0;
    return ScenarioFolder() + "/" + name + (hasSuffix ? "" : ".json");
}

} // namespace k4onlinx
