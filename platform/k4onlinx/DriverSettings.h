// What the driver reads of its configuration: the logical device's parameters and device entries
// in the registry (as a real driver does), its own settings key, and the environment for tests.
#pragma once

#include <string>

namespace k4onlinx {

// HKLM\SOFTWARE\Korvant\Norix\K4ONLINX: Backend, Scenario, AsyncEntry.
constexpr char kSettingsKey[] = "SOFTWARE\\Korvant\\Norix\\K4ONLINX";
// Device entries that choose for one logical device.
constexpr char kEntryBackend[] = "DriverBackend";
constexpr char kEntryScenario[] = "DriverScenario";
// The environment: a scenario for every device, and the request log file.
constexpr char kEnvScenario[] = "K4_DRIVER_SCENARIO";
constexpr char kEnvLog[] = "K4ONLINX_LOG";
constexpr char kEnvBackend[] = "K4_DRIVER_BACKEND";
constexpr char kBackendSimulated[] = "sim";
constexpr char kBackendListener[] = "listen"; // the bus listener on the device's serial port

// A parameter of the device (registry value of its key); empty when it is not there.
std::string DeviceValue(const std::string& device, const char* name);
// A device entry (value of the device's Ndi subkey); empty when it is not there.
std::string DeviceEntry(const std::string& device, const char* name);
// A value of the driver's settings key; empty when it is not there.
std::string Setting(const char* name);

// The detection phase the device is opened for, from its soft_entry as a real driver reads it:
// "4" phase 1 (the rate), "2" phase 2 (the bus parameters), 0 for none.
int DetectionPhase(const std::string& device);

// The backend the device uses: its entry, else the environment's for all devices, else the
// setting, else the simulated driver.
std::string BackendName(const std::string& device);
// The scenario for the device, as a file path: its entry, else the one for all devices; empty
// when none is configured.
std::string ScenarioFor(const std::string& device);
// The scenario chosen for all devices (environment, else setting), as a file path, or empty.
std::string ScenarioForAll();
// A scenario name without a folder is a file of the shipped scenario folder ("profibus-found" or
// "profibus-found.json"); a path is taken as it is.
std::string ResolveScenario(const std::string& name);
// The folder of the shipped scenarios.
std::string ScenarioFolder();

} // namespace k4onlinx
