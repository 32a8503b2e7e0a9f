// The command list of k4pgpc: the logical devices and the two values that tell what they are,
// read from the registry in one pass, as lines or as JSON.
#include "host/k4pgpc/K4pgpcListCommand.h"

#include <iostream>

#include <nlohmann/json.hpp>

#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemKeys.h"

void K4PgpcAppendListField(std::string& out, std::string_view text) {
    bool plain = text.empty() || text[0] != '"';
    for (const unsigned char c : text)
        plain = plain && c >= 0x20 && c != 0x7f;
    if (plain)
        out += text;
    else
        out += afx::scenario::ScenarioRunner::Quote(std::string(text));
}

int K4PgpcCmdList(const std::vector<std::string>& args) {
    const bool json = args.size() == 1 && args[0] == "--json";
    if (!args.empty() && !json)
        return K4PGPC_USAGE;
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    nlohmann::ordered_json devices = nlohmann::ordered_json::array();
    // The whole list is one text, written at once.
    std::string lines;
    const LONG status = K4RegEnumSubKeysWithValues(
        HKEY_LOCAL_MACHINE, kLogDevicesKey, {K4PGPC_CP_TYPE, K4PGPC_DEVICE_ID},
        [&](std::string_view name, std::span<const std::string_view> values) {
            if (json) {
                devices.push_back(
                    {{"name", name}, {K4PGPC_CP_TYPE, values[0]}, {K4PGPC_DEVICE_ID, values[1]}});
                return;
            }
            K4PgpcAppendListField(lines, name);
            lines += '\t';
            K4PgpcAppendListField(lines, values[0]);
            lines += '\t';
            K4PgpcAppendListField(lines, values[1]);
            lines += '\n';
        });
    // No devices key yet is an empty list, as a registry without devices is.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND) {
        std::cerr << "k4pgpc: the logical devices cannot be read from the registry (status " << status
                  << ")\n";
        return K4PGPC_FAILURE;
    }
    if (json)
        std::cout << devices.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace) << "\n";
    else
        std::cout.write(lines.data(), static_cast<std::streamsize>(lines.size()));
    return K4PGPC_OK;
}
