// The commands listen and detect of k4pgpc: the bus listener on an access point's serial port
// (or a port named directly), which only ever receives.
#pragma once

#include <string>
#include <vector>

// Exit codes beside K4PGPC_OK, K4PGPC_FAILURE (device or port unusable) and the usage error.
constexpr int K4PGPC_NO_TRAFFIC = 3; // nothing was received at any rate
constexpr int K4PGPC_NO_RATE = 4;    // characters came, but at no rate did they make frames

// listen DEVICE|PORT [--rate auto|KBPS] [--seconds N] [--json]
int K4PgpcCmdListen(const std::vector<std::string>& args);
// detect DEVICE [--apply] [--seconds N] [--json]
int K4PgpcCmdDetect(const std::vector<std::string>& args);
