// A process-wide cache of registry reads that is never stale: before every use it asks the
// registry file's data version, which changes whenever any other connection commits (the
// registry's own connection in this process included), and forgets everything when it moved.
#pragma once

#include "platform/win/win32.h"

#include <string>

namespace k4store {

// Reads `name` of `path` below `root` through the cache; `read` does the real registry read.
LONG cachedRead(HKEY root, const std::string& path, const char* name, std::string& out,
                LONG (*read)(HKEY, const std::string&, const char*, std::string&));

// Forgets every cached read (after a write of this process, as a second safeguard).
void invalidateReadCache();

// Closes the cache's connection (the next read opens the current registry file again).
void resetReadCache();

} // namespace k4store
