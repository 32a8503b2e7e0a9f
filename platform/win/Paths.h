// Folders and Windows paths on Linux: the common program files folder and the one mapping of
// Windows paths found in settings and defaults (docs/platform.md describes the rule).
#pragma once

#include "win32.h"

#include <string>

// K4_COMMON_FILES when it is an absolute path (a relative one would load the trace engine from
// whatever folder the program runs in), else the installation's share folder <prefix>/share/k4epmpix, where
// <prefix> is the folder above the one holding the win library (above lib/k4epmpix when installed).
std::string K4CommonFilesFolder();

// "C:\Tmp\x" -> "/tmp/x": separators become "/", a drive letter is dropped, a first folder Tmp,
// Temp (any case) becomes /tmp, and "<drive>:\Program Files\Common Files" the common program files
// folder. Relative paths stay relative; POSIX paths come back unchanged.
std::string K4PosixPath(const std::string& windowsPath);

// A folder in which no other account can make names, for the objects and files that must not be
// taken first at a name anyone can predict: `$XDG_RUNTIME_DIR/k4trace` when that folder is this
// user's with no access for others, else `<sharedParent>/k4trace.u<uid>`; with `gid` (not -1) for
// the members of that group `<sharedParent>/k4trace.g<gid>`. A missing folder is made (0700, for a
// group 0770); an existing one is used only when it is a directory, not a link, of this user (of
// that group) with exactly that mode, so one that another account made first is refused.
// `folder` names the folder either way; FALSE with errno (EACCES for a refused one) when it cannot
// be used.
BOOL K4PrivateFolder(const char* sharedParent, long gid, std::string& folder);

// CSIDL_PROGRAM_FILES_COMMON only; FALSE for any other folder or a missing buffer. The buffer must
// hold MAX_PATH characters; a longer folder fails.
BOOL SHGetSpecialFolderPathA(HWND hwndOwner, LPSTR lpszPath, int csidl, BOOL fCreate);
