// Registry trees as JSON: export and the checked import.
#include "host/k4reg/K4regJson.h"

#include "host/k4reg/K4regData.h"
#include "platform/win/Utf8.h"

#include <algorithm>
#include <cctype>

namespace k4reg {

namespace {

// Turns registry keys into JSON and JSON back into checked keys that are ready to write. On
// export, keyJsonOf walks a key recursively, passes each value through checkExportable and then
// valueJson, and leaves out the computed port key. On import, importKey walks the same shape,
// checks each key with checkImportKey and each value with importValue, and appends the results to
// a flat list without touching the registry. Both directions throw a Failure at the first fault
// and carry a growing place text down the recursion, so the message can say where it lies.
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
        // A DWORD that is not four bytes long keeps its type as a number and its data as hex: the
        // bytes 01 00 become type 4 and data "0100", which importValue reads back unchanged.
        [[fallthrough]];
    default:
        // The json wrappers give both branches one type; a type without a name of its own is
        // written as its number.
        j["type"] = v.type == REG_BINARY ? json("binary") : json(v.type);
        j["data"] = hex(v.data);
    }
    return j;
}

// Text that is not UTF-8 (as a registry file from Windows may hold, "Ger\xe4t") cannot be carried
// by JSON as it is: the export is refused with the place named, rather than changed in silence.
void checkExportable(const std::string& where, const Value& v) {
    // Only text is put into JSON as it stands; DWORD and binary data become a number or hex digits
    // and need no UTF-8 check.
    const bool text = v.type == REG_SZ || v.type == REG_EXPAND_SZ;
    if (!k4text::isUtf8(v.name) || (text && !k4text::isUtf8(v.data)))
        throw Failure{shown(where) + " value '" + shown(v.name) + "': " +
                      (k4text::isUtf8(v.name) ? "its text" : "its name") + " is not UTF-8; nothing exported"};
}

// Maps the JSON type to a registry type and the data to raw bytes. REG_NONE is only a start value:
// each branch sets a type or throws.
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
        // The parser marks whole numbers from 0 up as unsigned, so -1, 1.5 and the string "5" are
        // refused, and the range test catches 4294967296.
        if (!data.is_number_unsigned() || data.get<unsigned long long>() > 0xFFFFFFFFull)
            throw Failure{place + ": \"data\" of a dword value must be a number from 0 to 4294967295"};
        const DWORD d = static_cast<DWORD>(data.get<unsigned long long>());
        v.type = REG_DWORD;
        v.data.assign(reinterpret_cast<const char*>(&d), 4);
    } else if (type == "binary" ||
               (type.is_number_unsigned() && type.get<unsigned long long>() <= 0xFFFFFFFFull)) {
        // Data that is not a string becomes nullopt as well, so both faults share one message.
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
    // Paths built below a bare root start with a backslash, which is no level of its own.
    const std::string sub = path.size() > 0 && path[0] == '\\' ? path.substr(1) : path;
    while (start < sub.size()) {
        // find gives npos for the last part, and min turns that into the end of the text. For
        // "A\B" the parts end at 1 and 3, which makes a depth of 2.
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
    // The path already includes the part of the root's own key, so it replaces sub instead of
    // being appended to it.
    KeyName k = root;
    k.sub = sub;
    std::string lower = k.full();
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // The first test catches the key itself, the second anything below it. The closing backslash
    // in the prefix keeps a neighbour such as SerialCommX importable.
    if (isComputedKey(lower) || lower.rfind("hkey_local_machine\\hardware\\devicemap\\serialcomm\\", 0) == 0)
        throw Failure{place + ": " + k.full() +
                      " is computed from the machine's ports and cannot be imported"};
}

} // namespace

// Compares the full long name without regard to case. A key below it does not match, which is
// enough for export, since the walk stops at this key.
bool isComputedKey(const std::string& full) {
    std::string lower = full;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower == "hkey_local_machine\\hardware\\devicemap\\serialcomm";
}

// Calls itself for each subkey with a longer `where`, which serves both the messages and the test
// for the computed key.
json keyJsonOf(HKEY h, const std::string& where) {
    json j;
    j["values"] = json::array();
    for (const auto& v : values(h, where)) {
        checkExportable(where, v);
        j["values"].push_back(valueJson(v));
    }
    j["subkeys"] = json::array();
    for (const auto& name : subkeys(h, where)) {
        // Skipped before it is opened, so neither its values nor its subkeys are read.
        if (isComputedKey(where + "\\" + name))
            continue;
        if (!k4text::isUtf8(name))
            throw Failure{shown(where + "\\" + name) + ": the key name is not UTF-8; nothing exported"};
        HKEY sub = nullptr;
        check(RegOpenKeyExA(h, name.c_str(), 0, KEY_READ, &sub), where + "\\" + name);
        json child;
        // The name goes in first because ordered JSON prints members in the order they were added.
        child["name"] = name;
        try {
            const json inner = keyJsonOf(sub, where + "\\" + name);
            child["values"] = inner["values"];
            child["subkeys"] = inner["subkeys"];
        } catch (...) {
            // sub is a plain handle without an owner, so it must be closed here before the failure
            // travels on up.
            RegCloseKey(sub);
            throw;
        }
        RegCloseKey(sub);
        j["subkeys"].push_back(std::move(child));
    }
    return j;
}

// root stays the same through the recursion while path and place grow: the path "SOFTWARE" with
// the subkey "Korvant" gives "SOFTWARE\Korvant" and a place ending in ".subkeys[0]".
void importKey(const json& j, const KeyName& root, const std::string& path, const std::string& place,
               std::vector<ImportKey>& out) {
    if (!j.is_object())
        throw Failure{place + ": a key must be an object"};
    // Checked before going deeper, so a tree beyond the depth limit stops the recursion at its
    // first key that is too deep.
    checkImportKey(root, path, place);
    ImportKey key{path, {}};
    if (j.contains("values")) {
        if (!j["values"].is_array())
            throw Failure{place + ".values: must be an array"};
        for (std::size_t i = 0; i < j["values"].size(); ++i)
            key.values.push_back(importValue(j["values"][i], place + ".values[" + std::to_string(i) + "]"));
    }
    // Appended before its subkeys, so a parent stands ahead of its children in the write order.
    out.push_back(std::move(key));
    if (j.contains("subkeys")) {
        if (!j["subkeys"].is_array())
            throw Failure{place + ".subkeys: must be an array"};
        for (std::size_t i = 0; i < j["subkeys"].size(); ++i) {
            const json& sub = j["subkeys"][i];
            const std::string subPlace = place + ".subkeys[" + std::to_string(i) + "]";
            // Names are joined with a backslash, so one that contained it would stand for several
            // levels, and an empty one for none.
            if (!sub.is_object() || !sub.contains("name") || !sub["name"].is_string() ||
                sub["name"].get<std::string>().empty() ||
                sub["name"].get<std::string>().find('\\') != std::string::npos)
                throw Failure{subPlace + ": a subkey needs a \"name\": one key name, not empty, without \\"};
            importKey(sub, root, path + "\\" + sub["name"].get<std::string>(), subPlace, out);
        }
    }
}

} // namespace k4reg
