// k4reg: the registry from the shell. Lists, reads, writes and deletes keys and values, and moves
// whole trees in and out as JSON.
#include "platform/win/Registry.h"
#include "platform/win/RegistryTransaction.h"
#include "platform/win/RegistryFile.h"
#include "platform/win/Utf8.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The registry's limits (key name, depth, value name); a key level is two levels of JSON
// ({"subkeys": [{...}]}), and the document and its key list add a few.
constexpr std::size_t kMaxKeyNameLength = 255;
constexpr std::size_t kMaxKeyDepth = 512;
constexpr std::size_t kMaxValueNameLength = 16383;
constexpr int kMaxJsonDepth = 2 * static_cast<int>(kMaxKeyDepth) + 8;

} // namespace

namespace {

// Ordered, so that an export reads name, type, data and keys in their registry order.
using json = nlohmann::ordered_json;

constexpr int kExitOk = 0;
constexpr int kExitError = 1;

const char* const kUsage = R"(Usage: k4reg COMMAND ARGUMENTS...

Reads and edits the registry file of K4EPMPIX (K4_REGISTRY, default
$XDG_DATA_HOME/korvant/registry.db).

Commands:
  list KEY                            subkeys (ending in \) and values of KEY
  get KEY NAME                        the data of one value
  set KEY NAME VALUE [--type sz|dword] write a value (creates the key; sz by default)
  delete KEY [NAME]                   delete a value, or the key with all its subkeys
  export [KEY]                        the key (default: both roots) as JSON on standard output
  import FILE                         write the keys and values of a JSON file made by export
  help [COMMAND]                      this text, or the text of one command

KEY starts with HKLM\, HKEY_LOCAL_MACHINE\, HKCU\ or HKEY_CURRENT_USER\ (or is a root alone);
key and value names ignore case. Use "" as NAME for a key's default value.
Errors go to standard error and end with exit code 1.
)";

struct CommandHelp {
    const char* name;
    const char* text;
};

const CommandHelp kCommandHelp[] = {
    {"list",
     "Usage: k4reg list KEY\n\nPrints the subkeys of KEY, one per line ending in \\, then its values as\n"
     "NAME<TAB>TYPE<TAB>DATA (TYPE REG_SZ, REG_DWORD, REG_BINARY; a DWORD in decimal, binary\n"
     "data in hex). The default value is shown as (default).\n"},
    {"get", "Usage: k4reg get KEY NAME\n\nPrints the data of the value NAME of KEY: text as it is, a DWORD "
            "in decimal,\n"
            "binary data in hex. A missing key or value is an error.\n"},
    {"set",
     "Usage: k4reg set KEY NAME VALUE [--type sz|dword]\n\nWrites the value NAME of KEY, creating the key "
     "and "
     "its parents. --type sz (the\ndefault) stores VALUE as text; --type dword stores a number from 0 to "
     "4294967295,\nwritten in decimal or with 0x in hex.\n"},
    {"delete", "Usage: k4reg delete KEY [NAME]\n\nWith NAME deletes that value of KEY; without it deletes "
               "KEY with all its "
               "subkeys\nand values. A root cannot be deleted.\n"},
    {"export", "Usage: k4reg export [KEY]\n\nPrints KEY (default: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER) "
               "with all subkeys as\n"
               "JSON:\n"
               "  {\"keys\": [{\"path\": \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Korvant\",\n"
               "             \"values\": [{\"name\": \"N\", \"type\": \"sz\", \"data\": \"text\"},\n"
               "                        {\"name\": \"D\", \"type\": \"dword\", \"data\": 19200},\n"
               "                        {\"name\": \"B\", \"type\": \"binary\", \"data\": \"00ff\"}],\n"
               "             \"subkeys\": [{\"name\": \"Norix\", \"values\": [...], \"subkeys\": [...]}]}]}\n"
               "The computed key Hardware\\DeviceMap\\SerialComm is not stored and not exported.\n"},
    {"import",
     "Usage: k4reg import FILE\n\nWrites the keys and values of FILE, in the form export prints (\"-\" reads "
     "standard\ninput). Existing values of the same names are replaced, others stay. The whole\n"
     "file is checked first; a file with a fault writes nothing.\n"},
    {"help", "Usage: k4reg help [COMMAND]\n\nPrints the overview, or the text of one command. k4reg COMMAND "
             "--help does "
             "the same.\n"},
};

// A failed step, with the text for standard error.
struct Failure {
    std::string message;
};

std::string statusText(LONG st) {
    switch (st) {
    case ERROR_FILE_NOT_FOUND:
        return "not found";
    case ERROR_ACCESS_DENIED:
        return "access denied";
    case ERROR_BUSY:
        return "the registry file is locked by another process";
    case ERROR_BADDB:
        return "the registry file " + K4RegistryFilePath() + " is not a registry database";
    case ERROR_KEY_DELETED:
        return "the key was deleted";
    case ERROR_CANTWRITE:
        return "cannot write the registry file " + K4RegistryFilePath();
    case ERROR_CANTREAD:
        return "cannot read the registry file " + K4RegistryFilePath();
    default:
        return "error " + std::to_string(st);
    }
}

void check(LONG st, const std::string& what) {
    if (st != ERROR_SUCCESS)
        throw Failure{what + ": " + statusText(st)};
}

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

struct KeyName {
    HKEY root = nullptr;
    std::string rootName; // long form
    std::string sub;      // below the root, may be empty
    std::string full() const { return sub.empty() ? rootName : rootName + "\\" + sub; }
};

KeyName parseKey(const std::string& text) {
    const auto slash = text.find('\\');
    const std::string head = upper(text.substr(0, slash));
    KeyName k;
    if (head == "HKLM" || head == "HKEY_LOCAL_MACHINE") {
        k.root = HKEY_LOCAL_MACHINE;
        k.rootName = "HKEY_LOCAL_MACHINE";
    } else if (head == "HKCU" || head == "HKEY_CURRENT_USER") {
        k.root = HKEY_CURRENT_USER;
        k.rootName = "HKEY_CURRENT_USER";
    } else {
        throw Failure{"'" + text +
                      "' is not a key: it must start with HKLM\\, HKEY_LOCAL_MACHINE\\, HKCU\\ or "
                      "HKEY_CURRENT_USER\\"};
    }
    if (slash != std::string::npos) {
        // Empty parts (a trailing or doubled backslash) carry no name.
        std::string part;
        for (std::size_t i = slash + 1; i <= text.size(); ++i) {
            if (i == text.size() || text[i] == '\\') {
                if (!part.empty())
                    k.sub += (k.sub.empty() ? "" : "\\") + part;
                part.clear();
            } else {
                part += text[i];
            }
        }
    }
    return k;
}

// An open key that closes itself.
class Key {
public:
    static Key open(const KeyName& k) {
        Key key;
        if (k.sub.empty()) {
            key.h_ = k.root;
            return key;
        }
        check(RegOpenKeyExA(k.root, k.sub.c_str(), 0, KEY_READ, &key.h_), k.full());
        key.owned_ = true;
        return key;
    }
    static Key create(const KeyName& k) {
        Key key;
        if (k.sub.empty()) {
            key.h_ = k.root;
            return key;
        }
        check(
            RegCreateKeyExA(k.root, k.sub.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key.h_, nullptr),
            k.full());
        key.owned_ = true;
        return key;
    }
    Key(Key&& o) noexcept : h_(o.h_), owned_(o.owned_) { o.owned_ = false; }
    Key& operator=(Key&&) = delete;
    ~Key() {
        if (owned_)
            RegCloseKey(h_);
    }
    HKEY get() const { return h_; }

private:
    Key() = default;
    HKEY h_ = nullptr;
    bool owned_ = false;
};

struct Value {
    std::string name;
    DWORD type = REG_NONE;
    std::string data; // raw; text without its terminator
};

std::vector<std::string> subkeys(HKEY h, const std::string& where) {
    std::vector<std::string> out;
    for (DWORD i = 0;; ++i) {
        std::vector<char> name(256);
        DWORD len = static_cast<DWORD>(name.size());
        LONG st = RegEnumKeyExA(h, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
        if (st == ERROR_MORE_DATA) {
            name.resize(len + 1);
            len = static_cast<DWORD>(name.size());
            st = RegEnumKeyExA(h, i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
        }
        if (st == ERROR_NO_MORE_ITEMS)
            return out;
        check(st, where);
        out.emplace_back(name.data(), len);
    }
}

std::vector<Value> values(HKEY h, const std::string& where) {
    std::vector<Value> out;
    for (DWORD i = 0;; ++i) {
        std::vector<char> name(256);
        std::vector<BYTE> data(1024);
        DWORD len = static_cast<DWORD>(name.size());
        DWORD size = static_cast<DWORD>(data.size());
        DWORD type = 0;
        LONG st = RegEnumValueA(h, i, name.data(), &len, nullptr, &type, data.data(), &size);
        if (st == ERROR_MORE_DATA) {
            // Ask for the sizes, then read again with room for both.
            DWORD needName = static_cast<DWORD>(name.size());
            DWORD needData = 0;
            RegEnumValueA(h, i, name.data(), &needName, nullptr, nullptr, nullptr, &needData);
            name.resize(std::max<std::size_t>(name.size(), needName) + 1024);
            data.resize(std::max<std::size_t>(data.size(), needData) + 1);
            len = static_cast<DWORD>(name.size());
            size = static_cast<DWORD>(data.size());
            st = RegEnumValueA(h, i, name.data(), &len, nullptr, &type, data.data(), &size);
        }
        if (st == ERROR_NO_MORE_ITEMS)
            return out;
        check(st, where);
        Value v{std::string(name.data(), len), type,
                std::string(reinterpret_cast<const char*>(data.data()), size)};
        if ((type == REG_SZ || type == REG_EXPAND_SZ) && !v.data.empty() && v.data.back() == '\0')
            v.data.pop_back();
        out.push_back(std::move(v));
    }
}

std::string hex(const std::string& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (unsigned char c : bytes) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

std::optional<std::string> unhex(const std::string& text) {
    if (text.size() % 2 != 0)
        return std::nullopt;
    std::string out;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        char* end = nullptr;
        const std::string pair = text.substr(i, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2)
            return std::nullopt;
        out += static_cast<char>(v);
    }
    return out;
}

DWORD dwordOf(const std::string& data) {
    DWORD v = 0;
    std::memcpy(&v, data.data(), std::min<std::size_t>(data.size(), 4));
    return v;
}

std::string typeName(DWORD type) {
    switch (type) {
    case REG_SZ:
        return "REG_SZ";
    case REG_EXPAND_SZ:
        return "REG_EXPAND_SZ";
    case REG_DWORD:
        return "REG_DWORD";
    case REG_BINARY:
        return "REG_BINARY";
    default:
        return "REG_" + std::to_string(type);
    }
}

std::string display(const Value& v) {
    if (v.type == REG_SZ || v.type == REG_EXPAND_SZ)
        return v.data;
    if (v.type == REG_DWORD && v.data.size() == 4)
        return std::to_string(dwordOf(v.data));
    return hex(v.data);
}

std::optional<DWORD> parseDword(const std::string& text) {
    if (text.empty() || text[0] == '-' || text[0] == '+')
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long long v = std::strtoull(text.c_str(), &end, 0);
    if (errno != 0 || *end != '\0' || v > 0xFFFFFFFFull)
        return std::nullopt;
    return static_cast<DWORD>(v);
}

void setValue(const Key& key, const std::string& name, DWORD type, const std::string& data,
              const std::string& where) {
    std::string bytes = data;
    if (type == REG_SZ || type == REG_EXPAND_SZ)
        bytes.push_back('\0');
    check(RegSetValueExA(key.get(), name.c_str(), 0, type, reinterpret_cast<const BYTE*>(bytes.data()),
                         static_cast<DWORD>(bytes.size())),
          where);
}

// ---- JSON ----

json valueJson(const Value& v) {
    json j;
    j["name"] = v.name;
    switch (v.type) {
    case REG_SZ:
        j["type"] = "sz";
        j["data"] = v.data;
        break;
    case REG_EXPAND_SZ:
        j["type"] = "expand_sz";
        j["data"] = v.data;
        break;
    case REG_DWORD:
        if (v.data.size() == 4) {
            j["type"] = "dword";
            j["data"] = dwordOf(v.data);
            break;
        }
        [[fallthrough]];
    default:
        j["type"] = v.type == REG_BINARY ? json("binary") : json(v.type);
        j["data"] = hex(v.data);
    }
    return j;
}

// The serial port map is made from the machine when read: an export that carried it could not be
// imported (the key refuses writes) and would hold another machine's ports.
bool isComputedKey(const std::string& full) {
    std::string lower = full;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "hkey_local_machine\\hardware\\devicemap\\serialcomm";
}

// A name for a message: bytes that are not printable ASCII as \xNN.
std::string shown(const std::string& s) {
    std::string out;
    for (const unsigned char c : s) {
        if (c >= 0x20 && c < 0x7F) {
            out += static_cast<char>(c);
        } else {
            char buf[5];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out;
}

// Text that is not UTF-8 (as a registry file from Windows may hold, "Ger\xe4t") cannot be carried
// by JSON as it is: the export is refused with the place named, rather than changed in silence.
void checkExportable(const std::string& where, const Value& v) {
    const bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ;
    if (!k4text::isUtf8(v.name) || (text && !k4text::isUtf8(v.data)))
        throw Failure{shown(where) + " value '" + shown(v.name) + "': " +
                      (k4text::isUtf8(v.name) ? "its text" : "its name") + " is not UTF-8; nothing exported"};
}

json keyJsonOf(HKEY h, const std::string& where) {
    json j;
    j["values"] = json::array();
    for (const auto& v : values(h, where)) {
        checkExportable(where, v);
        j["values"].push_back(valueJson(v));
    }
    j["subkeys"] = json::array();
    for (const auto& name : subkeys(h, where)) {
        if (isComputedKey(where + "\\" + name))
            continue;
        if (!k4text::isUtf8(name))
            throw Failure{shown(where + "\\" + name) + ": the key name is not UTF-8; nothing exported"};
        HKEY sub = nullptr;
        check(RegOpenKeyExA(h, name.c_str(), 0, KEY_READ, &sub), where + "\\" + name);
        json child;
        child["name"] = name;
        try {
            const json inner = keyJsonOf(sub, where + "\\" + name);
            child["values"] = inner["values"];
            child["subkeys"] = inner["subkeys"];
        } catch (...) {
            RegCloseKey(sub);
            throw;
        }
        RegCloseKey(sub);
        j["subkeys"].push_back(std::move(child));
    }
    return j;
}

// A checked value ready to write.
struct ImportValue {
    std::string name;
    DWORD type;
    std::string data;
};
struct ImportKey {
    std::string path; // below the root
    std::vector<ImportValue> values;
};

ImportValue importValue(const json& j, const std::string& place) {
    if (!j.is_object() || !j.contains("name") || !j["name"].is_string() || !j.contains("type") ||
        !j.contains("data"))
        throw Failure{place + ": a value needs \"name\" (text), \"type\" and \"data\""};
    ImportValue v{j["name"].get<std::string>(), REG_NONE, {}};
    if (v.name.size() > kMaxValueNameLength)
        throw Failure{place + ": a value name is longer than " + std::to_string(kMaxValueNameLength) +
                      " characters"};
    const json& type = j["type"];
    const json& data = j["data"];
    if (type == "sz" || type == "expand_sz") {
        if (!data.is_string())
            throw Failure{place + ": \"data\" of a text value must be a string"};
        v.type = type == "sz" ? REG_SZ : REG_EXPAND_SZ;
        v.data = data.get<std::string>();
        if (v.data.find('\0') != std::string::npos)
            throw Failure{place + ": text data must not contain a zero character"};
    } else if (type == "dword") {
        if (!data.is_number_unsigned() || data.get<unsigned long long>() > 0xFFFFFFFFull)
            throw Failure{place + ": \"data\" of a dword value must be a number from 0 to 4294967295"};
        const DWORD d = static_cast<DWORD>(data.get<unsigned long long>());
        v.type = REG_DWORD;
        v.data.assign(reinterpret_cast<const char*>(&d), 4);
    } else if (type == "binary" ||
               (type.is_number_unsigned() && type.get<unsigned long long>() <= 0xFFFFFFFFull)) {
        auto bytes = data.is_string() ? unhex(data.get<std::string>()) : std::nullopt;
        if (!bytes)
            throw Failure{place + ": \"data\" of a binary value must be a string of hex digit pairs"};
        v.type = type == "binary" ? REG_BINARY : static_cast<DWORD>(type.get<unsigned long long>());
        v.data = *bytes;
    } else {
        throw Failure{place + ": \"type\" must be \"sz\", \"expand_sz\", \"dword\", \"binary\" or a number"};
    }
    return v;
}

// Everything the registry would refuse is refused here, before the transaction begins: keys
// beyond its limits and the computed port map, which belongs to the machine.
void checkImportKey(const KeyName& root, const std::string& path, const std::string& place) {
    std::size_t depth = 0;
    std::size_t start = 0;
    const std::string sub = path.size() > 0 && path[0] == '\\' ? path.substr(1) : path;
    while (start < sub.size()) {
        const std::size_t end = std::min(sub.find('\\', start), sub.size());
        if (end - start > kMaxKeyNameLength)
            throw Failure{place + ": a key name is longer than " + std::to_string(kMaxKeyNameLength) +
                          " characters"};
        if (end > start)
            ++depth;
        start = end + 1;
    }
    if (depth > kMaxKeyDepth)
        throw Failure{place + ": the key lies deeper than " + std::to_string(kMaxKeyDepth) + " levels"};
    KeyName k = root;
    k.sub = sub;
    std::string lower = k.full();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (isComputedKey(lower) || lower.rfind("hkey_local_machine\\hardware\\devicemap\\serialcomm\\", 0) == 0)
        throw Failure{place + ": " + k.full() +
                      " is computed from the machine's ports and cannot be imported"};
}

void importKey(const json& j, const KeyName& root, const std::string& path, const std::string& place,
               std::vector<ImportKey>& out) {
    if (!j.is_object())
        throw Failure{place + ": a key must be an object"};
    checkImportKey(root, path, place);
    ImportKey key{path, {}};
    if (j.contains("values")) {
        if (!j["values"].is_array())
            throw Failure{place + ".values: must be an array"};
        for (std::size_t i = 0; i < j["values"].size(); ++i)
            key.values.push_back(importValue(j["values"][i], place + ".values[" + std::to_string(i) + "]"));
    }
    out.push_back(std::move(key));
    if (j.contains("subkeys")) {
        if (!j["subkeys"].is_array())
            throw Failure{place + ".subkeys: must be an array"};
        for (std::size_t i = 0; i < j["subkeys"].size(); ++i) {
            const json& sub = j["subkeys"][i];
            const std::string subPlace = place + ".subkeys[" + std::to_string(i) + "]";
            if (!sub.is_object() || !sub.contains("name") || !sub["name"].is_string() ||
                sub["name"].get<std::string>().empty() ||
                sub["name"].get<std::string>().find('\\') != std::string::npos)
                throw Failure{subPlace + ": a subkey needs a \"name\": one key name, not empty, without \\"};
            importKey(sub, root, path + "\\" + sub["name"].get<std::string>(), subPlace, out);
        }
    }
}

int cmdList(const std::vector<std::string>& args) {
    if (args.size() != 1)
        throw Failure{"list needs KEY (see k4reg list --help)"};
    const KeyName k = parseKey(args[0]);
    const Key key = Key::open(k);
    for (const auto& name : subkeys(key.get(), k.full()))
        std::cout << name << "\\\n";
    for (const auto& v : values(key.get(), k.full()))
        std::cout << (v.name.empty() ? "(default)" : v.name) << '\t' << typeName(v.type) << '\t' << display(v)
                  << '\n';
    return kExitOk;
}

int cmdGet(const std::vector<std::string>& args) {
    if (args.size() != 2)
        throw Failure{"get needs KEY and NAME (see k4reg get --help)"};
    const KeyName k = parseKey(args[0]);
    const Key key = Key::open(k);
    DWORD type = 0;
    DWORD size = 0;
    const std::string where = k.full() + " " + args[1];
    check(RegQueryValueExA(key.get(), args[1].c_str(), nullptr, &type, nullptr, &size), where);
    std::vector<BYTE> data(size + 1);
    check(RegQueryValueExA(key.get(), args[1].c_str(), nullptr, &type, data.data(), &size), where);
    Value v{args[1], type, std::string(reinterpret_cast<const char*>(data.data()), size)};
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !v.data.empty() && v.data.back() == '\0')
        v.data.pop_back();
    std::cout << display(v) << '\n';
    return kExitOk;
}

int cmdSet(const std::vector<std::string>& args) {
    std::vector<std::string> pos;
    std::string type = "sz";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--type") {
            if (i + 1 >= args.size())
                throw Failure{"--type needs sz or dword"};
            type = args[++i];
        } else if (args[i].rfind("--type=", 0) == 0) {
            type = args[i].substr(7);
        } else {
            pos.push_back(args[i]);
        }
    }
    if (pos.size() != 3)
        throw Failure{"set needs KEY, NAME and VALUE (see k4reg set --help)"};
    if (type != "sz" && type != "dword")
        throw Failure{"--type must be sz or dword, not '" + type + "'"};
    const KeyName k = parseKey(pos[0]);
    const std::string where = k.full() + " " + pos[1];
    if (type == "dword") {
        const auto d = parseDword(pos[2]);
        if (!d)
            throw Failure{"'" + pos[2] + "' is not a dword (0 to 4294967295, decimal or 0x hex)"};
        const Key key = Key::create(k);
        const DWORD v = *d;
        setValue(key, pos[1], REG_DWORD, std::string(reinterpret_cast<const char*>(&v), 4), where);
    } else {
        const Key key = Key::create(k);
        setValue(key, pos[1], REG_SZ, pos[2], where);
    }
    return kExitOk;
}

int cmdDelete(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        throw Failure{"delete needs KEY and optionally NAME (see k4reg delete --help)"};
    const KeyName k = parseKey(args[0]);
    if (args.size() == 2) {
        const Key key = Key::open(k);
        check(RegDeleteValueA(key.get(), args[1].c_str()), k.full() + " " + args[1]);
        return kExitOk;
    }
    if (k.sub.empty())
        throw Failure{"a root key cannot be deleted"};
    check(RegDeleteTreeA(k.root, k.sub.c_str()), k.full());
    return kExitOk;
}

int cmdExport(const std::vector<std::string>& args) {
    if (args.size() > 1)
        throw Failure{"export takes at most one KEY (see k4reg export --help)"};
    std::vector<KeyName> keys;
    if (args.empty()) {
        keys.push_back(parseKey("HKEY_LOCAL_MACHINE"));
        keys.push_back(parseKey("HKEY_CURRENT_USER"));
    } else {
        keys.push_back(parseKey(args[0]));
    }
    json doc;
    doc["keys"] = json::array();
    for (const auto& k : keys) {
        const Key key = Key::open(k);
        json j = keyJsonOf(key.get(), k.full());
        j["path"] = k.full();
        doc["keys"].push_back(std::move(j));
    }
    std::cout << doc.dump(2) << '\n';
    return kExitOk;
}

int cmdImport(const std::vector<std::string>& args) {
    if (args.size() != 1)
        throw Failure{"import needs FILE (see k4reg import --help)"};
    std::string text;
    if (args[0] == "-") {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        text = ss.str();
    } else {
        std::ifstream in(args[0], std::ios::binary);
        if (!in)
            throw Failure{args[0] + ": cannot be read"};
        std::ostringstream ss;
        ss << in.rdbuf();
        text = ss.str();
    }
    json doc;
    try {
        // Refused before it is built: nesting deeper than the registry could hold.
        doc = json::parse(text, [&](int depth, json::parse_event_t, json&) {
            if (depth > kMaxJsonDepth)
                throw Failure{args[0] + ": nested deeper than a registry key can be (at most " +
                              std::to_string(kMaxKeyDepth) + " levels)"};
            return true;
        });
    } catch (const json::parse_error& e) {
        throw Failure{args[0] + ": not JSON: " + e.what()};
    }
    if (!doc.is_object() || !doc.contains("keys") || !doc["keys"].is_array())
        throw Failure{args[0] + ": the document needs \"keys\", an array of keys"};
    std::vector<std::pair<KeyName, std::vector<ImportKey>>> plan;
    for (std::size_t i = 0; i < doc["keys"].size(); ++i) {
        const json& j = doc["keys"][i];
        const std::string place = args[0] + ": keys[" + std::to_string(i) + "]";
        if (!j.is_object() || !j.contains("path") || !j["path"].is_string())
            throw Failure{place + ": a key needs a \"path\""};
        KeyName k;
        try {
            k = parseKey(j["path"].get<std::string>());
        } catch (const Failure& f) {
            throw Failure{place + ".path: " + f.message};
        }
        std::vector<ImportKey> keys;
        importKey(j, k, k.sub, place, keys);
        plan.emplace_back(k, std::move(keys));
    }
    // One transaction: a file is imported whole or, on any failure, not at all.
    K4RegistryTransaction txn;
    check(txn.status(), "the registry");
    for (const auto& [root, keys] : plan) {
        for (const auto& ik : keys) {
            KeyName k = root;
            k.sub = ik.path;
            if (!k.sub.empty() && k.sub[0] == '\\')
                k.sub.erase(0, 1);
            const Key key = Key::create(k);
            for (const auto& v : ik.values) {
                const std::string where = k.full() + " " + v.name;
                check(RegSetValueExA(key.get(), v.name.c_str(), 0, v.type,
                                     reinterpret_cast<const BYTE*>(v.data.data()),
                                     static_cast<DWORD>(v.data.size())),
                      where);
            }
        }
    }
    check(txn.commit(), "the registry");
    return kExitOk;
}

const char* helpOf(const std::string& command) {
    for (const auto& h : kCommandHelp)
        if (command == h.name)
            return h.text;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        std::cerr << kUsage;
        return kExitError;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        if (!args.empty()) {
            const char* text = helpOf(args[0]);
            if (text == nullptr) {
                std::cerr << "k4reg: unknown command '" << args[0] << "'\n";
                return kExitError;
            }
            std::cout << text;
            return kExitOk;
        }
        std::cout << kUsage;
        return kExitOk;
    }
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h") && helpOf(command) != nullptr) {
        std::cout << helpOf(command);
        return kExitOk;
    }
    try {
        if (command == "list")
            return cmdList(args);
        if (command == "get")
            return cmdGet(args);
        if (command == "set")
            return cmdSet(args);
        if (command == "delete")
            return cmdDelete(args);
        if (command == "export")
            return cmdExport(args);
        if (command == "import")
            return cmdImport(args);
        std::cerr << "k4reg: unknown command '" << command << "' (see k4reg --help)\n";
        return kExitError;
    } catch (const Failure& f) {
        std::cerr << "k4reg: " << f.message << '\n';
        return kExitError;
    } catch (const std::exception& e) {
        std::cerr << "k4reg: " << e.what() << '\n';
        return kExitError;
    }
}
