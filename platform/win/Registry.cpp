// The registry on one SQLite file: keys as case-insensitive backslash paths per root, typed values
// in creation order, one transaction per call, and the computed serial port map.
#include "Registry.h"
#include "RegistryFile.h"
#include "DebugOutput.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <pwd.h>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <unordered_set>
#include <vector>

namespace {

constexpr int kDefaultBusyMs = 5000;
constexpr std::uint32_t kHandleMagic = 0x4B345247; // "K4RG"

const char* const kSerialCommPath = "hardware\\devicemap\\serialcomm";
const char* const kComPortsPath = "SOFTWARE\\Korvant\\Norix\\ComPorts";

// A failed SQLite step inside a call; turned into a status at the API boundary.
struct DbError {
    int rc;
};

struct KeyHandle {
    std::uint32_t magic = kHandleMagic;
    int root = 0;
    std::string path;  // as first written, without the root
    std::string lpath; // lower-case form used for lookups
};

int rootOf(HKEY h) {
    if (h == HKEY_CURRENT_USER)
        return 1;
    if (h == HKEY_LOCAL_MACHINE)
        return 2;
    return 0;
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return lowerAscii(a) == lowerAscii(b);
}

std::vector<std::string> splitPath(const char* sub) {
    std::vector<std::string> parts;
    if (sub == nullptr)
        return parts;
    std::string cur;
    for (const char* p = sub; *p; ++p) {
        if (*p == '\\') {
            if (!cur.empty())
                parts.push_back(cur);
            cur.clear();
        } else {
            cur += *p;
        }
    }
    if (!cur.empty())
        parts.push_back(cur);
    return parts;
}

std::string joinPath(const std::string& base, const std::string& part) {
    return base.empty() ? part : base + "\\" + part;
}

// ---- the connection -------------------------------------------------------------------------

class Connection {
public:
    ~Connection() { close(); }

    // Opens the file on first use; returns a status when that is not possible.
    LONG ensureOpen() {
        if (db_ != nullptr && pid_ != ::getpid()) {
            // A forked child must not use its parent's SQLite handle; forget it without closing,
            // so that nothing the parent holds is released behind its back.
            db_ = nullptr;
            stmts_.clear();
        }
        if (db_ != nullptr)
            return ERROR_SUCCESS;
        const std::string path = K4RegistryFilePath();
        if (path.empty())
            return ERROR_PATH_NOT_FOUND;
        makeParents(path);
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            sqlite3_close(db);
            report(path, "cannot be opened");
            return ERROR_CANTWRITE;
        }
        sqlite3_busy_timeout(db, busyMs());
        rc = setUp(db);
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
        db_ = db;
        pid_ = ::getpid();
        return ERROR_SUCCESS;
    }

    void close() {
        reported_.clear();
        if (db_ != nullptr && pid_ == ::getpid()) {
            for (auto& [sql, st] : stmts_)
                sqlite3_finalize(st);
            sqlite3_close(db_);
        }
        stmts_.clear();
        db_ = nullptr;
    }

    sqlite3* db() const { return db_; }

    // Prepared once per connection; the caller resets it after use.
    sqlite3_stmt* statement(const char* sql) {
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

private:
    static int busyMs() {
        // The test for a locked file shortens the wait; everyone else gets the default.
        if (const char* v = std::getenv("K4_REGISTRY_BUSY_MS"); v != nullptr && *v != '\0') {
            char* end = nullptr;
            const long ms = std::strtol(v, &end, 10);
            if (end != v && ms >= 0 && ms < 600000)
                return static_cast<int>(ms);
        }
        return kDefaultBusyMs;
    }

    static void makeParents(const std::string& path) {
        for (std::size_t pos = path.find('/', 1); pos != std::string::npos; pos = path.find('/', pos + 1))
            ::mkdir(path.substr(0, pos).c_str(), 0755);
    }

    // One line per file and fault, not one per call.
    void report(const std::string& path, const char* what) {
        std::string key = path + what;
        if (key == reported_)
            return;
        reported_ = std::move(key);
        const std::string line = "registry: " + path + " " + what + "\n";
        OutputDebugStringA(line.c_str());
    }

    static int exec(sqlite3* db, const char* sql, int (*rows)(void*, int, char**, char**) = nullptr,
                    void* out = nullptr) {
        return sqlite3_exec(db, sql, rows, out, nullptr);
    }

    static int setUp(sqlite3* db) {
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
        rc = exec(
            db, "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN ('keys', 'vals')",
            [](void* out, int, char** cols, char**) {
                *static_cast<bool*>(out) = cols[0] != nullptr && std::strcmp(cols[0], "2") == 0;
                return 0;
            },
            &ready);
        if (rc != SQLITE_OK || ready)
            return rc;
        if ((rc = exec(db, "BEGIN IMMEDIATE")) != SQLITE_OK)
            return rc;
        rc = exec(db,
                  "CREATE TABLE IF NOT EXISTS keys("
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
        return exec(db, "COMMIT");
    }

    sqlite3* db_ = nullptr;
    pid_t pid_ = 0;
    std::string reported_;
    std::map<const char*, sqlite3_stmt*> stmts_;
};

std::mutex g_mutex; // guards the connection and the handle set
Connection g_conn;
std::unordered_set<const KeyHandle*> g_handles;

// Binds, steps and resets one cached statement.
class Query {
public:
    explicit Query(const char* sql) : st_(g_conn.statement(sql)) {}
    ~Query() {
        sqlite3_reset(st_);
        sqlite3_clear_bindings(st_);
    }
    Query& bind(int i, const std::string& s) {
        check(sqlite3_bind_text(st_, i, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT));
        return *this;
    }
    Query& bind(int i, sqlite3_int64 v) {
        check(sqlite3_bind_int64(st_, i, v));
        return *this;
    }
    Query& bindBlob(int i, const std::string& b) {
        check(sqlite3_bind_blob(st_, i, b.data(), static_cast<int>(b.size()), SQLITE_TRANSIENT));
        return *this;
    }
    bool row() {
        const int rc = sqlite3_step(st_);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        throw DbError{rc};
    }
    void run() {
        while (row()) {
        }
    }
    sqlite3_int64 integer(int c) const { return sqlite3_column_int64(st_, c); }
    std::string text(int c) const {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(st_, c));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(st_, c))) : std::string();
    }

private:
    static void check(int rc) {
        if (rc != SQLITE_OK)
            throw DbError{rc};
    }
    sqlite3_stmt* st_;
};

// Prepared once like every other statement: a read is cheaper than parsing BEGIN and COMMIT anew.
class Transaction {
public:
    explicit Transaction(bool write) { Query(write ? kBeginWrite : kBeginRead).run(); }
    ~Transaction() {
        if (done_)
            return;
        try {
            Query(kRollback).run();
        } catch (const DbError&) {
            // Nothing was committed; SQLite ends the transaction itself when it cannot roll back.
        }
    }
    void commit() {
        Query(kCommit).run();
        done_ = true;
    }

private:
    static constexpr const char* kBeginWrite = "BEGIN IMMEDIATE";
    static constexpr const char* kBeginRead = "BEGIN";
    static constexpr const char* kCommit = "COMMIT";
    static constexpr const char* kRollback = "ROLLBACK";
    bool done_ = false;
};

LONG statusOf(int rc, bool write) {
    switch (rc & 0xFF) {
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return ERROR_BUSY;
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return ERROR_BADDB;
    case SQLITE_NOMEM:
        return ERROR_NOT_ENOUGH_MEMORY;
    default:
        return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
    }
}

// Runs one call as one transaction. The body returns a status; only success is committed.
template <class F> LONG withDb(bool write, F&& body) {
    std::lock_guard lock(g_mutex);
    if (const LONG st = g_conn.ensureOpen(); st != ERROR_SUCCESS)
        return st;
    try {
        Transaction txn(write);
        const LONG st = body();
        if (st == ERROR_SUCCESS)
            txn.commit();
        return st;
    } catch (const DbError& e) {
        return statusOf(e.rc, write);
    } catch (const std::bad_alloc&) {
        return ERROR_NOT_ENOUGH_MEMORY;
    }
}

// ---- keys -----------------------------------------------------------------------------------

struct KeyRef {
    int root = 0;
    std::string path;
    std::string lpath;
};

// The key a handle and a relative path name; false for a handle that is not one of ours.
// Needs g_mutex.
bool resolve(HKEY h, const char* sub, KeyRef& out) {
    if (const int root = rootOf(h); root != 0) {
        out.root = root;
    } else {
        const auto* kh = reinterpret_cast<const KeyHandle*>(h);
        if (h == nullptr || g_handles.count(kh) == 0 || kh->magic != kHandleMagic)
            return false;
        out.root = kh->root;
        out.path = kh->path;
        out.lpath = kh->lpath;
    }
    for (const auto& part : splitPath(sub)) {
        out.path = joinPath(out.path, part);
        out.lpath = joinPath(out.lpath, lowerAscii(part));
    }
    return true;
}

std::optional<sqlite3_int64> findKey(int root, const std::string& lpath, std::string* path = nullptr) {
    Query q("SELECT id, path FROM keys WHERE root = ?1 AND lpath = ?2");
    q.bind(1, root).bind(2, lpath);
    if (!q.row())
        return std::nullopt;
    if (path != nullptr)
        *path = q.text(1);
    return q.integer(0);
}

// Creates every missing key along the path; each part keeps the spelling it was first written in.
sqlite3_int64 createKey(int root, const std::string& path, bool& created, std::string& stored) {
    created = false;
    stored.clear();
    std::string lpath;
    sqlite3_int64 id = 0;
    for (const auto& part : splitPath(path.c_str())) {
        const std::string lparent = lpath;
        lpath = joinPath(lpath, lowerAscii(part));
        std::string existing;
        if (auto found = findKey(root, lpath, &existing)) {
            id = *found;
            stored = existing;
            continue;
        }
        stored = joinPath(stored, part);
        Query q("INSERT INTO keys(root, lpath, path, lparent, name) VALUES(?1, ?2, ?3, ?4, ?5)");
        q.bind(1, root).bind(2, lpath).bind(3, stored).bind(4, lparent).bind(5, part).run();
        id = sqlite3_last_insert_rowid(g_conn.db());
        created = true;
    }
    if (lpath.empty())
        id = *findKey(root, "");
    return id;
}

bool isSerialComm(const KeyRef& k) {
    return k.root == 2 && k.lpath == kSerialCommPath;
}

// The parents of the computed key exist even in an empty registry.
bool isHardwareParent(const KeyRef& k) {
    return k.root == 2 && (k.lpath == "hardware" || k.lpath == "hardware\\devicemap");
}

// The computed key and its parents stand in the tree whether they are stored or not: the subkey
// of a key that enumeration lists besides the stored ones.
const char* computedChildOf(const KeyRef& k) {
    if (k.root != 2)
        return nullptr;
    if (k.lpath.empty())
        return "HARDWARE";
    if (k.lpath == "hardware")
        return "DEVICEMAP";
    if (k.lpath == "hardware\\devicemap")
        return "SERIALCOMM";
    return nullptr;
}

bool hasSubkeys(int root, const std::string& lpath) {
    Query q("SELECT 1 FROM keys WHERE root = ?1 AND lparent = ?2 LIMIT 1");
    q.bind(1, root).bind(2, lpath);
    return q.row();
}

// Deletes the values and subkeys below a key and, unless asked to keep it, the key itself.
void deleteTree(int root, const std::string& lpath, bool keepKey) {
    // Descendants of a key are the paths in [lpath\ , lpath]) since ']' follows '\' in ASCII;
    // below a root they are all paths but the root's own.
    const bool isRoot = lpath.empty();
    const std::string lo = lpath + "\\";
    const std::string hi = lpath + "]";
    {
        Query q("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE root = ?1 AND"
                " (lpath = ?2 OR (?3 = 1 AND lpath <> '') OR (lpath >= ?4 AND lpath < ?5)))");
        q.bind(1, root).bind(2, lpath).bind(3, isRoot ? 1 : 0).bind(4, lo).bind(5, hi).run();
    }
    Query q("DELETE FROM keys WHERE root = ?1 AND lpath <> '' AND"
            " ((lpath = ?2 AND ?6 = 0) OR (?3 = 1) OR (lpath >= ?4 AND lpath < ?5))");
    q.bind(1, root).bind(2, lpath).bind(3, isRoot ? 1 : 0).bind(4, lo).bind(5, hi);
    q.bind(6, keepKey ? 1 : 0).run();
}

// ---- values ---------------------------------------------------------------------------------

bool isText(DWORD type) {
    return type == REG_SZ || type == REG_EXPAND_SZ;
}

// Copies stored data out with the Win32 size rules: text carries its terminating zero, a buffer
// that is too small gets ERROR_MORE_DATA and the size it needs.
LONG putData(DWORD type, const std::string& data, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpType != nullptr)
        *lpType = type;
    const DWORD needed = static_cast<DWORD>(data.size() + (isText(type) ? 1 : 0));
    if (lpcbData == nullptr)
        return lpData == nullptr ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
    if (lpData == nullptr) {
        *lpcbData = needed;
        return ERROR_SUCCESS;
    }
    if (*lpcbData < needed) {
        *lpcbData = needed;
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpData, data.data(), data.size());
    if (isText(type))
        lpData[data.size()] = 0;
    *lpcbData = needed;
    return ERROR_SUCCESS;
}

LONG putName(const std::string& name, LPSTR lpName, LPDWORD lpcchName) {
    if (lpName == nullptr || lpcchName == nullptr)
        return ERROR_INVALID_PARAMETER;
    if (*lpcchName < name.size() + 1) {
        *lpcchName = static_cast<DWORD>(name.size() + 1);
        return ERROR_MORE_DATA;
    }
    std::memcpy(lpName, name.c_str(), name.size() + 1);
    *lpcchName = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

// ---- the computed serial port map -----------------------------------------------------------

struct SerialPort {
    std::string tty;
    int family = 0; // 0 ttyS, 1 ttyUSB, 2 ttyACM
    long index = 0;
};

std::string sysfsTtyDir() {
    const char* root = std::getenv("K4_SYSFS_ROOT");
    return std::string(root != nullptr && *root != '\0' ? root : "/sys") + "/class/tty";
}

bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::vector<SerialPort> scanSerialPorts() {
    static const char* const families[] = {"ttyS", "ttyUSB", "ttyACM"};
    std::vector<SerialPort> ports;
    const std::string dir = sysfsTtyDir();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return ports;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        for (int f = 2; f >= 0; --f) {
            const std::string prefix = families[f];
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string digits = name.substr(prefix.size());
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                break;
            const std::string base = dir + "/" + name;
            if (!exists(base + "/device"))
                break;
            if (f == 0) {
                // A UART driver registers placeholder ttyS nodes; only a non-zero type is hardware.
                std::ifstream type(base + "/type");
                long t = 0;
                if (!(type >> t) || t == 0)
                    break;
            }
            ports.push_back({name, f, std::strtol(digits.c_str(), nullptr, 10)});
            break;
        }
    }
    ::closedir(d);
    std::sort(ports.begin(), ports.end(), [](const SerialPort& a, const SerialPort& b) {
        return a.family != b.family ? a.family < b.family : a.index < b.index;
    });
    return ports;
}

long comNumberOf(DWORD type, const std::string& data) {
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        return static_cast<long>(v);
    }
    if (isText(type)) {
        std::string s = lowerAscii(data);
        if (s.compare(0, 3, "com") == 0)
            s = s.substr(3);
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 10);
        if (end != s.c_str() && *end == '\0')
            return v;
    }
    return 0;
}

// The ports present now with their COM numbers. Numbers already kept (fixed by the user or given
// earlier) stay; new ports take the lowest free numbers, which are remembered. Needs a write
// transaction.
std::vector<std::pair<std::string, std::string>> serialCommEntries() {
    const auto ports = scanSerialPorts();
    bool created = false;
    std::string stored;
    const sqlite3_int64 key = createKey(2, kComPortsPath, created, stored);
    std::map<std::string, long> known; // lower-case tty name -> number
    std::set<long> used;
    {
        Query q("SELECT lname, type, data FROM vals WHERE key = ?1 ORDER BY id");
        q.bind(1, key);
        while (q.row()) {
            const long n = comNumberOf(static_cast<DWORD>(q.integer(1)), q.text(2));
            if (n > 0) {
                known[q.text(0)] = n;
                used.insert(n);
            }
        }
    }
    std::vector<std::pair<std::string, std::string>> out;
    for (const auto& p : ports) {
        long n = 0;
        if (auto it = known.find(lowerAscii(p.tty)); it != known.end()) {
            n = it->second;
        } else {
            n = 1;
            while (used.count(n) != 0)
                ++n;
            used.insert(n);
            const DWORD v = static_cast<DWORD>(n);
            Query q("INSERT OR REPLACE INTO vals(key, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)");
            q.bind(1, key)
                .bind(2, lowerAscii(p.tty))
                .bind(3, p.tty)
                .bind(4, static_cast<sqlite3_int64>(REG_DWORD))
                .bindBlob(5, std::string(reinterpret_cast<const char*>(&v), 4))
                .run();
        }
        out.emplace_back("\\Device\\" + p.tty, "COM" + std::to_string(n));
    }
    return out;
}

} // namespace

// ---- the file -------------------------------------------------------------------------------

std::string K4RegistryFilePath() {
    if (const char* p = std::getenv("K4_REGISTRY"); p != nullptr && *p != '\0')
        return p;
    std::string data;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x != nullptr && x[0] == '/') {
        data = x;
    } else {
        const char* home = std::getenv("HOME");
        if (home == nullptr || *home == '\0') {
            const passwd* pw = ::getpwuid(::getuid());
            home = pw != nullptr ? pw->pw_dir : nullptr;
        }
        if (home == nullptr)
            return std::string();
        data = std::string(home) + "/.local/share";
    }
    return data + "/korvant/registry.db";
}

void K4RegistryReset() {
    std::lock_guard lock(g_mutex);
    g_conn.close();
}

// ---- the calls ------------------------------------------------------------------------------

namespace {

// The stored key whose values a call changes: a handle of ours, not the computed port map, and
// not deleted meanwhile. Needs g_mutex.
LONG keyOfValues(HKEY h, sqlite3_int64& id) {
    KeyRef k;
    if (!resolve(h, nullptr, k))
        return ERROR_INVALID_HANDLE;
    if (isSerialComm(k))
        return ERROR_ACCESS_DENIED;
    const auto key = findKey(k.root, k.lpath);
    if (!key)
        return ERROR_KEY_DELETED;
    id = *key;
    return ERROR_SUCCESS;
}

// The stored key a call deletes, below a handle of ours; the computed port map is never one.
// Needs g_mutex.
LONG keyToDelete(HKEY h, LPCSTR sub, KeyRef& k) {
    if (!resolve(h, sub, k))
        return ERROR_INVALID_HANDLE;
    if (isSerialComm(k))
        return ERROR_ACCESS_DENIED;
    return findKey(k.root, k.lpath) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
}

} // namespace

LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, LPSTR, DWORD, REGSAM, const SECURITY_ATTRIBUTES*,
                     PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    auto handle = std::make_unique<KeyHandle>();
    bool created = false;
    const LONG st = withDb(true, [&]() -> LONG {
        KeyRef k;
        if (!resolve(hKey, lpSubKey, k))
            return ERROR_INVALID_HANDLE;
        if (isSerialComm(k) || k.lpath.rfind(std::string(kSerialCommPath) + "\\", 0) == 0)
            return ERROR_ACCESS_DENIED;
        std::string stored;
        createKey(k.root, k.path, created, stored);
        handle->root = k.root;
        handle->path = stored;
        handle->lpath = k.lpath;
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS)
        return st;
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    std::lock_guard lock(g_mutex);
    g_handles.insert(handle.get());
    *phkResult = reinterpret_cast<HKEY>(handle.release());
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM, PHKEY phkResult) {
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    auto handle = std::make_unique<KeyHandle>();
    const LONG st = withDb(false, [&]() -> LONG {
        KeyRef k;
        if (!resolve(hKey, lpSubKey, k))
            return ERROR_INVALID_HANDLE;
        std::string stored;
        if (findKey(k.root, k.lpath, &stored)) {
            k.path = stored;
        } else if (!isSerialComm(k) && !isHardwareParent(k)) {
            return ERROR_FILE_NOT_FOUND;
        }
        handle->root = k.root;
        handle->path = k.path;
        handle->lpath = k.lpath;
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS)
        return st;
    std::lock_guard lock(g_mutex);
    g_handles.insert(handle.get());
    *phkResult = reinterpret_cast<HKEY>(handle.release());
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    if (rootOf(hKey) != 0)
        return ERROR_SUCCESS;
    std::lock_guard lock(g_mutex);
    auto* kh = reinterpret_cast<KeyHandle*>(hKey);
    if (hKey == nullptr || g_handles.erase(kh) == 0)
        return ERROR_INVALID_HANDLE;
    kh->magic = 0;
    delete kh;
    return ERROR_SUCCESS;
}

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    const std::string name = lpValueName ? lpValueName : "";
    KeyRef k;
    {
        std::lock_guard lock(g_mutex);
        if (!resolve(hKey, nullptr, k))
            return ERROR_INVALID_HANDLE;
    }
    if (isSerialComm(k)) {
        std::vector<std::pair<std::string, std::string>> entries;
        const LONG st = withDb(true, [&]() -> LONG {
            entries = serialCommEntries();
            return ERROR_SUCCESS;
        });
        if (st != ERROR_SUCCESS)
            return st;
        for (const auto& [n, v] : entries)
            if (equalNoCase(n, name))
                return putData(REG_SZ, v, lpType, lpData, lpcbData);
        return ERROR_FILE_NOT_FOUND;
    }
    DWORD type = REG_NONE;
    std::string data;
    const LONG st = withDb(false, [&]() -> LONG {
        auto key = findKey(k.root, k.lpath);
        if (!key)
            return isHardwareParent(k) ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        Query q("SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2");
        q.bind(1, *key).bind(2, lowerAscii(name));
        if (!q.row())
            return ERROR_FILE_NOT_FOUND;
        type = static_cast<DWORD>(q.integer(0));
        data = q.text(1);
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS)
        return st;
    return putData(type, data, lpType, lpData, lpcbData);
}

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    if (lpData == nullptr && cbData != 0)
        return ERROR_INVALID_PARAMETER;
    if (dwType == REG_DWORD && cbData != 4)
        return ERROR_INVALID_PARAMETER;
    std::string data(reinterpret_cast<const char*>(lpData), lpData ? cbData : 0);
    if (isText(dwType)) {
        // Text is kept without its terminator, whether the caller counted it or not.
        if (const auto nul = data.find('\0'); nul != std::string::npos)
            data.resize(nul);
    }
    const std::string name = lpValueName ? lpValueName : "";
    return withDb(true, [&]() -> LONG {
        sqlite3_int64 key = 0;
        if (const LONG st = keyOfValues(hKey, key); st != ERROR_SUCCESS)
            return st;
        // An update keeps the row, so a rewritten value keeps its place in the enumeration.
        Query q("INSERT INTO vals(key, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
                " ON CONFLICT(key, lname) DO UPDATE SET type = excluded.type, data = excluded.data");
        q.bind(1, key).bind(2, lowerAscii(name)).bind(3, name).bind(4, static_cast<sqlite3_int64>(dwType));
        q.bindBlob(5, data).run();
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName) {
    const std::string name = lpValueName ? lpValueName : "";
    return withDb(true, [&]() -> LONG {
        sqlite3_int64 key = 0;
        if (const LONG st = keyOfValues(hKey, key); st != ERROR_SUCCESS)
            return st;
        Query q("DELETE FROM vals WHERE key = ?1 AND lname = ?2");
        q.bind(1, key).bind(2, lowerAscii(name)).run();
        return sqlite3_changes(g_conn.db()) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    KeyRef k;
    {
        std::lock_guard lock(g_mutex);
        if (!resolve(hKey, nullptr, k))
            return ERROR_INVALID_HANDLE;
    }
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
    LONG st = ERROR_SUCCESS;
    if (isSerialComm(k)) {
        st = withDb(true, [&]() -> LONG {
            const auto entries = serialCommEntries();
            if (dwIndex >= entries.size())
                return ERROR_NO_MORE_ITEMS;
            name = entries[dwIndex].first;
            data = entries[dwIndex].second;
            type = REG_SZ;
            return ERROR_SUCCESS;
        });
    } else {
        st = withDb(false, [&]() -> LONG {
            auto key = findKey(k.root, k.lpath);
            if (!key)
                return isHardwareParent(k) ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
            Query q("SELECT name, type, data FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
            q.bind(1, *key).bind(2, static_cast<sqlite3_int64>(dwIndex));
            if (!q.row())
                return ERROR_NO_MORE_ITEMS;
            name = q.text(0);
            type = static_cast<DWORD>(q.integer(1));
            data = q.text(2);
            return ERROR_SUCCESS;
        });
    }
    if (st != ERROR_SUCCESS)
        return st;
    const LONG nameSt = putName(name, lpValueName, lpcchValueName);
    if (nameSt != ERROR_SUCCESS)
        return nameSt;
    return putData(type, data, lpType, lpData, lpcbData);
}

LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD, LPSTR lpClass,
                   LPDWORD lpcchClass, void*) {
    std::string name;
    const LONG st = withDb(false, [&]() -> LONG {
        KeyRef k;
        if (!resolve(hKey, nullptr, k))
            return ERROR_INVALID_HANDLE;
        if (!findKey(k.root, k.lpath) && !isHardwareParent(k) && !isSerialComm(k))
            return ERROR_KEY_DELETED;
        const char* computed = computedChildOf(k);
        if (computed == nullptr) {
            Query q("SELECT name FROM keys WHERE root = ?1 AND lparent = ?2 AND lpath <> ''"
                    " ORDER BY lpath LIMIT 1 OFFSET ?3");
            q.bind(1, k.root).bind(2, k.lpath).bind(3, static_cast<sqlite3_int64>(dwIndex));
            if (!q.row())
                return ERROR_NO_MORE_ITEMS;
            name = q.text(0);
            return ERROR_SUCCESS;
        }
        // The few keys here are merged with the computed one in the same (lower-case) order.
        std::vector<std::string> names;
        Query q("SELECT name FROM keys WHERE root = ?1 AND lparent = ?2 AND lpath <> '' ORDER BY lpath");
        q.bind(1, k.root).bind(2, k.lpath);
        while (q.row())
            names.push_back(q.text(0));
        const auto at = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
            return lowerAscii(n) >= lowerAscii(computed);
        });
        if (at == names.end() || !equalNoCase(*at, computed))
            names.insert(at, computed);
        if (dwIndex >= names.size())
            return ERROR_NO_MORE_ITEMS;
        name = names[dwIndex];
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS)
        return st;
    if (lpClass != nullptr && lpcchClass != nullptr && *lpcchClass > 0) {
        lpClass[0] = '\0';
        *lpcchClass = 0;
    }
    return putName(name, lpName, lpcchName);
}

LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey) {
    return withDb(true, [&]() -> LONG {
        KeyRef k;
        if (const LONG st = keyToDelete(hKey, lpSubKey, k); st != ERROR_SUCCESS)
            return st;
        // Neither a root nor the key of the handle itself is deleted this way.
        if (k.lpath.empty() || splitPath(lpSubKey).empty())
            return ERROR_ACCESS_DENIED;
        if (hasSubkeys(k.root, k.lpath))
            return ERROR_ACCESS_DENIED;
        deleteTree(k.root, k.lpath, false);
        return ERROR_SUCCESS;
    });
}

LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey) {
    return withDb(true, [&]() -> LONG {
        KeyRef k;
        if (const LONG st = keyToDelete(hKey, lpSubKey, k); st != ERROR_SUCCESS)
            return st;
        // Without a subkey the key itself stays and only its contents go, as on the original.
        deleteTree(k.root, k.lpath, splitPath(lpSubKey).empty());
        return ERROR_SUCCESS;
    });
}
