// The commands of k4pgpc that change one access point in place: set a value, remove the device.
#pragma once

#include <string>
#include <vector>

// set DEVICE NAME VALUE [--force]: writes the value after the store's own check for the device's
// network type and board (LogDeviceCheckValue, as import checks); a refused value is named with
// the rule and what is allowed, nothing is written, exit code 1. --force writes it unchecked.
int K4PgpcCmdSet(const std::vector<std::string>& args);

// remove DEVICE [--force]: removes the device with its values and entries; refused (exit code 1)
// while it has an open connection unless --force. A mark left by a killed run holds nothing and
// is cleared on the way.
int K4PgpcCmdRemove(const std::vector<std::string>& args);
