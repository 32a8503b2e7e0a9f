// The registry calls on one SQLite file: key handles, typed values in creation order and the
// Win32 size rules, one transaction per call (RegistryQuery.h); the computed serial port map
// comes from SerialPortMap.
#include "Registry.h"
#include "RegistryFile.h"
#include "RegistryKeys.h"
#include "RegistryQuery.h"
#include "SerialPortMap.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <pwd.h>
#include <string>
#include <unistd.h>
#include <unordered_set>
#include <vector>

using namespace k4registry;

namespace {

constexpr std::uint32_t kHandleMagic = 0x4B345247; // "K4RG"

// The limits of the Windows registry, which every reader of these keys (fixed name buffers,
// recursive walks) may rely on.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxValueNameLength = 16383;

bool withinKeyLimits(const std::string& path) {
    const auto parts = splitPath(path.c_str());
    return parts.size() <= kMaxKeyDepth && std::all_of(parts.begin(), parts.end(), [](const std::string& p) {
               return p.size() <= kMaxKeyNameLength;
           });
}

// Whether a key may be created there: not in or below the computed port map, within the limits.
LONG mayCreate(const KeyRef& k) {
    if (isSerialComm(k) || k.lpath.rfind(std::string(kSerialCommPath) + "\\", 0) == 0)
        return ERROR_ACCESS_DENIED;
    return withinKeyLimits(k.path) ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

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

// Needs registryMutex().
std::unordered_set<const KeyHandle*> g_handles;

// Where the last enumeration of a key stopped, so that the next index goes on from that row
// instead of counting all rows before it again (which makes a whole enumeration quadratic). It
// holds only while nothing changed the file since: our own changes and other connections'
// commits are both checked. Needs registryMutex().
struct EnumCursor {
    int root = -1;
    std::string lpath;
    DWORD index = 0;
    sqlite3_int64 lastId = 0;
    // The key's last row id when the walk began; no row can have come since (any change ends it).
    sqlite3_int64 endId = 0;
    std::string lastPath;
    sqlite3_int64 dataVersion = -1;
    sqlite3_int64 changes = -1;

    static sqlite3_int64 version() {
        Query q("PRAGMA data_version");
        return q.row() ? q.integer(0) : -2;
    }
    bool continues(const KeyRef& k, DWORD i) const {
        return i > 0 && i == index + 1 && k.root == root && k.lpath == lpath &&
               changes == sqlite3_total_changes64(connection().db()) && dataVersion == version();
    }
    void moveTo(const KeyRef& k, DWORD i, sqlite3_int64 id, std::string path) {
        root = k.root;
        lpath = k.lpath;
        index = i;
        lastId = id;
        lastPath = std::move(path);
        changes = sqlite3_total_changes64(connection().db());
        dataVersion = version();
    }
};

EnumCursor g_valueCursor;
EnumCursor g_keyCursor;

// The key a handle and a relative path name; false for a handle that is not one of ours.
// Needs registryMutex().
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

// ---- values ---------------------------------------------------------------------------------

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
    std::lock_guard lock(registryMutex());
    connection().close();
}

// ---- the calls ------------------------------------------------------------------------------

namespace {

// The stored key whose values a call changes: a handle of ours, not the computed port map, and
// not deleted meanwhile. Needs registryMutex().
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
// Needs registryMutex().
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
        if (const LONG st = mayCreate(k); st != ERROR_SUCCESS)
            return st;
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
    std::lock_guard lock(registryMutex());
    g_handles.insert(handle.get());
    *phkResult = reinterpret_cast<HKEY>(handle.release());
    return ERROR_SUCCESS;
}

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    auto handle = std::make_unique<KeyHandle>();
    const LONG st = withDb(false, [&]() -> LONG {
        // Write access is granted only where writes can happen.
        if ((samDesired & (KEY_SET_VALUE | KEY_CREATE_SUB_KEY)) != 0 && connection().readOnly())
            return ERROR_ACCESS_DENIED;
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
    std::lock_guard lock(registryMutex());
    g_handles.insert(handle.get());
    *phkResult = reinterpret_cast<HKEY>(handle.release());
    return ERROR_SUCCESS;
}

LONG K4RegKeyExists(HKEY hKey, LPCSTR lpSubKey) {
    return withDb(false, [&]() -> LONG {
        KeyRef k;
        if (!resolve(hKey, lpSubKey, k))
            return ERROR_INVALID_HANDLE;
        return findKey(k.root, k.lpath) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG K4RegQueryKeyPath(HKEY hKey, std::string& path) {
    path.clear();
    if (rootOf(hKey) != 0)
        return ERROR_SUCCESS;
    std::lock_guard lock(registryMutex());
    const auto* kh = reinterpret_cast<const KeyHandle*>(hKey);
    if (hKey == nullptr || g_handles.count(kh) == 0 || kh->magic != kHandleMagic)
        return ERROR_INVALID_HANDLE;
    path = kh->path;
    return ERROR_SUCCESS;
}

namespace {

// The query of K4RegEnumSubKeysWithValues for `count` values: one row per subkey, with each value
// found through the key's name index, its data where it is text (REG_SZ), else NULL. The texts
// are kept for the process, since the connection keeps its statements by the text's address.
const char* subKeysWithValuesQuery(std::size_t count) {
    static std::map<std::size_t, std::string> s_queries;
    std::string& sql = s_queries[count];
    if (sql.empty()) {
        sql = "SELECT k.name";
        std::string joins;
        for (std::size_t i = 0; i < count; ++i) {
            const std::string v = "v" + std::to_string(i);
            const std::string param = "?" + std::to_string(i + 3);
            sql += ", CASE WHEN " + v + ".type = " + std::to_string(REG_SZ) + " THEN " + v + ".data END";
            joins += " LEFT JOIN vals " + v + " ON " + v + ".key = k.id AND " + v + ".lname = " + param;
        }
        sql += " FROM keys k" + joins +
               " WHERE k.root = ?1 AND k.lparent = ?2 AND k.lpath <> '' ORDER BY k.lpath";
    }
    return sql.c_str();
}

} // namespace

LONG K4RegEnumSubKeysWithValues(
    HKEY hKey, LPCSTR lpSubKey, const std::vector<std::string>& valueNames,
    const std::function<void(std::string_view name, std::span<const std::string_view> values)>& visit) {
    std::vector<std::string> lnames;
    for (const std::string& n : valueNames)
        lnames.push_back(lowerAscii(n));
    const std::size_t fields = 1 + lnames.size();
    // Every row's name and texts one after the other in one buffer, and where each ends: a read of
    // thousands of keys makes no allocation of its own per key.
    std::string texts;
    std::vector<std::size_t> ends;
    const LONG st = withDb(false, [&]() -> LONG {
        texts.clear();
        ends.clear();
        KeyRef k;
        if (!resolve(hKey, lpSubKey, k))
            return ERROR_INVALID_HANDLE;
        if (isSerialComm(k) || computedChildOf(k) != nullptr)
            return ERROR_INVALID_PARAMETER; // computed keys are enumerated one by one
        if (!findKey(k.root, k.lpath))
            return ERROR_FILE_NOT_FOUND;
        Query q(subKeysWithValuesQuery(lnames.size()));
        q.bind(1, k.root).bind(2, k.lpath);
        for (std::size_t i = 0; i < lnames.size(); ++i)
            q.bindKept(static_cast<int>(i + 3), lnames[i]);
        while (q.row()) {
            texts += q.view(0);
            ends.push_back(texts.size());
            for (std::size_t i = 0; i < lnames.size(); ++i) {
                // As a read of the text gives it: up to its terminator (none where it is not text).
                const std::string_view data = q.view(static_cast<int>(i + 1));
                texts += data.substr(0, std::min(data.find('\0'), data.size()));
                ends.push_back(texts.size());
            }
        }
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS)
        return st;
    const std::string_view all = texts;
    std::vector<std::string_view> values(lnames.size());
    std::size_t begin = 0;
    for (std::size_t row = 0; row < ends.size(); row += fields) {
        const std::string_view name = all.substr(begin, ends[row] - begin);
        begin = ends[row];
        for (std::size_t i = 0; i < lnames.size(); ++i) {
            values[i] = all.substr(begin, ends[row + 1 + i] - begin);
            begin = ends[row + 1 + i];
        }
        visit(name, values);
    }
    return ERROR_SUCCESS;
}

LONG RegCloseKey(HKEY hKey) {
    if (rootOf(hKey) != 0)
        return ERROR_SUCCESS;
    std::lock_guard lock(registryMutex());
    auto* kh = reinterpret_cast<KeyHandle*>(hKey);
    if (hKey == nullptr || g_handles.erase(kh) == 0)
        return ERROR_INVALID_HANDLE;
    kh->magic = 0;
    delete kh;
    return ERROR_SUCCESS;
}

namespace {

// Reads value `name` of the stored key `id`. Needs registryMutex() and a call's transaction.
LONG selectValue(sqlite3_int64 id, const std::string& name, DWORD& type, std::string& data) {
    const std::string lname = lowerAscii(name);
    Query q("SELECT type, data FROM vals WHERE key = ?1 AND lname = ?2");
    q.bind(1, id).bindKept(2, lname);
    if (!q.row())
        return ERROR_FILE_NOT_FOUND;
    type = static_cast<DWORD>(q.integer(0));
    data = q.text(1);
    return ERROR_SUCCESS;
}

// Reads value `name` of key `k`; `missingKey` is the status when the key is not stored.
LONG queryValue(const KeyRef& k, const std::string& name, LONG missingKey, LPDWORD lpType, LPBYTE lpData,
                LPDWORD lpcbData) {
    if (isSerialComm(k)) {
        std::vector<std::pair<std::string, std::string>> entries;
        if (const LONG st = readSerialComm(entries, true); st != ERROR_SUCCESS)
            return st;
        for (const auto& [n, v] : entries)
            if (equalNoCase(n, name))
                return putData(REG_SZ, v, lpType, lpData, lpcbData);
        return ERROR_FILE_NOT_FOUND;
    }
    DWORD type = REG_NONE;
    std::string data;
    const LONG st = withDb(false, [&]() -> LONG {
        const auto key = findKey(k.root, k.lpath);
        if (!key)
            return isHardwareParent(k) ? ERROR_FILE_NOT_FOUND : missingKey;
        return selectValue(*key, name, type, data);
    });
    if (st != ERROR_SUCCESS)
        return st;
    return putData(type, data, lpType, lpData, lpcbData);
}

} // namespace

LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData) {
    KeyRef k;
    {
        std::lock_guard lock(registryMutex());
        if (!resolve(hKey, nullptr, k))
            return ERROR_INVALID_HANDLE;
    }
    return queryValue(k, lpValueName ? lpValueName : "", ERROR_KEY_DELETED, lpType, lpData, lpcbData);
}

LONG RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType, LPVOID pvData,
                  LPDWORD pcbData) {
    if (dwFlags != RRF_RT_ANY)
        return ERROR_INVALID_PARAMETER;
    const std::string name = lpValue ? lpValue : "";
    const auto out = static_cast<LPBYTE>(pvData);
    KeyRef k;
    {
        std::lock_guard lock(registryMutex());
        // The key of the shared transaction's last set, named the same way from the same root,
        // needs no lookup (see RegSetKeyValueA); a set never makes the computed port map.
        const Connection& c = connection();
        if (c.sharedDepth > 0 && c.sharedKey.root != nullptr && c.sharedKey.root == hkey &&
            c.sharedKey.sub == (lpSubKey != nullptr ? lpSubKey : "")) {
            DWORD type = REG_NONE;
            std::string data;
            const sqlite3_int64 id = c.sharedKey.id;
            const LONG st = withDb(false, [&] { return selectValue(id, name, type, data); });
            return st != ERROR_SUCCESS ? st : putData(type, data, pdwType, out, pcbData);
        }
        if (!resolve(hkey, lpSubKey, k))
            return ERROR_INVALID_HANDLE;
    }
    return queryValue(k, name, ERROR_FILE_NOT_FOUND, pdwType, out, pcbData);
}

namespace {

// The name and data of a value as they are kept: text without its terminator, whether the caller
// counted it or not. False for a name beyond the limit or data that does not fit its type.
bool storedValue(LPCSTR lpValueName, DWORD type, const void* lpData, DWORD cbData, std::string& name,
                 std::string& data) {
    name = lpValueName ? lpValueName : "";
    if (name.size() > kMaxValueNameLength || (lpData == nullptr && cbData != 0) ||
        (type == REG_DWORD && cbData != 4))
        return false;
    data.assign(static_cast<const char*>(lpData), lpData ? cbData : 0);
    if (isText(type))
        if (const auto nul = data.find('\0'); nul != std::string::npos)
            data.resize(nul);
    return true;
}

// Needs registryMutex() and a write transaction.
void upsertValue(sqlite3_int64 key, const std::string& name, DWORD type, const std::string& data) {
    // An update keeps the row, so a rewritten value keeps its place in the enumeration. It is
    // tried first: an insert that ends in an update would also write the table's row counter
    // (a second page for every commit).
    const std::string lname = lowerAscii(name);
    {
        Query q("UPDATE vals SET type = ?3, data = ?4 WHERE key = ?1 AND lname = ?2");
        q.bind(1, key)
            .bindKept(2, lname)
            .bind(3, static_cast<sqlite3_int64>(type))
            .bindBlobKept(4, data)
            .run();
        if (sqlite3_changes(connection().db()) > 0)
            return;
    }
    Query q("INSERT INTO vals(key, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)");
    q.bind(1, key).bindKept(2, lname).bindKept(3, name).bind(4, static_cast<sqlite3_int64>(type));
    q.bindBlobKept(5, data).run();
}

} // namespace

LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData, DWORD cbData) {
    std::string name, data;
    if (!storedValue(lpValueName, dwType, lpData, cbData, name, data))
        return ERROR_INVALID_PARAMETER;
    return withWriteFailingFirst([&]() -> LONG {
        sqlite3_int64 key = 0;
        if (const LONG st = keyOfValues(hKey, key); st != ERROR_SUCCESS)
            return st;
        upsertValue(key, name, dwType, data);
        return ERROR_SUCCESS;
    });
}

LONG RegSetKeyValueA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, DWORD dwType, LPCVOID lpData,
                     DWORD cbData) {
    std::string name, data;
    if (!storedValue(lpValueName, dwType, lpData, cbData, name, data))
        return ERROR_INVALID_PARAMETER;
    return withWriteFailingFirst([&]() -> LONG {
        Connection& c = connection();
        const char* sub = lpSubKey != nullptr ? lpSubKey : "";
        // Several values of one key in a shared transaction: the key found for the first.
        if (c.sharedDepth > 0 && c.sharedKey.root != nullptr && c.sharedKey.root == hKey &&
            c.sharedKey.sub == sub) {
            upsertValue(c.sharedKey.id, name, dwType, data);
            return ERROR_SUCCESS;
        }
        KeyRef k;
        if (!resolve(hKey, lpSubKey, k))
            return ERROR_INVALID_HANDLE;
        if (const LONG st = mayCreate(k); st != ERROR_SUCCESS)
            return st;
        // The common case, a key that exists, is one lookup.
        sqlite3_int64 key = 0;
        if (const auto found = findKey(k.root, k.lpath)) {
            key = *found;
        } else {
            bool created = false;
            std::string stored;
            key = createKey(k.root, k.path, created, stored);
        }
        // Only a root names the same key for the whole transaction; a handle may be closed and
        // its address taken by another.
        if (c.sharedDepth > 0 && rootOf(hKey) != 0)
            c.sharedKey = {hKey, sub, key};
        upsertValue(key, name, dwType, data);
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
        return sqlite3_changes(connection().db()) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    KeyRef k;
    {
        std::lock_guard lock(registryMutex());
        if (!resolve(hKey, nullptr, k))
            return ERROR_INVALID_HANDLE;
    }
    std::string name;
    DWORD type = REG_NONE;
    std::string data;
    LONG st = ERROR_SUCCESS;
    if (isSerialComm(k)) {
        std::vector<std::pair<std::string, std::string>> entries;
        st = readSerialComm(entries, dwIndex == 0);
        if (st == ERROR_SUCCESS && dwIndex >= entries.size())
            st = ERROR_NO_MORE_ITEMS;
        if (st == ERROR_SUCCESS) {
            name = entries[dwIndex].first;
            data = entries[dwIndex].second;
            type = REG_SZ;
        }
    } else {
        st = withDb(false, [&]() -> LONG {
            auto key = findKey(k.root, k.lpath);
            if (!key)
                return isHardwareParent(k) ? ERROR_NO_MORE_ITEMS : ERROR_KEY_DELETED;
            // The next index of an enumeration goes on from the row before it (a walk along the
            // row ids: "+key" keeps SQLite from the name index, which would sort the whole key for
            // every row); any other index counts from the start. The walk ends at the key's last
            // row: past it, it would read every later row of the file (every other device's
            // values) only to find none of this key. That last row is looked up once, where the
            // walk begins: the name index does not know it, so asking at every step would read
            // the whole key each time.
            const bool next = g_valueCursor.continues(k, dwIndex);
            Query q(
                next ? "SELECT name, type, data, id FROM vals WHERE +key = ?1 AND id > ?2"
                       " AND id <= ?3 ORDER BY id LIMIT 1"
                     : "SELECT name, type, data, id FROM vals WHERE key = ?1 ORDER BY id LIMIT 1 OFFSET ?2");
            q.bind(1, *key).bind(2, next ? g_valueCursor.lastId : static_cast<sqlite3_int64>(dwIndex));
            if (next)
                q.bind(3, g_valueCursor.endId);
            if (!q.row())
                return ERROR_NO_MORE_ITEMS;
            name = q.text(0);
            type = static_cast<DWORD>(q.integer(1));
            data = q.text(2);
            const sqlite3_int64 id = q.integer(3);
            sqlite3_int64 endId = g_valueCursor.endId;
            if (!next) {
                Query last("SELECT max(id) FROM vals WHERE key = ?1");
                last.bind(1, *key);
                endId = last.row() ? last.integer(0) : id;
            }
            g_valueCursor.moveTo(k, dwIndex, id, std::string());
            g_valueCursor.endId = endId;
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
            const bool next = g_keyCursor.continues(k, dwIndex);
            Query q(next ? "SELECT name, lpath FROM keys WHERE root = ?1 AND lparent = ?2 AND lpath <> ''"
                           " AND lpath > ?3 ORDER BY lpath LIMIT 1"
                         : "SELECT name, lpath FROM keys WHERE root = ?1 AND lparent = ?2 AND lpath <> ''"
                           " ORDER BY lpath LIMIT 1 OFFSET ?3");
            q.bind(1, k.root).bind(2, k.lpath);
            if (next)
                q.bind(3, g_keyCursor.lastPath);
            else
                q.bind(3, static_cast<sqlite3_int64>(dwIndex));
            if (!q.row())
                return ERROR_NO_MORE_ITEMS;
            name = q.text(0);
            g_keyCursor.moveTo(k, dwIndex, 0, q.text(1));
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
