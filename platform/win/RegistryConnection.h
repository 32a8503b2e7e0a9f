// The registry's SQLite connection of this process: opening the file, its schema, the prepared
// statements, and the lock that serialises the threads of this process on it.
#pragma once

#include "RegistryChangeCounter.h"
#include "win32.h"

#include <sqlite3.h>

#include <map>
#include <mutex>
#include <string>
#include <sys/types.h>

namespace k4registry {

// A failed SQLite step inside a call; turned into a status at the API boundary.
struct DbError {
    int rc;
};

class Connection {
public:
    ~Connection() { close(); }

    // Opens the file on first use; returns a status when that is not possible.
    LONG ensureOpen();
    void close();
    sqlite3* db() const { return db_; }
    // Opened for reading only, since this user cannot write the file or its folder.
    bool readOnly() const { return readOnly_; }
    // Prepared once per connection; the caller resets it after use.
    sqlite3_stmt* statement(const char* sql);

    // Tells the readers of every process that a write transaction ended (after its commit).
    ChangeCounter::Bump committed() { return counter_.bump(); }
    // After a commit of this connection. The write-ahead log is copied into the file itself
    // (a passive checkpoint, which waits for nobody) at once when the last copy is a second old,
    // else at the first registry call after a quarter of a second without a commit, at the next
    // open, and when the process ends: registry.db holds what was committed, not only the log.
    void afterCommit();
    // The passive checkpoint, when there is something to copy and no transaction is open.
    void checkpoint();

    // The write transaction that several calls of one thread share (K4RegistryTransaction):
    // its nesting depth, and the status of the first failure that spoilt it.
    int sharedDepth = 0;
    LONG sharedFailure = ERROR_SUCCESS;
    // The writing calls made in it so far, failed ones included.
    unsigned long sharedWrites = 0;
    // The key the last set call of the shared transaction wrote to, by the root and the subkey
    // text it was named with: while the transaction holds the write lock only this connection
    // changes keys, so the next value of the same key needs no lookup. Forgotten when a key is
    // deleted and when a shared transaction begins or ends.
    struct SharedKey {
        HKEY root = nullptr;
        std::string sub;
        sqlite3_int64 id = 0;
    } sharedKey;
    void forgetSharedKey() { sharedKey.root = nullptr; }

private:
    static int busyMs();
    static void makeParents(const std::string& path);
    void report(const std::string& path, const char* what);
    static int exec(sqlite3* db, const char* sql, int (*rows)(void*, int, char**, char**) = nullptr,
                    void* out = nullptr);
    static int setUp(sqlite3* db);
    static int setUpWaiting(sqlite3* db);
    static bool writable(const std::string& path);
    // Whether the file's folder lets accounts other than its owner make or remove names.
    static bool sharedFolder(const std::string& path);
    static std::string uriOf(const std::string& path);
    static std::string readOnlyUri(const std::string& path);
    // Opens a file this user cannot write, with or without its -wal and -shm beside it.
    int openReadOnly(const std::string& path, sqlite3*& db);
    // The file read through its log by way of a private copy, held in memory.
    static int snapshot(const std::string& path, sqlite3*& db);
    static int checkTables(sqlite3* db);
    static int tablesExist(sqlite3* db, bool& ready);

    sqlite3* db_ = nullptr;
    bool pending_ = false; // commits not yet copied into the file
    long long lastCommitMs_ = 0;
    long long lastCheckpointMs_ = 0;
    unsigned forks_ = 0; // the fork generation the connection was opened in
    bool readOnly_ = false;
    std::string reported_;
    std::map<const char*, sqlite3_stmt*> stmts_;
    ChangeCounter counter_;
};

// Guards the connection and the key handles; a shared transaction holds it for its whole life,
// so the calls inside it take it again.
std::recursive_mutex& registryMutex();
// The connection of this process. Needs registryMutex().
Connection& connection();

} // namespace k4registry
