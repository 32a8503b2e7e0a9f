// The device catalog: network types, boards, layered parameter definitions, profile collections
// and default templates, loaded from JSON files and checked before the store starts.
#pragma once

#include "platform/k4epaapi/CatalogNames.h"

#include <map>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace k4store {

// A text in several languages ("en", "de", ...); a plain text counts for every language.
struct LangText {
    std::map<std::string, std::string> byLang;
    // The text in `lang`, else English, else the first one there is.
    std::string get(const std::string& lang) const;
    bool empty() const { return byLang.empty(); }
};

struct EnumEntry {
    std::string value;
    LangText text;
    std::vector<std::string> aliases; // older stored names of the same choice
    std::vector<std::pair<std::string, std::string>> implies;
    bool userDefined = false; // the choice keeps the user's own values (no profile set)
    // The enumeration entry "value/display text" in `lang`.
    std::string entry(const std::string& lang) const { return value + "/" + text.get(lang); }
};

struct ParamDef {
    std::string name;
    std::map<std::string, LangText> attributes; // descriptor attributes as text, by exact name
    bool hasEnum = false;
    std::vector<EnumEntry> entries;
    std::string collection; // profile collection the choices select sets from
    std::vector<std::string> alsoAccepts;
    const LangText* attribute(const std::string& name) const;
    const EnumEntry* findEntry(const std::string& value) const; // by value or alias, ignoring case
};

// One layer of definitions; names are compared ignoring case. A hash table: the global layer of a
// large catalog holds many thousand names, and definitions are only ever looked up by name.
struct Layer {
    std::unordered_map<std::string, ParamDef> params; // keyed by lower-case name
    const ParamDef* find(const std::string& name) const;
};

struct Network {
    std::string id;
    LangText text;
    Layer layer;
};

struct Board {
    std::string id;
    LangText text;
    std::map<std::string, std::string> attributes;
    Layer layer;
};

// A profile collection node: either a set of values (leaf) or a map of keys to nodes.
struct CollectionNode {
    std::map<std::string, CollectionNode> children; // keyed by lower-case key
    std::vector<std::pair<std::string, std::string>> values;
    bool isSet = false;
    const CollectionNode* child(const std::string& key) const;
};

struct Template {
    std::string name;
    std::vector<std::pair<std::string, std::string>> values; // in catalog order
};

class Catalog {
public:
    // Loads a folder (every *.json in name order) or one file. On failure returns false and
    // `error` names the file, the place in it (line and column or the JSON path) and the fault.
    bool load(const std::string& path, std::string& error);
    // Loads the text of one catalog file; `file` names it in the messages.
    bool loadText(const std::string& file, std::string_view text, std::string& error);

    // The definitions that apply to a device, most specific first: board, network type, global.
    // Missing layers are null.
    struct Resolved {
        const ParamDef* layers[3] = {nullptr, nullptr, nullptr};
    };
    Resolved resolve(const std::string& cpType, const std::string& board, const std::string& param) const;

    const Board* board(const std::string& id) const;
    const Network* network(const std::string& id) const;
    const CollectionNode* collection(const std::string& name) const;
    const std::vector<Template>* templates(const std::string& collection) const;
    const Template* findTemplate(const std::string& collection, const std::string& name) const;

private:
    bool loadFile(const std::string& file, std::string& error);

    Layer m_global;
    // By lower-case id or name; looked up only, never walked in order.
    std::unordered_map<std::string, Network> m_networks;
    std::unordered_map<std::string, Board> m_boards;
    std::unordered_map<std::string, CollectionNode> m_collections;
    std::map<std::string, std::vector<Template>> m_templates;
    // What was defined in which file (an index into m_files), for duplicates; by kind and
    // lower-case name.
    CatalogNames m_definedIn;
    std::vector<std::string> m_files;
};

std::string lowerAscii(std::string s);
bool equalsNoCase(const std::string& a, const std::string& b);

} // namespace k4store
