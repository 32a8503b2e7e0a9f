// Where the registry lives and how a test points a process at another file.
#pragma once

#include <string>

// The registry file the next connection opens: K4_REGISTRY, else $XDG_DATA_HOME/korvant/registry.db
// (XDG_DATA_HOME defaults to ~/.local/share).
std::string K4RegistryFilePath();

// Closes this process's registry connection; the next registry call opens the file that
// K4RegistryFilePath names then. For tests that switch K4_REGISTRY between cases.
void K4RegistryReset();

// How often this process's registry connection was closed (K4RegistryReset, among others): a
// reader that keeps values of the file compares it, so that it never mixes two files.
unsigned long K4RegistryResetCount();
