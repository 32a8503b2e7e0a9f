// The trace settings in the registry: what a read sets in the facility's state, and the values that
// keep the last value read from one read to the next.
#pragma once

#include <cstdint>
#include <string>

#include "K4otrcRingLayout.h"

#pragma GCC visibility push(hidden)
namespace trc {

constexpr std::uint32_t kDefaultSmSize = 2000000;
constexpr std::uint32_t kDefaultBytesPerFile = 2097152;
// The largest ring: a reader copies it whole, and every tracing process maps it.
constexpr std::uint32_t kMaxSmSize = kRingMaxDataSize;

struct KeptSettings {
    std::uint32_t smSize = kDefaultSmSize;
    std::uint32_t bytesPerFile = kDefaultBytesPerFile;
    std::string path;
    std::string fileName;
    bool pathRead = false;
    bool fileNameRead = false;
};

extern KeptSettings g_kept;

// Reads the settings key when it can be opened; values that are missing keep what the caller set.
void ReadSettings();
// The trace file name without its number, as a POSIX path. Without Path and FileName the files are
// K4FILE1.TRC and K4FILE2.TRC in this user's private folder (K4PrivateFolder); empty when that
// folder is refused, which TraceFileFolderRefused then names.
std::string TraceFileBase();
const std::string& TraceFileFolderRefused();
// Back to the values of a module loaded anew.
void ResetKeptSettings();

} // namespace trc
#pragma GCC visibility pop
