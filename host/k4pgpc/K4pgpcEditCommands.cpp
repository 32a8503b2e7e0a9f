// set and remove of k4pgpc (see K4pgpcEditCommands.h).
#include "host/k4pgpc/K4pgpcEditCommands.h"

#include <iostream>

#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcTransfer.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/SystemKeys.h"
#include "trace/K4otrc.h"

namespace {

constexpr char kForce[] = "--force";

std::string Quote(const std::string& text) {
    return afx::scenario::ScenarioRunner::Quote(text);
}

// The arguments without --force; `force` tells whether it was among them.
std::vector<std::string> WithoutForce(const std::vector<std::string>& args, bool& force) {
    std::vector<std::string> rest;
    force = false;
    for (const std::string& arg : args) {
        if (arg == kForce)
            force = true;
        else
            rest.push_back(arg);
    }
    return rest;
}

// The device as the registry spells it; empty, with the message, when there is none.
std::string ExistingDevice(const std::string& device) {
    std::string existing = K4PgpcTransfer::ExistingName(device);
    if (existing.empty())
        std::cerr << "k4pgpc: no logical device " << Quote(device) << "\n";
    return existing;
}

// The command line of set and remove: `count` arguments beside --force, the first an existing
// device (`device` gets its registry spelling). K4PGPC_OK to go on, else the command's exit code.
int TakeArguments(const std::vector<std::string>& all, std::size_t count, std::vector<std::string>& args,
                  bool& force, std::string& device) {
    args = WithoutForce(all, force);
    if (args.size() != count)
        return K4PGPC_USAGE;
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    device = ExistingDevice(args[0]);
    return device.empty() ? K4PGPC_FAILURE : K4PGPC_OK;
}

} // namespace

int K4PgpcCmdSet(const std::vector<std::string>& all) {
    std::vector<std::string> args;
    bool force = false;
    std::string device;
    if (const int rc = TakeArguments(all, 3, args, force, device); rc != K4PGPC_OK)
        return rc;
    const std::string& name = args[1];
    const std::string& value = args[2];
    K4TRACE(TRC_START, "Set: ", ">> start: Gerät '%s' %s '%s'%s", device.c_str(), name.c_str(), value.c_str(),
            force ? " ungeprüft" : "");
    if (!force) {
        if (const K4STATUS st = LogDeviceCheckValue(device.c_str(), name.c_str(), value.c_str());
            st != K4_STORE_OK) {
            K4TRACE(TRC_RETURN, "Set: ", "<< return: abgelehnt, Status %d", st);
            std::cerr << "k4pgpc: " << name << " " << Quote(value)
                      << " not written: " << K4PgpcTransfer::RefusalReason(device, name, value, st)
                      << " (--force writes it unchecked)\n";
            return K4PGPC_FAILURE;
        }
    }
    const K4STATUS status = LogDeviceSetValue(device.c_str(), name.c_str(), value.c_str());
    K4TRACE(TRC_RETURN, "Set: ", "<< return: Status %d", status);
    if (status != K4_STORE_OK) {
        std::cerr << "k4pgpc: " << name << " not written (status " << status << ")\n";
        return K4PGPC_FAILURE;
    }
    return K4PGPC_OK;
}

int K4PgpcCmdRemove(const std::vector<std::string>& all) {
    std::vector<std::string> args;
    bool force = false;
    std::string device;
    if (const int rc = TakeArguments(all, 1, args, force, device); rc != K4PGPC_OK)
        return rc;
    K4TRACE(TRC_START, "Remove: ", ">> start: Gerät '%s'%s", device.c_str(), force ? " erzwungen" : "");
    if (!force && K4PgpcHasOpenConnection(device)) {
        K4TRACE(TRC_RETURN, "Remove: ", "<< return: Verbindung offen, abgelehnt");
        std::cerr << "k4pgpc: " << Quote(device)
                  << " not removed: it has an open connection (OpenConnection true); close the connection "
                     "first (--force removes it anyway)\n";
        return K4PGPC_FAILURE;
    }
    const std::string key = std::string(kLogDevicesKey) + "\\" + device;
    const K4STATUS status = K4RegDelKey(key.c_str());
    K4TRACE(TRC_RETURN, "Remove: ", "<< return: Status %d", status);
    if (status != K4_STORE_OK) {
        std::cerr << "k4pgpc: " << Quote(device) << " not removed (status " << status << ")\n";
        return K4PGPC_FAILURE;
    }
    return K4PGPC_OK;
}
