// The named objects (the trace ring, its section, mutex and file state) that a test's processes
// made under the test's prefix: they outlive those processes in the shared-object folder, so the
// test removes them when it leaves.
#pragma once

#include <filesystem>
#include <string>
#include <system_error>

#include "platform/win/NamedObject.h"

namespace k4test {

// Removes every object whose name starts with `prefix`. An empty prefix removes nothing: it would
// match the objects of every other program of this user.
inline void removeSharedObjects(const std::string& prefix) {
    if (prefix.empty())
        return;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(K4SharedObjectFolder(), ec))
        if (entry.path().filename().string().rfind(prefix, 0) == 0)
            std::filesystem::remove(entry.path(), ec);
}

} // namespace k4test
