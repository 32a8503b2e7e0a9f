// Value data as k4reg shows and reads it: hex digit pairs, DWORDs, type names, and names made
// printable for messages.
#pragma once

#include "host/k4reg/K4regKeys.h"

#include <optional>
#include <string>

namespace k4reg {

std::string hex(const std::string& bytes);
// The bytes of hex digit pairs; nullopt for anything else.
std::optional<std::string> unhex(const std::string& text);
// The first four bytes of `data` as a DWORD.
DWORD dwordOf(const std::string& data);
std::string typeName(DWORD type);
// Text as it is, a DWORD in decimal, anything else in hex.
std::string display(const Value& v);
// 0 to 4294967295, decimal or with 0x in hex.
std::optional<DWORD> parseDword(const std::string& text);
// A name for a message: bytes that are not printable ASCII as \xNN.
std::string shown(const std::string& s);

} // namespace k4reg
