// Loading and checking the device catalog. Every fault is reported with the file and the place:
// line and column for a syntax error, the JSON pointer of the element for a fault of content.
#include "platform/k4epaapi/Catalog.h"

#include "platform/win/JsonDocument.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string_view>

namespace k4store {

namespace fs = std::filesystem;
using k4json::escapePointerKey;
using k4json::JsonDocument;
using k4json::JsonValue;

// ASCII letters only, whatever the process's locale, so that no byte of a UTF-8 name changes.
static char lowerAsciiChar(char c) {
    // Bytes outside A to Z, including those of multi-byte UTF-8 characters, come back as they are;
    // 'Q' gives 'q' because the distance from 'A' is added to 'a'.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Makes the key for the maps of this catalog. Storing and looking up must both go through here, or
// a name written "Baud" would not be found as "BAUD".
std::string lowerAscii(std::string s) {
    for (char& c : s)
        c = lowerAsciiChar(c);
    return s;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    // The sizes are compared first because this form of std::equal takes no end for b and would
    // read past a shorter one.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return lowerAsciiChar(x) == lowerAsciiChar(y);
           });
}

std::string LangText::get(const std::string& lang) const {
    // With the texts {"de", "it"}, a request for "fr" finds neither "fr" nor "en" and gets the
    // German one, since the map is sorted by language code. A text without any language gives an
    // empty string.
    if (auto it = byLang.find(lang); it != byLang.end())
        return it->second;
    if (auto it = byLang.find("en"); it != byLang.end())
        return it->second;
    return byLang.empty() ? std::string() : byLang.begin()->second;
}

const LangText* ParamDef::attribute(const std::string& name) const {
    // The exact name wins. The scan that ignores case runs only after a miss, so two attributes
    // that differ in case stay distinct for a caller who spells them exactly.
    auto it = attributes.find(name);
    if (it == attributes.end()) {
        // Attribute names are the descriptor's vocabulary; accept them in any case.
        it = std::find_if(attributes.begin(), attributes.end(),
                          [&](const auto& kv) { return equalsNoCase(kv.first, name); });
    }
    return it == attributes.end() ? nullptr : &it->second;
}

const EnumEntry* ParamDef::findEntry(const std::string& value) const {
    // Values are tried over the whole list before any alias. If the first entry has the alias
    // "auto" and the third has the value "auto", the result is the third: a current value takes
    // precedence over an older name.
    for (const EnumEntry& e : entries)
        if (equalsNoCase(e.value, value))
            return &e;
    for (const EnumEntry& e : entries)
        for (const std::string& a : e.aliases)
            if (equalsNoCase(a, value))
                return &e;
    return nullptr;
}

const ParamDef* Layer::find(const std::string& name) const {
    // The result points into the map, so it is valid as long as the layer itself. The name as it
    // was written in the file is kept in ParamDef::name, not in the key.
    auto it = params.find(lowerAscii(name));
    return it == params.end() ? nullptr : &it->second;
}

const CollectionNode* CollectionNode::child(const std::string& key) const {
    auto it = children.find(lowerAscii(key));
    return it == children.end() ? nullptr : &it->second;
}

namespace {

// One fault while reading a file's content; carries the JSON pointer of the element.
struct Fault {
    // An empty pointer stands for the document itself; loadText prints it as "/".
    std::string pointer;
    std::string what;
};

// The place of an element: a chain of names up to the document, on the stack of the reader. The
// pointer text is made only for a fault, not for every element read.
struct Where {
    // Null marks the document root, which adds no text to the pointer.
    const Where* parent = nullptr;
    // A view, not a copy: the key's characters must outlive this object, as the parsed document
    // does while it is being read.
    std::string_view key;
    std::size_t index = 0;
    bool isIndex = false;

    // Walks from the element up to the root, then writes the names in reverse. The third entry of
    // an enumeration gives a text ending in "/enum/2", since list positions count from 0.
    std::string pointer() const {
        std::vector<const Where*> chain;
        for (const Where* w = this; w != nullptr && w->parent != nullptr; w = w->parent)
            chain.push_back(w);
        std::string out;
        for (auto it = chain.rbegin(); it != chain.rend(); ++it)
            out += "/" + ((*it)->isIndex ? std::to_string((*it)->index) : escapePointerKey((*it)->key));
        return out;
    }
};

// Keeps the address of `base`, so the result must not outlive it. Passing a temporary down a call
// is fine, because it lives until the whole expression is done; returning or storing a Where is
// not.
Where at(const Where& base, std::string_view key) {
    return Where{&base, key};
}

Where at(const Where& base, std::size_t index) {
    return Where{&base, {}, index, true};
}

// Builds the pointer text before the stack unwinds, while the chain of Where objects still exists.
// Fault is not a std::exception, so it has to be caught in loadText; the handler in load would not
// take it.
[[noreturn]] void fail(const Where& where, std::string what) {
    throw Fault{where.pointer(), std::move(what)};
}

// A key that starts with an underscore is a remark for people. The loops over object members skip
// such keys before checking names, so a note may hold any kind of value without being refused as
// unknown.
bool isNote(std::string_view key) {
    return !key.empty() && key[0] == '_';
}

// Brings a scalar to the text form the catalog stores: 5 and "5" both become "5", and true becomes
// "true". Null, fractions, lists and objects are refused. The kind decides which member of
// `number` is read.
std::string scalarText(const JsonValue& v, const Where& where) {
    switch (v.kind) {
    case JsonValue::Kind::String:
        return std::string(v.text);
    case JsonValue::Kind::Integer:
        return std::to_string(v.number.integer);
    case JsonValue::Kind::Unsigned:
        return std::to_string(v.number.unsignedInteger);
    case JsonValue::Kind::Boolean:
        return v.number.boolean ? "true" : "false";
    default:
        fail(where, "expected a text or a number");
    }
}

// The transparent comparison lets these sets be searched with a string_view without making a
// std::string first.
const std::set<std::string, std::less<>> kLanguages = {"en", "de", "fr", "es", "it"};

LangText langText(const JsonValue& v, const Where& where) {
    LangText t;
    // An object gives one text per language; a plain scalar is filed under "en", where
    // LangText::get finds it for any language that has no text of its own.
    if (v.isObject()) {
        for (const JsonValue& text : v.children) {
            const std::string_view lang = text.key;
            if (isNote(lang))
                continue;
            if (!kLanguages.count(lang))
                fail(at(where, lang), "unknown language '" + std::string(lang) + "' (en, de, fr, es, it)");
            if (!text.isString())
                fail(at(where, lang), "expected a text");
            t.byLang[std::string(lang)] = std::string(text.text);
        }
        // Reached for {} and for an object that holds nothing but notes. Refusing both means that
        // a text that was read has at least one language.
        if (t.byLang.empty())
            fail(where, "a text needs at least one language");
    } else {
        t.byLang["en"] = scalarText(v, where);
    }
    return t;
}

void requireObject(const JsonValue& v, const Where& where) {
    if (!v.isObject())
        fail(where, "expected an object");
}

// The items of a list of texts (aliases, alsoAccepts).
std::vector<std::string> textList(const JsonValue& v, const Where& where) {
    if (!v.isArray())
        fail(where, "expected a list of texts");
    std::vector<std::string> out;
    out.reserve(v.children.size());
    for (std::size_t i = 0; i < v.children.size(); ++i)
        out.push_back(scalarText(v.children[i], at(where, i)));
    return out;
}

// Reads both spellings of a choice: the short text form and the object form. Only the object form
// can carry aliases, implied values, several languages or the userDefined mark.
EnumEntry enumEntry(const JsonValue& v, const Where& where) {
    EnumEntry e;
    if (v.isString()) {
        // "value/display text": the value ends at the first "/".
        const std::string_view s = v.text;
        const auto slash = s.find('/');
        // "9600/9600 baud" gives the value "9600" and the text "9600 baud"; "a/b/c" gives "a" and
        // "b/c". Without a slash, find returns npos and substr takes the whole string as the
        // value.
        e.value = std::string(s.substr(0, slash));
        e.text.byLang["en"] =
            slash == std::string_view::npos ? std::string() : std::string(s.substr(slash + 1));
        return e;
    }
    requireObject(v, where);
    // Tracks that the key was present, because an empty value is accepted and so e.value cannot
    // tell the two cases apart.
    bool hasValue = false;
    for (const JsonValue& item : v.children) {
        const std::string_view key = item.key;
        const Where here = at(where, key);
        if (isNote(key))
            continue;
        if (key == "value") {
            e.value = scalarText(item, here);
            hasValue = true;
        } else if (key == "text")
            e.text = langText(item, here);
        else if (key == "aliases") {
            e.aliases = textList(item, here);
        } else if (key == "implies") {
            requireObject(item, here);
            // The pairs stay in document order and keep their spelling; notes among them are left
            // out.
            for (const JsonValue& value : item.children)
                if (!isNote(value.key))
                    e.implies.emplace_back(std::string(value.key), scalarText(value, at(here, value.key)));
        } else if (key == "userDefined") {
            if (item.kind != JsonValue::Kind::Boolean)
                fail(here, "expected true or false");
            e.userDefined = item.number.boolean;
        } else
            fail(here, "unknown key '" + std::string(key) + "' in an enumeration entry");
    }
    if (!hasValue)
        fail(where, "enumeration entry without \"value\"");
    // EnumEntry::entry joins value and display text with "/", and a reader splits at the first
    // one. A value "a/b" with the text "c" would come back as "a" and "b/c". The short form cannot
    // produce such a value, so the check is needed here only.
    if (e.value.find('/') != std::string::npos)
        fail(at(where, "value"), "a stored value must not contain '/'");
    return e;
}

// These attribute names are matched with exact case while loading, although ParamDef::attribute
// later accepts other spellings.
const std::set<std::string, std::less<>> kTextAttributes = {
    "type", "min", "max", "step", "base", "DisplayMultiplier", "DisplayStep", "ParamDesc"};
const std::set<std::string, std::less<>> kTypes = {"int", "string", "bool", "enum", "port"};
const std::set<std::string, std::less<>> kNumericAttributes = {
    "min", "max", "step", "base", "DisplayMultiplier", "DisplayStep"};

// Turns one definition into a ParamDef and refuses unknown keys, so a misspelled attribute stops
// the load and does not go unnoticed. `name` is kept in its original spelling.
ParamDef paramDef(const std::string& name, const JsonValue& v, const Where& where) {
    requireObject(v, where);
    ParamDef d;
    d.name = name;
    for (const JsonValue& item : v.children) {
        const std::string_view key = item.key;
        const Where here = at(where, key);
        if (isNote(key))
            continue;
        if (kTextAttributes.count(key)) {
            // The reference is to the element stored in the map, so the checks below see just what
            // later callers will get.
            LangText& attribute = d.attributes[std::string(key)] = langText(item, here);
            if (kNumericAttributes.count(key)) {
                const std::string t = attribute.get("en");
                char* end = nullptr;
                std::strtol(t.c_str(), &end, 10);
                // strtol stops at the first character it cannot use, so "10" passes and "10ms" or
                // "1.5" fails. The empty text needs its own test: there `end` already points at
                // the terminator.
                if (t.empty() || *end != '\0')
                    fail(here, "expected a whole number");
            }
            if (key == "type" && !kTypes.count(attribute.get("en")))
                fail(here, "unknown type '" + attribute.get("en") + "' (int, string, bool, enum, port)");
        } else if (key == "enum") {
            if (!item.isArray())
                fail(here, "expected a list of enumeration entries");
            // Set even for an empty list, so that "enum": [] differs from a definition without an
            // enumeration.
            d.hasEnum = true;
            d.entries.reserve(item.children.size());
            // The order of the list is kept in `entries`, and findEntry returns the first match in
            // that order.
            for (std::size_t i = 0; i < item.children.size(); ++i)
                d.entries.push_back(enumEntry(item.children[i], at(here, i)));
        } else if (key == "collection") {
            d.collection = scalarText(item, here);
        } else if (key == "alsoAccepts") {
            d.alsoAccepts = textList(item, here);
        } else {
            fail(here, "unknown attribute '" + std::string(key) + "'");
        }
    }
    return d;
}

void readLayer(Layer& layer, const JsonValue& v, const Where& where) {
    requireObject(v, where);
    layer.params.reserve(layer.params.size() + v.children.size());
    for (const JsonValue& def : v.children) {
        const std::string_view name = def.key;
        if (isNote(name))
            continue;
        const Where here = at(where, name);
        auto [it, fresh] = layer.params.try_emplace(lowerAscii(std::string(name)));
        if (!fresh)
            fail(here, "parameter '" + std::string(name) + "' is defined twice in this layer");
        it->second = paramDef(std::string(name), def, here);
    }
}

// The keys a network type and a board share: the display text and the layer of definitions.
// False for any other key, which the caller reads itself or refuses.
bool readCommonKey(const JsonValue& v, const Where& where, LangText& text, Layer& layer) {
    // `where` is the place of the network type or board, not of `v`; the key is added here to name
    // the element itself.
    if (v.key == "text")
        text = langText(v, at(where, v.key));
    else if (v.key == "parameters")
        readLayer(layer, v, at(where, v.key));
    else
        return false;
    return true;
}

const std::set<std::string, std::less<>> kBoardAttributes = {
    "Alias", "SupportAddressChk", "USBSupported", "SupportModem", "L4_PPI_DRIVER", "L4_PPI_DPT_DRIVER"};

// Recursion is bounded: the document is nested at most k4json::kJsonMaxDepth levels.
CollectionNode collectionNode(const JsonValue& v, const Where& where) {
    requireObject(v, where);
    CollectionNode n;
    bool anyObject = false, anyScalar = false;
    for (const JsonValue& item : v.children) {
        if (isNote(item.key))
            continue;
        (item.isObject() ? anyObject : anyScalar) = true;
    }
    if (anyObject && anyScalar)
        fail(where, "a node holds either a set of values or further keys, not both");
    n.isSet = anyScalar;
    if (n.isSet)
        n.values.reserve(v.children.size());
    for (const JsonValue& item : v.children) {
        if (isNote(item.key))
            continue;
        const Where here = at(where, item.key);
        if (n.isSet)
            n.values.emplace_back(std::string(item.key), scalarText(item, here));
        else
            n.children.emplace(lowerAscii(std::string(item.key)), collectionNode(item, here));
    }
    return n;
}

// What a file defines, by kind and lower-case name, against what the files before it (and it)
// defined. The key is the kind's letter and the name, short enough for most names to need no
// allocation of their own, and the message is made only for a fault: a large catalog makes one
// claim per board, parameter, collection and template.
struct Claims {
    CatalogNames& definedIn;
    const std::vector<std::string>& files; // the current file last
    std::string key;                       // the key being claimed, kept for its room

    // Room for `more` claims at once, so that the table does not grow claim by claim.
    void expect(std::size_t more) { definedIn.reserve(more); }

    // `kind`: "global parameter", "network", "board", "collection" or "template" (letters g, n,
    // b, c, t in the key). A template's name is its collection's, a backslash and its own.
    void claim(std::string_view kind, std::string_view name, const Where& where) {
        key.assign(1, kind[0]).append(name);
        if (const std::uint32_t other = settle(); other != CatalogNames::kFresh)
            twice(where, std::string(kind) + " " + std::string(name), other);
    }
    void claimTemplate(std::string_view collection, std::string_view name, const Where& where) {
        key.assign(1, 't').append(collection).append(1, '\\').append(name);
        if (const std::uint32_t other = settle(); other != CatalogNames::kFresh)
            twice(where, "template " + std::string(collection) + "\\" + std::string(name), other);
    }

private:
    std::uint32_t settle() {
        for (char& c : key)
            c = lowerAsciiChar(c);
        return definedIn.claim(key, static_cast<std::uint32_t>(files.size() - 1));
    }
    [[noreturn]] void twice(const Where& where, const std::string& what, std::uint32_t other) const {
        fail(where, what + " is defined twice (also in " + files[other] + ")");
    }
};

// One reader per section of a catalog file.

void readGlobals(Layer& global, const JsonValue& item, const Where& here, Claims& claims) {
    requireObject(item, here);
    for (const JsonValue& def : item.children) {
        if (isNote(def.key))
            continue;
        claims.claim("global parameter", def.key, at(here, def.key));
    }
    readLayer(global, item, here);
}

// A section keyed by lower-case name: `read` makes each entry in file order (and claims it). The
// table is sized for the section first, so that it does not grow entry by entry.
template <class T, class Read>
void readKeyedSection(std::unordered_map<std::string, T>& map, const JsonValue& item, const Where& here,
                      Read read) {
    requireObject(item, here);
    map.reserve(map.size() + item.children.size());
    for (const JsonValue& entry : item.children)
        if (!isNote(entry.key))
            map.emplace(lowerAscii(std::string(entry.key)), read(entry, at(here, entry.key)));
}

void readNetworks(std::unordered_map<std::string, Network>& networks, const JsonValue& item,
                  const Where& here, Claims& claims) {
    readKeyedSection(networks, item, here, [&](const JsonValue& net, const Where& where) {
        requireObject(net, where);
        claims.claim("network", net.key, where);
        Network n;
        n.id = net.key;
        for (const JsonValue& v : net.children) {
            if (isNote(v.key))
                continue;
            if (!readCommonKey(v, where, n.text, n.layer))
                fail(at(where, v.key), "unknown key '" + std::string(v.key) + "' of a network type");
        }
        return n;
    });
}

void readBoardAttributes(Board& b, const JsonValue& v, const Where& vhere) {
    requireObject(v, vhere);
    for (const JsonValue& value : v.children) {
        const std::string_view attr = value.key;
        const Where ahere = at(vhere, attr);
        if (isNote(attr))
            continue;
        if (!kBoardAttributes.count(attr))
            fail(ahere, "unknown attribute '" + std::string(attr) + "'");
        b.attributes[std::string(attr)] = scalarText(value, ahere);
    }
}

void readBoards(std::unordered_map<std::string, Board>& boards, const JsonValue& item, const Where& here,
                Claims& claims) {
    readKeyedSection(boards, item, here, [&](const JsonValue& brd, const Where& where) {
        requireObject(brd, where);
        claims.claim("board", brd.key, where);
        Board b;
        b.id = brd.key;
        for (const JsonValue& v : brd.children) {
            if (isNote(v.key))
                continue;
            if (readCommonKey(v, where, b.text, b.layer))
                continue;
            if (v.key == "attributes")
                readBoardAttributes(b, v, at(where, v.key));
            else
                fail(at(where, v.key), "unknown key '" + std::string(v.key) + "' of a board");
        }
        return b;
    });
}

void readCollections(std::unordered_map<std::string, CollectionNode>& collections, const JsonValue& item,
                     const Where& here, Claims& claims) {
    readKeyedSection(collections, item, here, [&](const JsonValue& node, const Where& where) {
        claims.claim("collection", node.key, where);
        return collectionNode(node, where);
    });
}

void readTemplates(std::map<std::string, std::vector<Template>>& templates, const JsonValue& item,
                   const Where& here, Claims& claims) {
    requireObject(item, here);
    for (const JsonValue& list : item.children) {
        const std::string_view coll = list.key;
        const Where where = at(here, coll);
        if (isNote(coll))
            continue;
        requireObject(list, where);
        auto& target = templates[lowerAscii(std::string(coll))];
        target.reserve(target.size() + list.children.size());
        for (const JsonValue& values : list.children) {
            const std::string_view name = values.key;
            if (isNote(name))
                continue;
            const Where there = at(where, name);
            claims.claimTemplate(coll, name, there);
            requireObject(values, there);
            Template t;
            t.name = name;
            t.values.reserve(values.children.size());
            for (const JsonValue& v : values.children)
                if (!isNote(v.key))
                    t.values.emplace_back(std::string(v.key), scalarText(v, at(there, v.key)));
            target.push_back(std::move(t));
        }
    }
}

} // namespace

bool Catalog::load(const std::string& path, std::string& error) {
    // Any failure below is a fault of the catalog with its file, never an exception that ends the
    // program: the store then refuses every call with the message at hand.
    try {
        std::error_code ec;
        const fs::file_status st = fs::status(path, ec);
        // A missing path is let through, so that the exists test further down can report it in
        // plainer words. Other errors, such as a folder without access, are reported here with the
        // system's text.
        if (ec && ec != std::errc::no_such_file_or_directory) {
            error = path + ": cannot be read: " + ec.message();
            return false;
        }
        if (fs::is_directory(st)) {
            std::vector<std::string> files;
            fs::directory_iterator it(path, ec), end;
            for (; !ec && it != end; it.increment(ec)) {
                // The comparison is exact, so "a.JSON" is left out, as is a folder named "x.json"
                // by the test for regular files below.
                if (it->path().extension() != ".json")
                    continue;
                // A file that cannot be looked at (a loop of symbolic links) is a fault of the
                // catalog: leaving it out would start the store without its definitions.
                std::error_code fec;
                const bool regular = it->is_regular_file(fec);
                if (fec) {
                    error = it->path().string() + ": cannot be read: " + fec.message();
                    return false;
                }
                if (regular)
                    files.push_back(it->path().string());
            }
            // An error while stepping also ends the loop. Without this check a listing that broke
            // off would pass for a complete one.
            if (ec) {
                error = path + ": cannot be read: " + ec.message();
                return false;
            }
            // A directory is listed in no particular order. Sorting makes runs repeatable: it
            // fixes the order of templates merged from several files and which file a duplicate is
            // reported in. The order is by characters, so "10.json" comes before "9.json".
            std::sort(files.begin(), files.end());
            if (files.empty()) {
                error = path + ": no catalog files (*.json) in this folder";
                return false;
            }
            // The files add up in the same maps, and the first fault ends the load.
            for (const std::string& f : files)
                if (!loadFile(f, error))
                    return false;
            return true;
        }
        if (!fs::exists(st)) {
            error = path + ": no such catalog file or folder";
            return false;
        }
        if (!fs::is_regular_file(st)) {
            // A FIFO or a device would block the reader or feed it without end.
            error = path + ": not a regular file";
            return false;
        }
        return loadFile(path, error);
    } catch (const std::exception& e) {
        error = path + ": " + e.what();
        return false;
    }
}

bool Catalog::loadFile(const std::string& file, std::string& error) {
    std::string text;
    if (!k4json::readInputFileText(file, text, error)) {
        error = file + ": " + error;
        return false;
    }
    return loadText(file, text, error);
}

bool Catalog::loadText(const std::string& file, std::string_view text, std::string& error) {
    JsonDocument document;
    std::string fault;
    if (!k4json::parseJsonDocument(text, document, fault)) {
        error = file + (fault.compare(0, 3, "at ") == 0 ? ": " : ":") + fault;
        return false;
    }
    try {
        const Where root;
        const JsonValue& doc = document.root;
        requireObject(doc, root);
        m_files.push_back(file);
        Claims claims{m_definedIn, m_files, {}};
        // Every claim this file makes, counted from the document: the table grows once, not
        // section by section.
        std::size_t claimed = 0;
        for (const JsonValue& item : doc.children) {
            if (item.key == "templates") {
                for (const JsonValue& list : item.children)
                    claimed += list.children.size();
            } else {
                claimed += item.children.size();
            }
        }
        claims.expect(claimed);
        for (const JsonValue& item : doc.children) {
            const std::string_view key = item.key;
            const Where here = at(root, key);
            if (isNote(key))
                continue;
            if (key == "parameters")
                readGlobals(m_global, item, here, claims);
            else if (key == "networks")
                readNetworks(m_networks, item, here, claims);
            else if (key == "boards")
                readBoards(m_boards, item, here, claims);
            else if (key == "collections")
                readCollections(m_collections, item, here, claims);
            else if (key == "templates")
                readTemplates(m_templates, item, here, claims);
            else
                fail(here, "unknown section '" + std::string(key) +
                               "' (parameters, networks, boards, collections, templates)");
        }
    } catch (const Fault& f) {
        error = file + ": at " + (f.pointer.empty() ? std::string("/") : f.pointer) + ": " + f.what;
        return false;
    }
    return true;
}

// Looks the parameter up in each layer on its own and merges nothing: a parameter defined by the
// board and globally gives {board, null, global}. An unknown board or network type leaves its slot
// null and is no error. The pointers refer into the catalog.
Catalog::Resolved Catalog::resolve(const std::string& cpType, const std::string& board,
                                   const std::string& param) const {
    Resolved r;
    // `this->` is needed because the parameter `board` hides the method of that name.
    if (const Board* b = this->board(board))
        r.layers[0] = b->layer.find(param);
    if (const Network* n = network(cpType))
        r.layers[1] = n->layer.find(param);
    r.layers[2] = m_global.find(param);
    return r;
}

const Board* Catalog::board(const std::string& id) const {
    auto it = m_boards.find(lowerAscii(id));
    return it == m_boards.end() ? nullptr : &it->second;
}

const Network* Catalog::network(const std::string& id) const {
    auto it = m_networks.find(lowerAscii(id));
    return it == m_networks.end() ? nullptr : &it->second;
}

const CollectionNode* Catalog::collection(const std::string& name) const {
    auto it = m_collections.find(lowerAscii(name));
    return it == m_collections.end() ? nullptr : &it->second;
}

// Null means that no loaded file names the collection under "templates"; it does not say whether a
// collection of that name exists.
const std::vector<Template>* Catalog::templates(const std::string& collection) const {
    auto it = m_templates.find(lowerAscii(collection));
    return it == m_templates.end() ? nullptr : &it->second;
}

// Searches in load order. The claims made while loading leave at most one match whatever the case.
// The result points into a vector, so loading more templates for the same collection can
// invalidate it.
const Template* Catalog::findTemplate(const std::string& collection, const std::string& name) const {
    if (const auto* list = templates(collection))
        for (const Template& t : *list)
            if (equalsNoCase(t.name, name))
                return &t;
    return nullptr;
}

} // namespace k4store
