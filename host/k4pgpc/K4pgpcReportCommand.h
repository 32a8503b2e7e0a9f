// report on the command line: one access point as HTML on standard output or in a file, or as PDF.
#pragma once

#include <string>
#include <vector>

int K4PgpcCmdReport(const std::vector<std::string>& args);
