// Registry trees as JSON: the export of a key with its subkeys, and the checked form of an import
// file that is written only once all of it has been read.
#pragma once

#include "host/k4reg/K4regKeys.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <vector>

namespace k4reg {

// Ordered, so that an export reads name, type, data and keys in their registry order.
using json = nlohmann::ordered_json;

// The registry's limits (key name, depth, value name); a key level is two levels of JSON
// ({"subkeys": [{...}]}), and the document and its key list add a few.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr int kMaxJsonDepth = 2 * static_cast<int>(kMaxKeyDepth) + 8;

// The serial port map is made from the machine when read: an export that carried it could not be
// imported (the key refuses writes) and would hold another machine's ports.
bool isComputedKey(const std::string& full);

// The values and subkeys of `h` as JSON (without its path); throws a Failure for what JSON cannot
// carry, naming the place.
json keyJsonOf(HKEY h, const std::string& where);

// A checked value ready to write.
struct ImportValue {
    std::string name;
    DWORD type;
    std::string data;
};
struct ImportKey {
    std::string path; // below the root
    std::vector<ImportValue> values;
};

// The key `j` at `path` below `root` and all its subkeys, checked, appended to `out` in the order
// they are written; throws a Failure naming `place` on the first fault.
void importKey(const json& j, const KeyName& root, const std::string& path, const std::string& place,
               std::vector<ImportKey>& out);

} // namespace k4reg
