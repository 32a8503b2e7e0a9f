// Writing a device's value and telling the observers: shared by the calls that write values.
#pragma once

#include "platform/k4epaapi/K4EPAAPI.h"

#include <string>

namespace k4store {

// `key`: the device's key, deviceKey(device).
K4STATUS writeValue(const std::string& device, const std::string& key, const std::string& name,
                    const std::string& value);

// Forgets which device the open transaction found to exist (after a key was deleted).
void forgetKnownDevices();

// Writes only what differs, so that deriving twice leaves no trace in the observers.
K4STATUS writeIfChanged(const std::string& device, const std::string& key, const std::string& name,
                        const std::string& old, bool haveOld, const std::string& value);

} // namespace k4store
