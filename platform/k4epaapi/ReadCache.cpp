// The read cache over the registry file's data version (see ReadCache.h).
#include "platform/k4epaapi/ReadCache.h"

#include "platform/win/RegistryFile.h"
#include "platform/win/RegistryTransaction.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <pthread.h>
#include <mutex>
#include <unordered_map>

namespace k4store {

namespace {

std::atomic<bool> forked{false};

struct Entry {
    LONG status;
    std::string value;
};

class Cache {
public:
    // The current data version, or -1 when the file cannot be watched (then nothing is cached).
    long long version() {
        const std::string path = K4RegistryFilePath();
        if (forked.exchange(false)) {
            // A connection must not cross fork(): leave the parent's handle alone, open anew.
            m_db = nullptr;
            m_stmt = nullptr;
            m_entries.clear();
        }
        if (m_db == nullptr || path != m_path) {
            close();
            m_path = path;
            // Only a regular file is watched: opening a FIFO would wait for a writer forever.
            struct stat st {};
            if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
                return -1;
            if (sqlite3_open_v2(path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
                    SQLITE_OK ||
                sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &m_stmt, nullptr) != SQLITE_OK) {
                close();
                return -1;
            }
        }
        long long v = -1;
        if (sqlite3_step(m_stmt) == SQLITE_ROW)
            v = sqlite3_column_int64(m_stmt, 0);
        sqlite3_reset(m_stmt);
        if (v != m_version) {
            m_entries.clear();
            m_version = v;
        }
        return v;
    }

    void close() {
        if (m_stmt != nullptr)
            sqlite3_finalize(m_stmt);
        if (m_db != nullptr)
            sqlite3_close(m_db);
        m_stmt = nullptr;
        m_db = nullptr;
        m_version = -2;
        m_entries.clear();
    }

    std::mutex mutex;
    std::unordered_map<std::string, Entry> m_entries;
    long long m_version = -2;

private:
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_path;
};

Cache& cache() {
    // Never destroyed: reads may come while the process exits.
    static Cache* c = [] {
        ::pthread_atfork(nullptr, nullptr, [] { forked = true; });
        return new Cache;
    }();
    return *c;
}

char lowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string cacheKey(HKEY root, const std::string& path, const char* name) {
    const size_t nameLength = std::strlen(name);
    std::string k(path.size() + nameLength + 3, '|');
    k[0] = root == HKEY_CURRENT_USER ? 'u' : 'm';
    char* out = k.data() + 2;
    for (char c : path)
        *out++ = lowerAsciiChar(c);
    ++out;
    for (size_t i = 0; i < nameLength; ++i)
        *out++ = lowerAsciiChar(name[i]);
    return k;
}

bool cacheable(const std::string& path) {
    // The serial port map is computed from the machine on every read.
    return path.size() < 8 || strncasecmp(path.c_str(), "Hardware", 8) != 0;
}

} // namespace

LONG cachedRead(HKEY root, const std::string& path, const char* name, std::string& out,
                LONG (*read)(HKEY, const std::string&, const char*, std::string&)) {
    // Inside a transaction a read may see what is not committed yet: never keep it.
    if (!cacheable(path) || K4RegistryInTransaction())
        return read(root, path, name, out);
    Cache& c = cache();
    const std::string key = cacheKey(root, path, name);
    long long before;
    {
        std::lock_guard lock(c.mutex);
        before = c.version();
        if (before < 0)
            return read(root, path, name, out);
        if (auto it = c.m_entries.find(key); it != c.m_entries.end()) {
            if (it->second.status == ERROR_SUCCESS)
                out = it->second.value;
            return it->second.status;
        }
    }
    std::string value;
    const LONG rc = read(root, path, name, value);
    if (rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND) {
        std::lock_guard lock(c.mutex);
        // Kept only if nothing was committed since the version was taken before the read.
        if (c.m_version == before)
            c.m_entries[key] = {rc, value};
    }
    if (rc == ERROR_SUCCESS)
        out = std::move(value);
    return rc;
}

void invalidateReadCache() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.m_entries.clear();
    c.m_version = -2;
}

void resetReadCache() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.close();
}

} // namespace k4store
