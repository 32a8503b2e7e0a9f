// The key and value tables of the registry file: case-insensitive backslash paths per root, the
// computed keys of the serial port map, and the lookups and changes the calls share.
#pragma once

#include "win32.h"

#include <sqlite3.h>

#include <optional>
#include <string>
#include <vector>

namespace k4registry {

inline constexpr const char* kSerialCommPath = "hardware\\devicemap\\serialcomm";

std::string lowerAscii(std::string s);
bool equalNoCase(const std::string& a, const std::string& b);
std::vector<std::string> splitPath(const char* sub);
std::string joinPath(const std::string& base, const std::string& part);

struct KeyRef {
    int root = 0;
    std::string path;
    std::string lpath;
};

// The functions below need registryMutex() and run inside a call's transaction.
std::optional<sqlite3_int64> findKey(int root, const std::string& lpath, std::string* path = nullptr);
// Creates every missing key along the path; each part keeps the spelling it was first written in.
sqlite3_int64 createKey(int root, const std::string& path, bool& created, std::string& stored);
bool isSerialComm(const KeyRef& k);
// The parents of the computed key exist even in an empty registry.
bool isHardwareParent(const KeyRef& k);
// The computed key and its parents stand in the tree whether they are stored or not: the subkey
// of a key that enumeration lists besides the stored ones.
const char* computedChildOf(const KeyRef& k);
bool hasSubkeys(int root, const std::string& lpath);
// Deletes the values and subkeys below a key and, unless asked to keep it, the key itself.
void deleteTree(int root, const std::string& lpath, bool keepKey);

inline bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

} // namespace k4registry
