// What the command line and the window of k4pgpc share: the logical devices by name, one value of
// a device, the store's changes written into a scenario transcript, and loading the module.
#pragma once

#include <string>
#include <vector>

#include "platform/win/win32.h"

namespace afx::scenario {
class ScenarioRunner;
}

// Starts the parameter store; when it does not start, says why on standard error and is false.
bool K4PgpcStoreReady();
// The names of the logical devices, in the registry's order.
std::vector<std::string> K4PgpcDeviceNames();
// A logical device of that name is there (the registry's names are not case-sensitive).
bool K4PgpcDeviceExists(const std::string& device);
// The name of that logical device as the registry keeps it, empty when there is none; one look
// at its key, however many devices there are.
std::string K4PgpcStoredDeviceName(const std::string& device);
// The same, with the status of reading them: 0, or why the registry could not be read (a registry
// without any logical devices gives 0 and no names).
LONG K4PgpcReadDeviceNames(std::vector<std::string>& names);
// Whether the device has an open connection that a running program holds (or that another
// program set without naming its holder). A mark whose recorded holder no longer runs (a run that
// was killed) is cleared first, with a trace line and an event: it holds nothing.
bool K4PgpcHasOpenConnection(const std::string& device);
// The two values that say what a logical device is: its network type and its board.
constexpr char K4PGPC_CP_TYPE[] = "CP_TYPE";
constexpr char K4PGPC_DEVICE_ID[] = "DeviceID";
// One value of a device, empty when it cannot be read.
std::string K4PgpcValueOf(const std::string& device, const char* name);
// What the module's entry answers when the device has no page to show.
constexpr int K4PGPC_NO_SHEET = -1;
// The line that says so on standard error.
void K4PgpcSayNoPages(const std::string& device);
// Registers an observer that prints every write and delete of the store into the runner's
// transcript; returns its id for K4StoreRemoveObserver.
int K4PgpcObserveStore(afx::scenario::ScenarioRunner& runner);

// The module k4pgpc opens sheets with, by its Windows name.
constexpr char K4PGPC_MODULE_NAME[] = "K4EPMPIX.DLL";
// The module by its Windows name, beside this program, in the build's or the installation's
// library folder, then on the library path; nullptr when it cannot be loaded.
HMODULE K4PgpcLoadModule();
