// The command check of k4pgpc: the bus rules applied to one access point.
#pragma once

#include <string>
#include <vector>

// check DEVICE [--json]: one line per finding (or the JSON document); exit code 0 when nothing is
// found, 1 for findings or when the access point or the rules cannot be used.
int K4PgpcCmdCheck(const std::vector<std::string>& args);
