// The command line of k4pgpc: list, show and edit logical devices, and run a property sheet
// headless from a script. Kept apart from main() so that a GUI entry can sit beside it.
#pragma once

// Exit codes of the commands.
constexpr int K4PGPC_OK = 0;
constexpr int K4PGPC_FAILURE = 1;      // the device, template or module could not be used
constexpr int K4PGPC_SCRIPT_ERROR = 2; // a malformed or failed script, or a wrong command line
// What a command returns for a wrong command line: its usage is printed, the exit code is
// K4PGPC_SCRIPT_ERROR.
constexpr int K4PGPC_USAGE = -2;

int K4PgpcCliMain(int argc, char** argv);
