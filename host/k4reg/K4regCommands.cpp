// The commands of k4reg: list, get, set, delete, export, import and backup.
#include "host/k4reg/K4regCommands.h"

#include "host/k4reg/K4regData.h"
#include "host/k4reg/K4regJson.h"
#include "host/k4reg/K4regKeys.h"
#include "platform/win/RegistryTransaction.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <utility>

namespace k4reg {

// Carries out the k4reg commands, each given the words after its name and ending in kExitOk or in
// a thrown Failure. A command checks its argument count first; where it names a key, parseKey
// turns the text into a KeyName, and most then open or create a Key, whose destructor closes an
// opened subkey even when a later check throws. Listing and export read through subkeys and
// values. Import builds a complete plan from the JSON before it writes any of it inside one
// transaction. No state passes from one command to the next.
int cmdList(const std::vector<std::string>& args) {
    if (args.size() != 1)
        throw Failure{"list needs KEY (see k4reg list --help)"};
    const KeyName k = parseKey(args[0]);
    const Key key = Key::open(k);
    // Subkeys come first and end in a backslash, which tells them from the tab-separated value
    // lines after them.
    for (const auto& name : subkeys(key.get(), k.full()))
        std::cout << name << "\\\n";
    for (const auto& v : values(key.get(), k.full()))
        std::cout << (v.name.empty() ? "(default)" : v.name) << '\t' << typeName(v.type) << '\t' << display(v)
                  << '\n';
    return kExitOk;
}

// Reads in two steps: a call without a buffer reports the size, then a second call fetches the
// data. An empty NAME asks for the default value.
int cmdGet(const std::vector<std::string>& args) {
    if (args.size() != 2)
        throw Failure{"get needs KEY and NAME (see k4reg get --help)"};
    const KeyName k = parseKey(args[0]);
    const Key key = Key::open(k);
    DWORD type = 0;
    DWORD size = 0;
    const std::string where = k.full() + " " + args[1];
    check(RegQueryValueExA(key.get(), args[1].c_str(), nullptr, &type, nullptr, &size), where);
    // One byte more than needed, so that a value of size 0 still gets a real buffer pointer; with
    // a null pointer the call would only report the size again.
    std::vector<BYTE> data(size + 1);
    check(RegQueryValueExA(key.get(), args[1].c_str(), nullptr, &type, data.data(), &size), where);
    Value v{args[1], type, std::string(reinterpret_cast<const char*>(data.data()), size)};
    // Stored text normally carries a terminating zero that counts in its size. One is removed, as
    // values() does, so that it is not printed.
    if ((type == REG_SZ || type == REG_EXPAND_SZ) && !v.data.empty() && v.data.back() == '\0')
        v.data.pop_back();
    std::cout << display(v) << '\n';
    return kExitOk;
}

// Options may stand anywhere among the positional words: KEY --type dword NAME 5 gives the
// positions KEY, NAME, 5. If --type is given twice, the last one counts.
int cmdSet(const std::vector<std::string>& args) {
    std::vector<std::string> pos;
    std::string type = "sz";
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--type") {
            if (i + 1 >= args.size())
                throw Failure{"--type needs sz or dword"};
            type = args[++i];
        } else if (args[i].rfind("--type=", 0) == 0) {
            // 7 is the length of "--type=", so "--type=dword" leaves "dword"; an empty rest is
            // refused below like any other unknown type.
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
        // The number is parsed before Key::create, so a bad VALUE does not leave a newly created
        // key behind.
        const auto d = parseDword(pos[2]);
        if (!d)
            throw Failure{"'" + pos[2] + "' is not a dword (0 to 4294967295, decimal or 0x hex)"};
        const Key key = Key::create(k);
        const DWORD v = *d;
        // The four bytes go in as they lie in memory, the same form that dwordOf copies back.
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
    // Two arguments delete a value, one deletes the whole tree. An empty NAME still counts as an
    // argument, so it deletes the default value and not the key.
    if (args.size() == 2) {
        const Key key = Key::open(k);
        check(RegDeleteValueA(key.get(), args[1].c_str()), k.full() + " " + args[1]);
        return kExitOk;
    }
    // Must come before RegDeleteTreeA, which would otherwise get an empty subkey name and be aimed
    // at the root itself.
    if (k.sub.empty())
        throw Failure{"a root key cannot be deleted"};
    check(RegDeleteTreeA(k.root, k.sub.c_str()), k.full());
    return kExitOk;
}

// The whole document is built before anything is printed, so a failure halfway through leaves
// standard output empty rather than holding half a JSON text.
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
        // keyJsonOf knows nothing of the path at the top, so it is added here. It lands after
        // values and subkeys, which does not matter to import, as that looks members up by name.
        j["path"] = k.full();
        doc["keys"].push_back(std::move(j));
    }
    std::cout << doc.dump(2) << '\n';
    return kExitOk;
}

// Works in three passes: read the text, check it into a plan, write the plan. Faults in the file
// surface in the first two, before the transaction is opened.
int cmdImport(const std::vector<std::string>& args) {
    if (args.size() != 1)
        throw Failure{"import needs FILE (see k4reg import --help)"};
    std::string text;
    if (args[0] == "-") {
        std::ostringstream ss;
        ss << std::cin.rdbuf();
        text = ss.str();
    } else {
        // Binary mode keeps the bytes as they are. An empty file opens fine and is refused later
        // by the parser as not JSON.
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
            // True keeps the parsed element; false would drop it from the document without an
            // error.
            return true;
        });
    } catch (const json::parse_error& e) {
        // Only parse errors are reworded here; the Failure thrown by the depth callback passes
        // through with its own message.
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
        // k.sub is the starting path, so the paths in the plan count from the root key and not
        // from the key the entry names.
        importKey(j, k, k.sub, place, keys);
        plan.emplace_back(k, std::move(keys));
    }
    // One transaction: a file is imported whole or, on any failure, not at all.
    K4RegistryTransaction txn;
    // A transaction that could not begin must stop the import here, or the writes below would not
    // be held together by it.
    check(txn.status(), "the registry");
    for (const auto& [root, keys] : plan) {
        for (const auto& ik : keys) {
            KeyName k = root;
            k.sub = ik.path;
            // Subkeys of a bare root are joined to an empty path, so "" and "Software" give
            // "\Software"; the leading backslash is dropped before the key is created.
            if (!k.sub.empty() && k.sub[0] == '\\')
                k.sub.erase(0, 1);
            // Created even when it has no values, so empty keys survive an export and import.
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
    // Reached only when every write succeeded; a failed commit is reported like a failed write.
    check(txn.commit(), "the registry");
    return kExitOk;
}

int cmdBackup(const std::vector<std::string>& args) {
    if (args.size() != 1)
        throw Failure{"backup needs FILE (see k4reg backup --help)"};
    const std::string& file = args[0];
    // The common causes get messages that name the file; other codes go through check and its
    // general texts.
    switch (const LONG st = K4RegBackup(file.c_str())) {
    case ERROR_SUCCESS:
        return kExitOk;
    case ERROR_ALREADY_EXISTS:
        throw Failure{file + " exists; a backup never replaces a file"};
    case ERROR_PATH_NOT_FOUND:
        throw Failure{file + ": no such folder"};
    case ERROR_ACCESS_DENIED:
        throw Failure{file + ": access denied"};
    case ERROR_CANTWRITE:
        throw Failure{"cannot write the copy " + file +
                      " (disk full or not writable); nothing is left there"};
    default:
        // Success has its own case above, so check throws here; the return after it only gives the
        // function an end.
        check(st, "backup " + file);
        return kExitError;
    }
}

} // namespace k4reg
