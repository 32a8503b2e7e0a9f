// A process-wide cache of registry reads. Before every use it loads the registry's shared change
// counter, which every write of the registry library bumps after its commit in any process, and
// forgets everything when it moved; commits of other programs show in SQLite's data version,
// which it asks at least every 50 ms (and before every use when it has no counter to trust).
#pragma once

#include "platform/win/RegistryChangeCounter.h"
#include "platform/win/win32.h"

#include <string>
#include <vector>

namespace k4store {

// Reads `name` of `path` below `root` through the cache; `read` does the real registry read.
LONG cachedRead(HKEY root, const std::string& path, const char* name, std::string& out,
                LONG (*read)(HKEY, const std::string&, const char*, std::string&));

// Enumerates value `index` of `path` below `root` through the cache; `enumerate` does the real one.
LONG cachedEnum(HKEY root, const std::string& path, unsigned long index, std::string& name, std::string& data,
                LONG (*enumerate)(HKEY, const std::string&, unsigned long, std::string&, std::string&));

// Forgets every cached read (after a write of this process, as a second safeguard).
void invalidateReadCache();

// A change that a store transaction made to one value.
struct ValueChange {
    HKEY root;
    std::string path;
    std::string name;
    bool deleted;
    std::string value; // as a read gives it back
};

// Reads `name` of `path` below `root` inside this thread's store transaction number `serial`,
// whose changes so far are `pending` (every registry write the transaction made is among them):
// a value it changed comes from there, others from the cache when the cache holds the state the
// transaction began with, else from `read` (and are kept: the transaction did not change them).
LONG cachedReadInTransaction(HKEY root, const std::string& path, const char* name, std::string& out,
                             LONG (*read)(HKEY, const std::string&, const char*, std::string&),
                             const std::vector<ValueChange>& pending, unsigned long serial);

// After a commit of this thread's transaction that made exactly `changes`: keeps what is cached,
// with those changes, when `bump` (the commit's bump of the shared change counter) is the only
// change the cache has not seen; otherwise forgets everything.
void keepChangesOfCommit(const k4registry::ChangeCounter::Bump& bump,
                         const std::vector<ValueChange>& changes);

// Closes the cache's connection (the next read opens the current registry file again).
void resetReadCache();

} // namespace k4store
