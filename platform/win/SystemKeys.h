// The registry keys that the store, the driver, the module and the host all read: one spelling.
#pragma once

// Below HKEY_LOCAL_MACHINE: one subkey per logical device, named after it.
inline constexpr char kLogDevicesKey[] = "SOFTWARE\\Korvant\\Norix\\LogDevices";
