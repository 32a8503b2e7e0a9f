// The computed key HKEY_LOCAL_MACHINE\\Hardware\\DeviceMap\\SerialComm: the serial ports present
// now, kernel device name to COM port name.
#pragma once

#include "win32.h"

#include <string>
#include <utility>
#include <vector>

namespace k4registry {

// The ports present now with their COM numbers ("\\Device\\ttyS0", "COM1"). Numbers already kept
// (fixed by the user or given earlier) stay; new ports take the lowest free numbers, which are
// remembered when `remember` is set and the registry can be written (an enumeration remembers
// at its first index only, so a lasting lock costs one wait, not one per port). Takes
// registryMutex() itself, per transaction.
LONG readSerialComm(std::vector<std::pair<std::string, std::string>>& out, bool remember);

} // namespace k4registry
