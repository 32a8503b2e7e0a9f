// check on the command line: the rules from their file beside the catalog, the findings one per line
// on standard output, or as one JSON document with --json.
#include "host/k4pgpc/K4pgpcCheckCommand.h"

#include <iostream>

#include "host/k4pgpc/K4pgpcCheck.h"
#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"

int K4PgpcCmdCheck(const std::vector<std::string>& args) {
    std::string device;
    bool json = false;
    for (const std::string& arg : args) {
        if (arg == "--json")
            json = true;
        else if (device.empty() && arg.rfind("--", 0) != 0)
            device = arg;
        else
            return K4PGPC_USAGE;
    }
    if (device.empty())
        return K4PGPC_USAGE;
    K4PgpcCheckRules rules;
    std::string error;
    if (!rules.Load(K4PgpcCheckRules::DefaultPath(), error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    K4PgpcCheckResult result;
    if (!K4PgpcCheck::Run(device, rules, result, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    if (json) {
        std::cout << K4PgpcCheck::Json(result, rules.Path());
    } else if (result.findings.empty() && result.rulesApplied == 0) {
        // An automatic access point keeps no bus values of its own: say so rather than "0 rules".
        std::cout << "\"" << result.device << "\": nothing found (no bus rule applies to network type "
                  << result.networkType << ")\n";
    } else if (result.findings.empty()) {
        std::cout << "\"" << result.device << "\": nothing found (" << result.rulesApplied << " rules for "
                  << result.networkType << ")\n";
    } else {
        for (const K4PgpcFinding& f : result.findings)
            std::cout << f.Line() << "\n";
    }
    return result.findings.empty() ? K4PGPC_OK : K4PGPC_FAILURE;
}
