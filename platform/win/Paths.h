// Folders and Windows paths on Linux: the common program files folder and the one mapping of
// Windows paths found in settings and defaults (docs/platform.md describes the rule).
#pragma once

#include "win32.h"

#include <string>

// K4_COMMON_FILES, else the installation's share folder <prefix>/share/k4epmpix, where <prefix> is
// the folder above the one holding the win library (above lib/k4epmpix when installed).
std::string K4CommonFilesFolder();

// "C:\Tmp\x" -> "/tmp/x": separators become "/", a drive letter is dropped, a first folder Tmp,
// Temp (any case) becomes /tmp, and "<drive>:\Program Files\Common Files" the common program files
// folder. Relative paths stay relative; POSIX paths come back unchanged.
std::string K4PosixPath(const std::string& windowsPath);

// CSIDL_PROGRAM_FILES_COMMON only; FALSE for any other folder or a missing buffer. The buffer must
// hold MAX_PATH characters; a longer folder fails.
BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate);
