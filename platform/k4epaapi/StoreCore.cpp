// The store's start-up (catalog, embedded default devices), its registry access, the failure
// switches and the observers.
#include "platform/k4epaapi/StoreCore.h"

#include "platform/k4epaapi/ReadCache.h"

#include "platform/win/Locale.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryTransaction.h"

#include "platform/win/Library.h"

#include <dlfcn.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <vector>

namespace k4store {

namespace {

struct Failure {
    std::string operation;
    std::string target; // empty: every call
    K4STATUS status;
};

struct State {
    std::mutex mutex;
    bool started = false;
    K4STATUS status = K4_STORE_OK;
    std::string message;
    std::shared_ptr<const Catalog> catalog;
    std::map<int, K4StoreObserver> observers;
    int nextObserver = 1;
    std::vector<Failure> failures;
    std::vector<HMODULE> modules;
    bool defaultsSettled = false;
    std::string defaultsReport;
};

// Never destroyed: add-on modules and observers may still call in while the process exits.
State& state() {
    static State* s = new State;
    return *s;
}

// Gives a registry that has no logical-device key at all one device per default template, all of
// them in one transaction. Any other answer (busy, not a database, unreadable) leaves the
// registry alone: writing the templates then would put them over the user's devices. Returns
// whether the question is settled (true also for a failure that will not go away by itself).
bool createDefaultDevices(const Catalog& catalog, std::string& reported) {
    LONG rc = ERROR_SUCCESS;
    {
        RegKey devices;
        rc = devices.open(HKEY_LOCAL_MACHINE, kLogDevicesKey, KEY_READ);
    }
    if (rc == ERROR_FILE_NOT_FOUND) {
        K4RegistryTransaction txn;
        rc = txn.status();
        if (rc == ERROR_SUCCESS) {
            // Asked again under the write lock: another process may have just made them.
            RegKey devices;
            rc = devices.open(HKEY_LOCAL_MACHINE, kLogDevicesKey, KEY_READ);
        }
        if (rc == ERROR_FILE_NOT_FOUND) {
            rc = ERROR_SUCCESS;
            if (const auto* templates = catalog.templates(K4_STORE_DEFAULT_TEMPLATES)) {
                for (const Template& t : *templates) {
                    if (!validDeviceName(t.name.c_str()))
                        continue;
                    for (const auto& [name, value] : t.values)
                        if (rc == ERROR_SUCCESS)
                            rc = regSet(HKEY_LOCAL_MACHINE, deviceKey(t.name), name.c_str(), value);
                    if (rc == ERROR_SUCCESS)
                        rc = regSet(HKEY_LOCAL_MACHINE, ndiKey(t.name), kDefLogDeviceEntry, t.name);
                }
            }
            if (rc == ERROR_SUCCESS) {
                RegKey created;
                rc = created.create(HKEY_LOCAL_MACHINE, kLogDevicesKey);
            }
            if (rc == ERROR_SUCCESS)
                rc = txn.commit();
            invalidateReadCache();
        }
    }
    if (rc == ERROR_SUCCESS)
        return true;
    const std::string line = "K4EPAAPI: the registry's logical devices cannot be read (status " +
                             std::to_string(rc) + "); the default devices are not written\n";
    if (line != reported) {
        OutputDebugStringA(line.c_str());
        reported = line;
    }
    // A lock of another process ends; the next call looks again.
    return rc != ERROR_BUSY;
}

std::string installedCatalogPath() {
    // Installed, the library sits in <prefix>/lib/k4epmpix and the catalog in
    // <prefix>/share/k4epmpix/catalog.
    Dl_info info{};
    if (dladdr(reinterpret_cast<void*>(&installedCatalogPath), &info) == 0 || info.dli_fname == nullptr)
        return {};
    std::error_code ec;
    const auto lib = std::filesystem::weakly_canonical(info.dli_fname, ec).parent_path();
    const auto share = lib.parent_path().parent_path() / "share" / "k4epmpix" / "catalog";
    return std::filesystem::is_directory(share, ec) ? share.string() : std::string();
}

void setFailure(State& s, const std::string& operation, const std::string& target, K4STATUS status) {
    const std::string t = target == "*" ? std::string() : target;
    std::erase_if(s.failures, [&](const Failure& f) {
        return equalsNoCase(f.operation, operation) && equalsNoCase(f.target, t);
    });
    if (status != K4_STORE_OK)
        s.failures.push_back({operation, t, status});
}

// K4_STORE_FAIL="operation[:target]=status;...", so that a run in another process (a script of
// k4pgpc, a driver test) can make store calls fail like a test in this process does.
void addFailuresFromEnvironment(State& s) {
    const char* env = std::getenv("K4_STORE_FAIL");
    if (env == nullptr)
        return;
    const std::string switches = env;
    size_t start = 0;
    while (start <= switches.size()) {
        const size_t end = std::min(switches.find(';', start), switches.size());
        const std::string item = switches.substr(start, end - start);
        start = end + 1;
        const size_t eq = item.rfind('=');
        if (eq == std::string::npos || eq == 0)
            continue;
        std::string operation = item.substr(0, eq), target;
        if (const size_t colon = operation.find(':'); colon != std::string::npos) {
            target = operation.substr(colon + 1);
            operation.resize(colon);
        }
        char* tail = nullptr;
        const long status = std::strtol(item.c_str() + eq + 1, &tail, 10);
        if (tail != item.c_str() + eq + 1 && *tail == '\0')
            setFailure(s, operation, target, static_cast<K4STATUS>(status));
    }
}

} // namespace

RegKey::~RegKey() {
    if (m_key != nullptr)
        RegCloseKey(m_key);
}

LONG RegKey::open(HKEY root, const std::string& path, REGSAM access) {
    return RegOpenKeyExA(root, path.c_str(), 0, access, &m_key);
}

LONG RegKey::create(HKEY root, const std::string& path) {
    DWORD disposition = 0;
    return RegCreateKeyExA(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS, nullptr,
                           &m_key, &disposition);
}

namespace {

// The text of a value: strings without their terminator, DWORDs as decimal text.
std::string valueText(DWORD type, const char* data, DWORD size) {
    if (type == REG_DWORD && size >= sizeof(DWORD)) {
        DWORD v = 0;
        std::memcpy(&v, data, sizeof v);
        return std::to_string(v);
    }
    std::string s(data, size);
    if (type == REG_SZ || type == REG_EXPAND_SZ) {
        const auto nul = s.find('\0');
        if (nul != std::string::npos)
            s.resize(nul);
    }
    return s;
}

// One value of `path` below `root`, as text: one registry call, without a handle.
LONG readFromRegistry(HKEY root, const std::string& path, const char* name, std::string& out) {
    char small[512];
    DWORD type = 0, size = sizeof small;
    LONG rc = RegGetValueA(root, path.c_str(), name, RRF_RT_ANY, &type, small, &size);
    if (rc == ERROR_SUCCESS) {
        out = valueText(type, small, size);
        return rc;
    }
    // Long values: ask again with the size the registry reported.
    for (int attempt = 0; rc == ERROR_MORE_DATA && attempt < 4; ++attempt) {
        std::vector<char> big(size + 1);
        DWORD bigSize = size;
        rc = RegGetValueA(root, path.c_str(), name, RRF_RT_ANY, &type, big.data(), &bigSize);
        if (rc == ERROR_SUCCESS) {
            out = valueText(type, big.data(), bigSize);
            return rc;
        }
        size = bigSize;
    }
    return rc;
}

struct Change {
    K4StoreChange change;
    std::string device, name, value;
};

// This thread's open store transaction: the changes told to the observers at its commit, and
// what its registry writes did, so that the read cache may keep its entries after the commit.
struct PendingChanges {
    int depth = 0;
    unsigned long serial = 0; // of the outermost transaction, never 0
    std::vector<Change> changes;
    std::vector<ValueChange> values;
    unsigned long writeCalls = 0; // every registry write call, failed ones included
};

thread_local PendingChanges t_pending;
// t_pending.depth > 0, for the reads' check: a plain flag needs no initialisation call per access.
thread_local bool t_inStoreTransaction = false;
std::atomic<unsigned long> g_transactions{0};

// Notes a registry write call of the store transaction; a failed one changed nothing.
void noteWrite(LONG rc, HKEY root, const std::string& path, const char* name, bool deleted,
               const std::string& value) {
    ++t_pending.writeCalls;
    if (rc == ERROR_SUCCESS)
        t_pending.values.push_back({root, path, name, deleted, value.substr(0, value.find('\0'))});
}

} // namespace

LONG regGet(HKEY root, const std::string& path, const char* name, std::string& out) {
    if (t_inStoreTransaction) {
        // Through the cache only while the store knows every write of the transaction.
        if (t_pending.writeCalls == K4RegistryTransactionWrites())
            return cachedReadInTransaction(root, path, name, out, &readFromRegistry, t_pending.values,
                                           t_pending.serial);
        return readFromRegistry(root, path, name, out);
    }
    return cachedRead(root, path, name, out, &readFromRegistry);
}

namespace {

// What the cache does not hold is not looked up for an equal-write check.
constexpr LONG kNotCached = ERROR_CANTREAD;

LONG notCached(HKEY, const std::string&, const char*, std::string&) {
    return kNotCached;
}

// Inside a store transaction the registry's write lock is held and the cache confirmed for it,
// so a value the cache (or the transaction itself) holds with the same text is the file's value:
// writing it again would change nothing but cost a statement (a profile at an unchanged rate
// rewrites most of its set).
bool holdsAlready(HKEY root, const std::string& path, const char* name, const std::string& value) {
    if (!t_inStoreTransaction || t_pending.writeCalls != K4RegistryTransactionWrites() ||
        value.find('\0') != std::string::npos)
        return false;
    std::string current;
    return cachedReadInTransaction(root, path, name, current, &notCached, t_pending.values,
                                   t_pending.serial) == ERROR_SUCCESS &&
           current == value;
}

// A write of its own runs as a store transaction of that one write: the commit tells the read
// cache what changed, so that the cache keeps what it holds instead of starting empty (a page
// reads its values again after each change). Not inside a registry transaction of a caller,
// whose commit the store does not see.
template <class Write> bool ranAsOneWrite(Write write, LONG& rc) {
    if (t_pending.depth > 0 || K4RegistryInTransaction())
        return false;
    rc = ERROR_SUCCESS;
    const K4STATUS st = runStoreTransaction([&]() -> K4STATUS {
        rc = write();
        return rc;
    });
    if (rc == ERROR_SUCCESS)
        rc = st;
    return true;
}

} // namespace

LONG regSet(HKEY root, const std::string& path, const char* name, const std::string& value) {
    if (LONG rc; ranAsOneWrite([&] { return regSet(root, path, name, value); }, rc))
        return rc;
    // Inside a store transaction the cache learns of the write at the commit.
    const bool inStoreTransaction = t_pending.depth > 0;
    if (inStoreTransaction && holdsAlready(root, path, name, value))
        return ERROR_SUCCESS;
    if (!inStoreTransaction)
        invalidateReadCache();
    // The key (made when missing) and the value in one registry transaction.
    const LONG rc = RegSetKeyValueA(root, path.c_str(), name, REG_SZ, value.c_str(),
                                    static_cast<DWORD>(value.size() + 1));
    if (inStoreTransaction)
        noteWrite(rc, root, path, name, false, value);
    return rc;
}

LONG regDel(HKEY root, const std::string& path, const char* name) {
    if (LONG rc; ranAsOneWrite([&] { return regDel(root, path, name); }, rc))
        return rc;
    const bool inStoreTransaction = t_pending.depth > 0;
    if (!inStoreTransaction)
        invalidateReadCache();
    RegKey key;
    if (LONG rc = key.open(root, path, KEY_SET_VALUE); rc != ERROR_SUCCESS)
        return rc;
    const LONG rc = RegDeleteValueA(key.get(), name);
    if (inStoreTransaction)
        noteWrite(rc, root, path, name, true, std::string());
    return rc;
}

namespace {

LONG enumFromRegistry(HKEY root, const std::string& path, unsigned long index, std::string& name,
                      std::string& data) {
    RegKey key;
    if (LONG rc = key.open(root, path, KEY_QUERY_VALUE); rc != ERROR_SUCCESS)
        return rc;
    std::vector<char> nameBuf(16384);
    std::vector<char> dataBuf(4096);
    for (int attempt = 0; attempt < 4; ++attempt) {
        DWORD nameSize = static_cast<DWORD>(nameBuf.size());
        DWORD dataSize = static_cast<DWORD>(dataBuf.size());
        DWORD type = 0;
        const LONG rc = RegEnumValueA(key.get(), static_cast<DWORD>(index), nameBuf.data(), &nameSize,
                                      nullptr, &type, reinterpret_cast<LPBYTE>(dataBuf.data()), &dataSize);
        if (rc == ERROR_MORE_DATA) {
            dataBuf.resize(std::max<size_t>(dataSize + 1, dataBuf.size() * 4));
            continue;
        }
        if (rc != ERROR_SUCCESS)
            return rc;
        name.assign(nameBuf.data(), std::min<size_t>(nameSize, nameBuf.size()));
        data = valueText(type, dataBuf.data(), dataSize);
        return rc;
    }
    return ERROR_MORE_DATA;
}

} // namespace

LONG regEnum(HKEY root, const std::string& path, unsigned long index, std::string& name, std::string& data) {
    return cachedEnum(root, path, index, name, data, &enumFromRegistry);
}

bool validDeviceName(const char* device) {
    if (device == nullptr || device[0] == '\0')
        return false;
    const size_t n = std::strlen(device);
    if (n > 255)
        return false;
    for (size_t i = 0; i < n; ++i) {
        const auto c = static_cast<unsigned char>(device[i]);
        if (c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

std::string deviceKey(const std::string& device) {
    return std::string(kLogDevicesKey) + "\\" + device;
}

std::string ndiKey(const std::string& device) {
    return deviceKey(device) + "\\" + kNdiSubkey;
}

K4STATUS deliver(const std::string& text, char* buffer, unsigned long* length) {
    if (length == nullptr)
        return K4_STORE_INVALID_PARAMETER;
    if (buffer == nullptr || *length == 0) {
        *length = static_cast<unsigned long>(text.size() + 1);
        return K4_STORE_MORE_DATA;
    }
    const size_t n = std::min<size_t>(text.size(), *length - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
    *length = static_cast<unsigned long>(n + 1);
    return K4_STORE_OK;
}

std::string languageCode() {
    char letter = 'B';
    GetLanguage(letter);
    return K4LanguageCodeOfLetter(letter);
}

K4STATUS begin(const char* operation, const char* target1, const char* target2,
               std::shared_ptr<const Catalog>& catalog) {
    if (K4STATUS st = K4StoreStart(); st != K4_STORE_OK)
        return st;
    State& s = state();
    std::lock_guard lock(s.mutex);
    for (const Failure& f : s.failures) {
        if (!equalsNoCase(f.operation, operation))
            continue;
        if (f.target.empty() || (target1 != nullptr && equalsNoCase(f.target, target1)) ||
            (target2 != nullptr && equalsNoCase(f.target, target2)))
            return f.status;
    }
    catalog = s.catalog;
    return catalog ? K4_STORE_OK : K4_STORE_CATALOG_BROKEN;
}

namespace {

void tellObservers(K4StoreChange change, const std::string& device, const std::string& name,
                   const std::string& value) {
    std::vector<K4StoreObserver> observers;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        for (const auto& [id, o] : s.observers)
            observers.push_back(o);
    }
    // Called without the lock, so that an observer may use the store.
    for (const auto& o : observers)
        o(change, device, name, value);
}

} // namespace

void notify(K4StoreChange change, const std::string& device, const std::string& name,
            const std::string& value) {
    if (t_pending.depth > 0) {
        t_pending.changes.push_back({change, device, name, value});
        return;
    }
    tellObservers(change, device, name, value);
}

void keepModule(HMODULE module) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.modules.push_back(module);
}

} // namespace k4store

using namespace k4store;

std::string K4StoreDefaultCatalogPath() {
    if (std::string installed = installedCatalogPath(); !installed.empty())
        return installed;
#ifdef K4_CATALOG_SOURCE_DIR
    return K4_CATALOG_SOURCE_DIR;
#else
    return "catalog";
#endif
}

K4STATUS K4StoreStart() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    if (s.started) {
        if (s.status == K4_STORE_OK && !s.defaultsSettled)
            s.defaultsSettled = createDefaultDevices(*s.catalog, s.defaultsReport);
        return s.status;
    }
    const char* env = std::getenv("K4_CATALOG");
    const std::string path = env != nullptr && *env != '\0' ? std::string(env) : K4StoreDefaultCatalogPath();
    auto catalog = std::make_shared<Catalog>();
    std::string error;
    s.started = true;
    if (!catalog->load(path, error)) {
        s.status = K4_STORE_CATALOG_BROKEN;
        s.message = "K4EPAAPI: the catalog is broken, the store does not start: " + error;
        s.catalog.reset();
        OutputDebugStringA((s.message + "\n").c_str());
        return s.status;
    }
    s.status = K4_STORE_OK;
    s.message.clear();
    s.catalog = catalog;
    addFailuresFromEnvironment(s);
    s.defaultsSettled = createDefaultDevices(*catalog, s.defaultsReport);
    return s.status;
}

std::string K4StoreStartMessage() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    return s.message;
}

void K4StoreShutdown() {
    std::vector<HMODULE> modules;
    {
        State& s = state();
        std::lock_guard lock(s.mutex);
        modules.swap(s.modules);
        s.started = false;
        s.status = K4_STORE_OK;
        s.message.clear();
        s.catalog.reset();
        s.defaultsSettled = false;
        s.defaultsReport.clear();
    }
    resetReadCache();
    for (auto it = modules.rbegin(); it != modules.rend(); ++it)
        FreeLibrary(*it);
}

K4STATUS K4StoreTransaction(const std::function<K4STATUS()>& body) {
    // Started outside, so that the default devices of a first start never depend on the body.
    if (K4STATUS st = K4StoreStart(); st != K4_STORE_OK)
        return st;
    return runStoreTransaction(body);
}

namespace k4store {

unsigned long storeTransactionSerial() {
    return t_pending.depth > 0 ? t_pending.serial : 0;
}

K4STATUS runStoreTransaction(const std::function<K4STATUS()>& body) {
    if (t_pending.depth > 0) {
        // Joins the outer transaction; a failure here makes the outer one keep nothing.
        K4RegistryTransaction inner;
        const K4STATUS st = body();
        return st == K4_STORE_OK ? inner.commit() : st;
    }
    std::vector<Change> changes;
    std::vector<ValueChange> values;
    K4STATUS st = K4_STORE_OK;
    {
        K4RegistryTransaction txn;
        if ((st = txn.status()) != K4_STORE_OK)
            return st;
        t_pending = PendingChanges{};
        t_pending.depth = 1;
        t_pending.serial = ++g_transactions;
        t_inStoreTransaction = true;
        try {
            st = body();
        } catch (...) {
            t_inStoreTransaction = false;
            t_pending = PendingChanges{};
            invalidateReadCache();
            throw;
        }
        changes.swap(t_pending.changes);
        values.swap(t_pending.values);
        const unsigned long writeCalls = t_pending.writeCalls;
        t_inStoreTransaction = false;
        t_pending = PendingChanges{};
        if (st == K4_STORE_OK)
            st = txn.commit();
        // The cache keeps its entries only when it knows every write the commit kept: a write
        // of the body straight to the registry, or any failure, and it starts anew.
        if (st == K4_STORE_OK && txn.writes() == writeCalls)
            keepChangesOfCommit(txn.bump(), values);
        else
            invalidateReadCache();
    }
    if (st != K4_STORE_OK)
        return st;
    for (const Change& c : changes)
        tellObservers(c.change, c.device, c.name, c.value);
    return K4_STORE_OK;
}

} // namespace k4store

int K4StoreAddObserver(K4StoreObserver observer) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    const int id = s.nextObserver++;
    s.observers.emplace(id, std::move(observer));
    return id;
}

void K4StoreRemoveObserver(int id) {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.observers.erase(id);
}

void K4StoreSetFailure(const char* operation, const char* target, K4STATUS status) {
    if (operation == nullptr)
        return;
    State& s = state();
    std::lock_guard lock(s.mutex);
    setFailure(s, operation, target != nullptr ? target : "", status);
}

void K4StoreClearFailures() {
    State& s = state();
    std::lock_guard lock(s.mutex);
    s.failures.clear();
}
