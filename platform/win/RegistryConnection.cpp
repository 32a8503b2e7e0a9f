// The registry's SQLite connection (see RegistryConnection.h).
#include "RegistryConnection.h"
#include "DebugOutput.h"
#include "RegistryFile.h"

#include <atomic>
#include <cctype>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

namespace k4registry {

namespace {

constexpr int kDefaultBusyMs = 5000;
// The log goes into the file at least this often while commits go on, and this long after the last.
constexpr long long kCheckpointEveryMs = 1000;
constexpr long long kQuietMs = 250;

long long nowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// The folder that `path` is in, "." for a bare name.
std::string folderOf(const std::string& path) {
    const std::string dir = path.substr(0, path.find_last_of('/') + 1);
    return dir.empty() ? "." : dir;
}

// Whether this user may make files beside `path` (SQLite's log and index go there).
bool folderTakesFiles(const std::string& path) {
    return ::access(folderOf(path).c_str(), W_OK) == 0;
}

std::atomic<unsigned long> g_resets{0};

// Moves in every child of fork(): a connection learns that it crossed one without the system
// call that getpid() is.
std::atomic<unsigned> g_forks{0};

unsigned forkGeneration() {
    static const bool registered = [] {
        ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1, std::memory_order_relaxed); });
        return true;
    }();
    (void)registered;
    return g_forks.load(std::memory_order_relaxed);
}

} // namespace

LONG Connection::ensureOpen() {
    if (db_ != nullptr && forks_ != forkGeneration()) {
        // A forked child must not use its parent's SQLite handle; forget it without closing,
        // so that nothing the parent holds is released behind its back.
        db_ = nullptr;
        stmts_.clear();
        sharedDepth = 0;
        sharedFailure = ERROR_SUCCESS;
        forgetSharedKey();
    }
    if (db_ != nullptr) {
        if (pending_ && sharedDepth == 0 && nowMs() - lastCommitMs_ >= kQuietMs)
            checkpoint();
        return ERROR_SUCCESS;
    }
    const std::string path = K4RegistryFilePath();
    if (path.empty())
        return ERROR_PATH_NOT_FOUND;
    makeParents(path);
    // Anything but a regular file (a FIFO would hang every call in open, a folder cannot be one)
    // is refused and left alone.
    if (struct stat st{}; ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        report(path, "is not a regular file; left untouched");
        return ERROR_BADDB;
    }
    // In a folder that other accounts may write (K4_REGISTRY in /tmp, say) a file or link at the
    // name that another account made could be read, changed or replaced by it: refused, as trace
    // files are, and left alone.
    if (struct stat st{}; ::lstat(path.c_str(), &st) == 0 && st.st_uid != ::geteuid() && sharedFolder(path)) {
        report(path, "belongs to another account in a folder others may write; not used");
        return ERROR_ACCESS_DENIED;
    }
    // A registry that this user may read but not write (a shared, write-protected configuration)
    // is opened for reading: every read works, and writes are refused with access denied.
    const bool readOnly = !writable(path);
    sqlite3* db = nullptr;
    int rc = readOnly
                 ? openReadOnly(path, db)
                 : sqlite3_open_v2(path.c_str(), &db,
                                   SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc != SQLITE_OK && !readOnly) {
        sqlite3_close(db);
        report(path, "cannot be opened");
        return ERROR_CANTWRITE;
    }
    if (rc == SQLITE_OK && !readOnly) {
        sqlite3_busy_timeout(db, busyMs());
        rc = setUpWaiting(db);
    }
    if (rc != SQLITE_OK) {
        sqlite3_close(db);
        if (rc == SQLITE_NOTADB || rc == SQLITE_CORRUPT) {
            report(path, "is not a registry database; left untouched");
            return ERROR_BADDB;
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            return ERROR_BUSY;
        report(path, "cannot be set up");
        return ERROR_CANTWRITE;
    }
    if (readOnly)
        report(path, "cannot be written; opened for reading only");
    db_ = db;
    forks_ = forkGeneration();
    readOnly_ = readOnly;
    // Without it the writes still work; readers that cannot trust a counter ask SQLite instead.
    if (!readOnly) {
        counter_.open(path);
        // What a process that was killed left in the log goes into the file now; and what this one
        // commits goes there at its end at the latest.
        pending_ = true;
        checkpoint();
        static const bool atExit = [] {
            std::atexit([] {
                std::unique_lock lock(registryMutex(), std::try_to_lock);
                if (lock.owns_lock())
                    connection().checkpoint();
            });
            return true;
        }();
        (void)atExit;
    }
    return ERROR_SUCCESS;
}

bool Connection::sharedFolder(const std::string& path) {
    struct stat st {};
    return ::stat(folderOf(path).c_str(), &st) == 0 && (st.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

bool Connection::writable(const std::string& path) {
    // The journal files live beside the file, so its folder must take new files too.
    if (!folderTakesFiles(path))
        return false;
    return ::access(path.c_str(), F_OK) != 0 || ::access(path.c_str(), W_OK) == 0;
}

namespace {

bool nonEmpty(const std::string& file) {
    struct stat st {};
    return ::stat(file.c_str(), &st) == 0 && st.st_size > 0;
}

bool copyFile(const std::string& from, const std::string& to) {
    std::FILE* in = std::fopen(from.c_str(), "rb");
    if (in == nullptr)
        return false;
    std::FILE* out = std::fopen(to.c_str(), "wb");
    bool ok = out != nullptr;
    char buf[65536];
    for (std::size_t n; ok && (n = std::fread(buf, 1, sizeof buf, in)) > 0;)
        ok = std::fwrite(buf, 1, n, out) == n;
    ok = ok && std::ferror(in) == 0;
    std::fclose(in);
    if (out != nullptr && std::fclose(out) != 0)
        ok = false;
    return ok;
}

} // namespace

int Connection::openReadOnly(const std::string& path, sqlite3*& db) {
    const auto attempt = [&](const std::string& uri) {
        sqlite3_close(db);
        db = nullptr;
        int rc = sqlite3_open_v2(uri.c_str(), &db,
                                 SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, busyMs());
            rc = checkTables(db);
        }
        return rc;
    };
    const bool folderWritable = folderTakesFiles(path);
    const bool log = nonEmpty(path + "-wal");
    int rc = attempt(readOnlyUri(path));
    const int kind = rc & 0xFF;
    if (rc == SQLITE_OK || folderWritable || kind == SQLITE_NOTADB || kind == SQLITE_CORRUPT ||
        kind == SQLITE_BUSY)
        return rc;
    if (!log) {
        // No log to read through, and nobody can be writing here: the file as it stands.
        return attempt(uriOf(path) + "?immutable=1");
    }
    // A log without its index (-shm) in a folder that cannot take one: SQLite cannot read through
    // it in place. The file and its log are copied into a private folder, read there as one,
    // and kept in memory; the copies go at once.
    if (rc = snapshot(path, db); rc == SQLITE_OK) {
        report(path, "has a log (-wal) but no -shm in a folder that cannot be written; read as a copy "
                     "taken now (later writes of others are not seen)");
        return rc;
    }
    report(path, "has a log (-wal) that cannot be read without its -shm here; read without it, so "
                 "writes committed after the file's last checkpoint are not shown");
    return attempt(uriOf(path) + "?immutable=1");
}

int Connection::snapshot(const std::string& path, sqlite3*& db) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder = std::string(tmp != nullptr && *tmp == '/' ? tmp : "/tmp") + "/k4registry-XXXXXX";
    if (::mkdtemp(folder.data()) == nullptr)
        return SQLITE_CANTOPEN;
    const std::string copy = folder + "/registry.db";
    int rc = SQLITE_CANTOPEN;
    unsigned char* image = nullptr;
    sqlite3_int64 size = 0;
    if (copyFile(path, copy) && copyFile(path + "-wal", copy + "-wal")) {
        sqlite3* tmpDb = nullptr;
        rc = sqlite3_open_v2(copy.c_str(), &tmpDb, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc == SQLITE_OK)
            rc = checkTables(tmpDb);
        if (rc == SQLITE_OK) {
            image = sqlite3_serialize(tmpDb, "main", &size, 0);
            rc = image != nullptr && size >= 100 ? SQLITE_OK : SQLITE_NOMEM;
        }
        sqlite3_close(tmpDb);
    }
    for (const char* side : {"", "-wal", "-shm", "-journal"})
        ::unlink((copy + side).c_str());
    ::rmdir(folder.c_str());
    if (rc != SQLITE_OK) {
        sqlite3_free(image);
        return rc;
    }
    // The image in memory has no log: its header says so (rollback journal) before it is read.
    image[18] = 1;
    image[19] = 1;
    sqlite3_close(db);
    db = nullptr;
    rc = sqlite3_open_v2(":memory:", &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_deserialize(db, "main", image, size, size,
                                 SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_READONLY);
    else
        sqlite3_free(image);
    if (rc == SQLITE_OK)
        rc = checkTables(db);
    return rc;
}

std::string Connection::uriOf(const std::string& path) {
    std::string uri = "file:";
    for (const unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '.' || c == '-' || c == '_' || c == '~') {
            uri += static_cast<char>(c);
        } else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            uri += hex;
        }
    }
    return uri;
}

std::string Connection::readOnlyUri(const std::string& path) {
    const std::string uri = uriOf(path);
    // Without a journal beside it, and with no right to make one, nobody can be writing the
    // file: it is read as it stands (immutable). With a journal, SQLite reads through it.
    if (!nonEmpty(path + "-wal") && !folderTakesFiles(path))
        return uri + "?immutable=1";
    return uri + "?mode=ro";
}

// Whether the file holds the registry's two tables.
int Connection::tablesExist(sqlite3* db, bool& ready) {
    ready = false;
    return exec(
        db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')",
        [](void* out, int, char** cols, char**) {
            *static_cast<bool*>(out) = cols[0] != nullptr && std::strcmp(cols[0], "2") == 0;
            return 0;
        },
        &ready);
}

int Connection::checkTables(sqlite3* db) {
    int rc = exec(db, "PRAGMA schema_version");
    if (rc != SQLITE_OK)
        return rc;
    bool ready = false;
    rc = tablesExist(db, ready);
    if (rc != SQLITE_OK)
        return rc;
    return ready ? SQLITE_OK : SQLITE_NOTADB;
}

void Connection::close() {
    reported_.clear();
    if (db_ != nullptr && forks_ == forkGeneration()) {
        for (auto& [sql, st] : stmts_)
            sqlite3_finalize(st);
        sqlite3_close(db_);
    }
    stmts_.clear();
    db_ = nullptr;
    readOnly_ = false;
    counter_.close();
    forgetSharedKey();
    g_resets.fetch_add(1, std::memory_order_release);
}

sqlite3_stmt* Connection::statement(const char* sql) {
    auto it = stmts_.find(sql);
    if (it != stmts_.end())
        return it->second;
    sqlite3_stmt* st = nullptr;
    const int rc = sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    if (rc != SQLITE_OK)
        throw DbError{rc};
    stmts_.emplace(sql, st);
    return st;
}

void Connection::afterCommit() {
    pending_ = true;
    lastCommitMs_ = nowMs();
    if (lastCommitMs_ - lastCheckpointMs_ >= kCheckpointEveryMs)
        checkpoint();
}

void Connection::checkpoint() {
    if (!pending_ || db_ == nullptr || readOnly_ || forks_ != forkGeneration() || sharedDepth != 0 ||
        sqlite3_get_autocommit(db_) == 0)
        return;
    // Passive: copies what no reader still needs and waits for no one; what it cannot copy now
    // goes at the next checkpoint. A crash in the middle is safe, as every checkpoint is.
    int logged = 0;
    int copied = 0;
    const int rc = sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_PASSIVE, &logged, &copied);
    if (rc == SQLITE_OK && logged > 0 && copied == logged) {
        // All of the log is in the file: the log is emptied too, where nobody reads or writes
        // through it at this moment (no waiting; else it stays as it is). A log left full is
        // copied and synced to the disk anew by every process that opens the registry first,
        // since that one rebuilds the log's index and cannot tell what was copied already.
        sqlite3_busy_timeout(db_, 0);
        sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
        sqlite3_busy_timeout(db_, busyMs());
    }
    pending_ = false;
    lastCheckpointMs_ = nowMs();
}

int Connection::busyMs() {
    // The test for a locked file shortens the wait; everyone else gets the default.
    if (const char* v = std::getenv("K4_REGISTRY_BUSY_MS"); v != nullptr && *v != '\0') {
        char* end = nullptr;
        const long ms = std::strtol(v, &end, 10);
        if (end != v && ms >= 0 && ms < 600000)
            return static_cast<int>(ms);
    }
    return kDefaultBusyMs;
}

void Connection::makeParents(const std::string& path) {
    for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
        ::mkdir(path.substr(0, pos).c_str(), 0700);
}

// One line per file and fault, not one per call.
void Connection::report(const std::string& path, const char* what) {
    std::string key = path + what;
    if (key == reported_)
        return;
    reported_ = std::move(key);
    const std::string line = "registry: " + path + " " + what + "\n";
    OutputDebugStringA(line.c_str());
}

int Connection::exec(sqlite3* db, const char* sql, int (*rows)(void*, int, char**, char**), void* out) {
    return sqlite3_exec(db, sql, rows, out, nullptr);
}

int Connection::setUpWaiting(sqlite3* db) {
    // Switching a new file to WAL and creating the tables can meet another process doing the same;
    // SQLite answers some of those steps busy at once, without its busy handler, so the set-up is
    // tried again until the busy time-out is spent, like every other call waits.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(busyMs());
    for (;;) {
        const int rc = setUp(db);
        if ((rc & 0xFF) != SQLITE_BUSY && (rc & 0xFF) != SQLITE_LOCKED)
            return rc;
        if (std::chrono::steady_clock::now() >= deadline)
            return rc;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

int Connection::setUp(sqlite3* db) {
    // Reading the header first tells a foreign file apart before anything is written to it.
    int rc = exec(db, "PRAGMA schema_version");
    if (rc != SQLITE_OK)
        return rc;
    sqlite3_stmt* st = nullptr;
    rc = sqlite3_prepare_v2(db, "PRAGMA journal_mode=WAL", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return rc;
    rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return rc;
    if ((rc = exec(db, "PRAGMA synchronous=NORMAL")) != SQLITE_OK)
        return rc;
    // An existing registry is used as it is, so that opening needs no write lock.
    bool ready = false;
    rc = tablesExist(db, ready);
    if (rc != SQLITE_OK || ready)
        return rc;
    if ((rc = exec(db, "BEGIN IMMEDIATE")) != SQLITE_OK)
        return rc;
    rc = exec(db, "CREATE TABLE IF NOT EXISTS keys("
                  " id INTEGER PRIMARY KEY, root INTEGER NOT NULL, lpath TEXT NOT NULL,"
                  " path TEXT NOT NULL, lparent TEXT NOT NULL, name TEXT NOT NULL,"
                  " UNIQUE(root, lpath));"
                  "CREATE INDEX IF NOT EXISTS keys_parent ON keys(root, lparent, lpath);"
                  "CREATE TABLE IF NOT EXISTS vals("
                  " id INTEGER PRIMARY KEY AUTOINCREMENT, key INTEGER NOT NULL, lname TEXT NOT NULL,"
                  " name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
                  " UNIQUE(key, lname));"
                  "INSERT OR IGNORE INTO keys(root, lpath, path, lparent, name) VALUES(1, '', '', '', '');"
                  "INSERT OR IGNORE INTO keys(root, lpath, path, lparent, name) VALUES(2, '', '', '', '');");
    if (rc != SQLITE_OK) {
        exec(db, "ROLLBACK");
        return rc;
    }
    rc = exec(db, "COMMIT");
    if (rc != SQLITE_OK)
        exec(db, "ROLLBACK");
    return rc;
}

} // namespace k4registry

unsigned long K4RegistryResetCount() {
    return k4registry::g_resets.load(std::memory_order_acquire);
}

namespace k4registry {

// Never destroyed: objects of other modules (the online link, add-on pages) trace, and so read
// the registry, while the process exits, after any static of this library would be gone.
std::recursive_mutex& registryMutex() {
    static auto* m = new std::recursive_mutex;
    return *m;
}

Connection& connection() {
    static auto* c = new Connection;
    return *c;
}

} // namespace k4registry
