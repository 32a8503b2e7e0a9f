// The commands export and import of k4pgpc (one access point to a JSON file and back), rename and
// duplicate.
#pragma once

#include <string>
#include <vector>

// export DEVICE [FILE|-]: the file, or standard output. Returns an exit code of K4pgpcCli.h.
int K4PgpcCmdExport(const std::vector<std::string>& args);
// import FILE|- [--as NAME] [--replace]: prints what was imported, or every refused value.
int K4PgpcCmdImport(const std::vector<std::string>& args);
// rename DEVICE NEWNAME: the access point under the new name, with everything it holds.
int K4PgpcCmdRename(const std::vector<std::string>& args);
// duplicate DEVICE [NEWNAME]: a copy; without NEWNAME under the name the window proposes.
int K4PgpcCmdDuplicate(const std::vector<std::string>& args);
