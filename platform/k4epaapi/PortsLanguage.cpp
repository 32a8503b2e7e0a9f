// The serial ports a device can use and the user's language letter.
#include "platform/k4epaapi/K4EPAAPI.h"

#include "platform/k4epaapi/Definitions.h"
#include "platform/k4epaapi/StoreCore.h"
#include "platform/win/Locale.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>

using namespace k4store;

namespace {

std::string portDescription(const std::string& tty) {
    if (tty.rfind("ttyUSB", 0) == 0)
        return "USB serial adapter";
    if (tty.rfind("ttyACM", 0) == 0)
        return "USB modem";
    return "serial port";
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
