// The computed key HKEY_LOCAL_MACHINE\\Hardware\\DeviceMap\\SerialComm: the serial ports present
// now, kernel device name to COM port name.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace k4registry {

// The ports present now with their COM numbers ("\\Device\\ttyS0", "COM1"). Numbers already kept
// (fixed by the user or given earlier) stay; new ports take the lowest free numbers, which are
// remembered. Needs registryMutex() and a write transaction.
std::vector<std::pair<std::string, std::string>> serialCommEntries();

} // namespace k4registry
