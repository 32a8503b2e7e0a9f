// The read cache over the registry's shared change counter and SQLite's data version (see
// ReadCache.h).
#include "platform/k4epaapi/ReadCache.h"

#include "platform/win/RegistryChangeCounter.h"
#include "platform/win/RegistryFile.h"
#include "platform/win/RegistryTransaction.h"

#include <sqlite3.h>
#include <strings.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <mutex>
#include <pthread.h>
#include <unordered_map>

namespace k4store {

namespace {

// How long a commit of a program that does not bump the counter (the sqlite3 shell, say) may
// stay unseen.
constexpr std::int64_t kForeignCheckNs = 50'000'000;

std::atomic<bool> forked{false};

struct Entry {
    LONG status;
    std::string value;
    std::string name; // of an enumerated value
};

// What is kept of one key (root and path).
struct KeyEntries {
    std::unordered_map<std::string, Entry> values;       // by value name in lower case
    std::unordered_map<unsigned long, Entry> enumerated; // by index
};

std::int64_t nowNs() {
    // The coarse clock is read without a system call; its few milliseconds of grain are plenty.
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &ts);
    return static_cast<std::int64_t>(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

char lowerAsciiChar(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lowerName(const char* name) {
    std::string k(name);
    std::transform(k.begin(), k.end(), k.begin(), lowerAsciiChar);
    return k;
}

bool cacheable(const std::string& path) {
    // The serial port map is computed from the machine on every read.
    return path.size() < 8 || strncasecmp(path.c_str(), "Hardware", 8) != 0;
}

// One entry per key, however its path is spelt: the registry ignores the case and empty parts
// of a path, and a change kept after a commit must reach every spelling of its key.
std::string keyOf(HKEY root, const std::string& path) {
    std::string k(1, root == HKEY_CURRENT_USER ? 'u' : 'm');
    k.reserve(path.size() + 1);
    for (const char c : path) {
        if (c == '\\' && (k.size() == 1 || k.back() == '\\'))
            continue;
        k += lowerAsciiChar(c);
    }
    if (k.size() > 1 && k.back() == '\\')
        k.pop_back();
    return k;
}

class Cache {
public:
    // Brings the entries up to date with the registry file before a read: empties them when a
    // write of this library moved the shared counter since, and, at least every 50 ms, when
    // SQLite's data version shows a commit of any connection. Without a counter it can trust,
    // it asks the data version every time. False when the file cannot be watched at all (then
    // nothing may be kept).
    bool fresh() {
        dropIfForked();
        if (const unsigned long resets = K4RegistryResetCount(); m_db == nullptr || resets != m_resets) {
            close();
            if (!open())
                return false;
            m_resets = resets;
        }
        const std::int64_t now = nowNs();
        if (m_counter.isOpen()) {
            const std::uint64_t count = m_counter.load();
            if ((count & k4registry::ChangeCounter::kRetired) == 0 && now - m_checkedAt < kForeignCheckNs) {
                if (count != m_count) {
                    clear();
                    m_count = count;
                }
                return true;
            }
        }
        // The slow look, also when the counter was retired or its file is no longer the mapped one.
        if (!m_counter.isOpen() || (m_counter.load() & k4registry::ChangeCounter::kRetired) != 0 ||
            !m_counter.current())
            m_counter.open(m_path);
        if (m_counter.isOpen()) {
            // Taken before the data version: a write that commits after that look bumps it later.
            const std::uint64_t count = m_counter.load();
            if (count != m_count) {
                clear();
                m_count = count;
            }
        }
        return checkVersion(now);
    }

    void close() {
        dropIfForked();
        if (m_stmt != nullptr)
            sqlite3_finalize(m_stmt);
        if (m_db != nullptr)
            sqlite3_close(m_db);
        m_stmt = nullptr;
        m_db = nullptr;
        m_counter.close();
        m_version = -1;
        clear();
    }

    // See keepChangesOfCommit.
    void keep(const k4registry::ChangeCounter::Bump& bump, const std::vector<ValueChange>& changes) {
        dropIfForked();
        // Up to date with the count right before the commit's bump, on the file it counted in, and
        // that bump the only one since: then nothing but these changes can be missing. (A commit
        // of another process before this one bumps after its own commit; that bump still comes
        // and empties the entries at the next read.)
        const bool current = m_db != nullptr && K4RegistryResetCount() == m_resets && bump.done &&
                             m_counter.maps(bump) && m_count == bump.before &&
                             m_counter.load() == bump.before + 1;
        const bool known = std::all_of(changes.begin(), changes.end(), [](const ValueChange& c) {
            return c.root == HKEY_LOCAL_MACHINE || c.root == HKEY_CURRENT_USER;
        });
        if (!current || !known) {
            clear();
            return;
        }
        for (const ValueChange& c : changes) {
            if (!cacheable(c.path))
                continue;
            KeyEntries& k = entriesOf(c.root, c.path);
            // Indexes of the enumeration may have moved with a new or removed value.
            k.enumerated.clear();
            if (c.deleted)
                k.values.erase(lowerName(c.name.c_str()));
            else
                k.values[lowerName(c.name.c_str())] = Entry{ERROR_SUCCESS, c.value, {}};
        }
        m_count = bump.before + 1;
        // A read that began before the commit may have fetched the old value: it is not kept.
        ++m_epoch;
    }

    // Inside store transaction `serial`, which holds the write lock (nobody else commits until it
    // ends): whether the entries are exactly the state it began with. `version` is the registry
    // connection's data version in the transaction, which moves only with other connections'
    // commits; commits of this process's own connection outside store transactions move the
    // change counter. Entries kept while neither moved since a transaction that confirmed them
    // (or since the entries were emptied) are exact; otherwise they are emptied, which is exact.
    bool confirmedFor(unsigned long serial) const { return serial != 0 && m_baseTransaction == serial; }
    bool confirm(unsigned long serial, long long version) {
        if (version < 0 || !fresh() || !m_counter.isOpen())
            return false;
        if (m_baseVersion != version) {
            clear();
            m_baseVersion = version;
        }
        m_baseTransaction = serial;
        return true;
    }

    void clear() {
        m_baseVersion = -1;
        m_baseTransaction = 0;
        m_keys.clear();
        for (Recent& r : m_recent)
            r.entries = nullptr;
        ++m_epoch;
    }

    // The entries of `path` below `root`, made when missing. A page reads many values of a few
    // keys (the device's, the user's settings) over and over: the keys asked for last are found
    // again by their spelling, without lower-casing and hashing.
    KeyEntries& entriesOf(HKEY root, const std::string& path) {
        for (const Recent& r : m_recent)
            if (r.entries != nullptr && r.root == root && r.path == path)
                return *r.entries;
        Recent& r = m_recent[m_nextRecent];
        m_nextRecent = (m_nextRecent + 1) % kRecentKeys;
        // Node-based: the entries stay where they are while other keys come and go.
        r.entries = &m_keys[keyOf(root, path)];
        r.root = root;
        r.path = path;
        return *r.entries;
    }

    std::mutex mutex;
    // Moves whenever the entries are emptied: a value read meanwhile is not kept.
    std::uint64_t m_epoch = 0;

private:
    void dropIfForked() {
        if (forked.exchange(false)) {
            // A connection must not cross fork(): leave the parent's handle alone, open anew.
            // The counter's mapping is shared memory and stays valid in the child.
            m_db = nullptr;
            m_stmt = nullptr;
        }
    }

    bool open() {
        m_path = K4RegistryFilePath();
        // Only a regular file is watched: opening a FIFO would wait for a writer forever.
        struct stat st {};
        if (::stat(m_path.c_str(), &st) != 0 || !S_ISREG(st.st_mode))
            return false;
        if (sqlite3_open_v2(m_path.c_str(), &m_db, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr) !=
                SQLITE_OK ||
            sqlite3_prepare_v2(m_db, "PRAGMA data_version", -1, &m_stmt, nullptr) != SQLITE_OK) {
            close();
            return false;
        }
        m_counter.open(m_path);
        m_count = m_counter.isOpen() ? m_counter.load() : 0;
        m_checkedAt = 0;
        return true;
    }

    bool checkVersion(std::int64_t now) {
        long long v = -1;
        if (sqlite3_step(m_stmt) == SQLITE_ROW)
            v = sqlite3_column_int64(m_stmt, 0);
        sqlite3_reset(m_stmt);
        if (v < 0) {
            clear();
            m_version = -1;
            return false;
        }
        if (v != m_version) {
            clear();
            m_version = v;
        }
        m_checkedAt = now;
        return true;
    }

    static constexpr std::size_t kRecentKeys = 4;
    struct Recent {
        KeyEntries* entries = nullptr;
        HKEY root = nullptr;
        std::string path;
    };

    std::unordered_map<std::string, KeyEntries> m_keys;
    Recent m_recent[kRecentKeys];
    std::size_t m_nextRecent = 0;
    sqlite3* m_db = nullptr;
    sqlite3_stmt* m_stmt = nullptr;
    std::string m_path;
    unsigned long m_resets = 0;
    k4registry::ChangeCounter m_counter;
    std::uint64_t m_count = 0;
    long long m_version = -1;
    std::int64_t m_checkedAt = 0;
    // The data version of the registry connection for which the entries are exact (-1: none)
    // and the store transaction that last confirmed it.
    long long m_baseVersion = -1;
    unsigned long m_baseTransaction = 0;
};

Cache& cache() {
    // Never destroyed: reads may come while the process exits.
    static Cache* c = [] {
        ::pthread_atfork(nullptr, nullptr, [] { forked = true; });
        return new Cache;
    }();
    return *c;
}

// Looks `key` up in the entries of the key that `select` picks, else asks `fetch` and keeps its
// answer when its status is one of `keep`. Needs `path` cacheable and the thread outside a
// registry transaction.
template <class Key, class Select, class Fetch>
Entry throughCache(HKEY root, const std::string& path, const Key& key, Select select,
                   std::initializer_list<LONG> keep, Fetch fetch) {
    Cache& c = cache();
    std::uint64_t epoch;
    {
        std::lock_guard lock(c.mutex);
        if (!c.fresh())
            return fetch();
        auto& entries = select(c.entriesOf(root, path));
        if (auto it = entries.find(key); it != entries.end())
            return it->second;
        epoch = c.m_epoch;
    }
    Entry e = fetch();
    if (std::find(keep.begin(), keep.end(), e.status) != keep.end()) {
        std::lock_guard lock(c.mutex);
        // Kept only if nothing emptied the entries since the look before the read; a write that
        // commits after that look moves the counter, so the next read empties them.
        if (c.m_epoch == epoch)
            select(c.entriesOf(root, path)).emplace(key, e);
    }
    return e;
}

} // namespace

LONG cachedRead(HKEY root, const std::string& path, const char* name, std::string& out,
                LONG (*read)(HKEY, const std::string&, const char*, std::string&)) {
    // Inside a transaction a read may see what is not committed yet: never keep it.
    if (!cacheable(path) || K4RegistryInTransaction())
        return read(root, path, name, out);
    Entry e = throughCache(
        root, path, lowerName(name), [](KeyEntries & k) -> auto& { return k.values; },
        {ERROR_SUCCESS, ERROR_FILE_NOT_FOUND},
        [&] {
            Entry fetched{ERROR_SUCCESS, {}, {}};
            fetched.status = read(root, path, name, fetched.value);
            return fetched;
        });
    if (e.status == ERROR_SUCCESS)
        out = std::move(e.value);
    return e.status;
}

namespace {

bool sameNameNoCase(const std::string& a, const char* b) {
    const std::size_t n = std::strlen(b);
    if (a.size() != n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (lowerAsciiChar(a[i]) != lowerAsciiChar(b[i]))
            return false;
    return true;
}

} // namespace

LONG cachedReadInTransaction(HKEY root, const std::string& path, const char* name, std::string& out,
                             LONG (*read)(HKEY, const std::string&, const char*, std::string&),
                             const std::vector<ValueChange>& pending, unsigned long serial) {
    // The transaction's own change of the value, the last one.
    for (auto it = pending.rbegin(); it != pending.rend(); ++it) {
        if (it->root != root || !sameNameNoCase(it->name, name) ||
            (it->path != path && keyOf(it->root, it->path) != keyOf(root, path)))
            continue;
        if (it->deleted)
            return ERROR_FILE_NOT_FOUND;
        out = it->value;
        return ERROR_SUCCESS;
    }
    if (!cacheable(path) || (root != HKEY_LOCAL_MACHINE && root != HKEY_CURRENT_USER))
        return read(root, path, name, out);
    Cache& c = cache();
    const std::string lname = lowerName(name);
    std::unique_lock lock(c.mutex);
    if (!c.confirmedFor(serial)) {
        lock.unlock();
        const long long version = K4RegistryDataVersion();
        lock.lock();
        if (!c.confirm(serial, version)) {
            lock.unlock();
            return read(root, path, name, out);
        }
    }
    auto& values = c.entriesOf(root, path).values;
    if (auto it = values.find(lname); it != values.end()) {
        if (it->second.status == ERROR_SUCCESS)
            out = it->second.value;
        return it->second.status;
    }
    const std::uint64_t epoch = c.m_epoch;
    lock.unlock();
    // Not changed by the transaction: what it reads is the committed value, kept after its end too.
    Entry e{ERROR_SUCCESS, {}, {}};
    e.status = read(root, path, name, e.value);
    if (e.status == ERROR_SUCCESS || e.status == ERROR_FILE_NOT_FOUND) {
        lock.lock();
        if (c.m_epoch == epoch && c.confirmedFor(serial))
            c.entriesOf(root, path).values.emplace(lname, e);
        lock.unlock();
    }
    if (e.status == ERROR_SUCCESS)
        out = std::move(e.value);
    return e.status;
}

LONG cachedEnum(HKEY root, const std::string& path, unsigned long index, std::string& name, std::string& data,
                LONG (*enumerate)(HKEY, const std::string&, unsigned long, std::string&, std::string&)) {
    if (!cacheable(path) || K4RegistryInTransaction())
        return enumerate(root, path, index, name, data);
    Entry e = throughCache(
        root, path, index, [](KeyEntries & k) -> auto& { return k.enumerated; },
        {ERROR_SUCCESS, ERROR_NO_MORE_ITEMS, ERROR_FILE_NOT_FOUND},
        [&] {
            Entry fetched{ERROR_SUCCESS, {}, {}};
            fetched.status = enumerate(root, path, index, fetched.name, fetched.value);
            return fetched;
        });
    if (e.status == ERROR_SUCCESS) {
        name = std::move(e.name);
        data = std::move(e.value);
    }
    return e.status;
}

void invalidateReadCache() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.clear();
}

void keepChangesOfCommit(const k4registry::ChangeCounter::Bump& bump,
                         const std::vector<ValueChange>& changes) {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.keep(bump, changes);
}

void resetReadCache() {
    Cache& c = cache();
    std::lock_guard lock(c.mutex);
    c.close();
}

} // namespace k4store
