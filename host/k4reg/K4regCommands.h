// The commands of k4reg, one function each: the arguments after the command's name in, the exit
// code out; a fault is thrown as a Failure.
#pragma once

#include <string>
#include <vector>

namespace k4reg {

constexpr int kExitOk = 0;
constexpr int kExitError = 1;

int cmdList(const std::vector<std::string>& args);
int cmdGet(const std::vector<std::string>& args);
int cmdSet(const std::vector<std::string>& args);
int cmdDelete(const std::vector<std::string>& args);
int cmdExport(const std::vector<std::string>& args);
int cmdImport(const std::vector<std::string>& args);
int cmdBackup(const std::vector<std::string>& args);

} // namespace k4reg
