// The command list of k4pgpc: every logical device with its network type and board.
#pragma once

#include <string>
#include <string_view>
#include <vector>

// list [--json]: one line per device, name, CP_TYPE and DeviceID separated by tabs (a field with a
// control character, or one that begins with a quotation mark, written quoted and escaped as the
// transcript writes texts), or one JSON array of {"name", "CP_TYPE", "DeviceID"}. The devices and
// their values are read in one pass.
int K4PgpcCmdList(const std::vector<std::string>& args);
// Appends a field of a list line: as it is, or quoted and escaped where it could break the line.
void K4PgpcAppendListField(std::string& out, std::string_view text);
