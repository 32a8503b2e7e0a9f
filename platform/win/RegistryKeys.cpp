// The key tables of the registry file (see RegistryKeys.h).
#include "RegistryKeys.h"
#include "RegistryQuery.h"

namespace k4registry {

// Folds only the letters A to Z and passes other bytes through, so names that differ in the case
// of an accented letter are different keys. Stored lpath values were folded this way, so lookups
// must fold alike.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

bool equalNoCase(const std::string& a, const std::string& b) {
    return lowerAscii(a) == lowerAscii(b);
}

// Empty parts are dropped: "\Software\\Acme\" gives Software and Acme. Null, "" and "\" give no
// parts, which createKey takes as the root.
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

// The match is exact, so lpath must come already folded; *path is written only when the key is
// found.
std::optional<sqlite3_int64> findKey(int root, const std::string& lpath, std::string* path) {
    Query q("SELECT id, path FROM keys WHERE root = ?1 AND lpath = ?2");
    q.bind(1, root).bindKept(2, lpath);
    if (!q.row())
        return std::nullopt;
    if (path != nullptr)
        *path = q.text(1);
    return q.integer(0);
}

// Walks down from the root, inserting what is missing. With "Software" stored, "SOFTWARE\Acme"
// adds one row: path "Software\Acme", lpath "software\acme", lparent "software".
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
            // Taking over the stored spelling lets new children continue it instead of the
            // caller's.
            stored = existing;
            continue;
        }
        stored = joinPath(stored, part);
        Query q("INSERT INTO keys(root, lpath, path, lparent, name) VALUES(?1, ?2, ?3, ?4, ?5)");
        q.bind(1, root).bind(2, lpath).bind(3, stored).bind(4, lparent).bind(5, part).run();
        id = sqlite3_last_insert_rowid(connection().db());
        created = true;
    }
    if (lpath.empty())
        id = *findKey(root, "");
    return id;
}

bool isSerialComm(const KeyRef& k) {
    return k.root == 2 && k.lpath == kSerialCommPath;
}

bool isHardwareParent(const KeyRef& k) {
    return k.root == 2 && (k.lpath == "hardware" || k.lpath == "hardware\\devicemap");
}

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

// Sees stored rows only; a child known just from computedChildOf is not counted.
bool hasSubkeys(int root, const std::string& lpath) {
    Query q("SELECT 1 FROM keys WHERE root = ?1 AND lparent = ?2 LIMIT 1");
    q.bind(1, root).bind(2, lpath);
    return q.row();
}

void deleteTree(int root, const std::string& lpath, bool keepKey) {
    connection().forgetSharedKey();
    // Descendants of a key are the paths in [lpath\ , lpath]) since ']' follows '\' in ASCII;
    // below a root they are all paths but the root's own.
    const bool isRoot = lpath.empty();
    // For "software\acme" the range takes in "software\acme\x" but not "software\acme2", as '2'
    // sorts before '\'.
    const std::string lo = lpath + "\\";
    const std::string hi = lpath + "]";
    {
        // Values go first, since they are found through the key rows that the next statement
        // removes. The key's own values go even with keepKey.
        Query q("DELETE FROM vals WHERE key IN (SELECT id FROM keys WHERE root = ?1 AND"
                " (lpath = ?2 OR (?3 = 1 AND lpath <> '') OR (lpath >= ?4 AND lpath < ?5)))");
        q.bind(1, root).bind(2, lpath).bind(3, isRoot ? 1 : 0).bind(4, lo).bind(5, hi).run();
    }
    // The root's row stays whatever keepKey says.
    Query q("DELETE FROM keys WHERE root = ?1 AND lpath <> '' AND"
            " ((lpath = ?2 AND ?6 = 0) OR (?3 = 1) OR (lpath >= ?4 AND lpath < ?5))");
    q.bind(1, root).bind(2, lpath).bind(3, isRoot ? 1 : 0).bind(4, lo).bind(5, hi);
    q.bind(6, keepKey ? 1 : 0).run();
}

} // namespace k4registry
