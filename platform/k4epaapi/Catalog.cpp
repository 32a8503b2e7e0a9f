// Loading and checking the device catalog. Every fault is reported with the file and the place:
// line and column for a syntax error, the JSON pointer of the element for a fault of content.
#include "platform/k4epaapi/Catalog.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

namespace k4store {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

std::string lowerAscii(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

bool equalsNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

std::string LangText::get(const std::string& lang) const {
    if (auto it = byLang.find(lang); it != byLang.end())
        return it->second;
    if (auto it = byLang.find("en"); it != byLang.end())
        return it->second;
    return byLang.empty() ? std::string() : byLang.begin()->second;
}

const LangText* ParamDef::attribute(const std::string& name) const {
    auto it = attributes.find(name);
    if (it == attributes.end()) {
        // Attribute names are the descriptor's vocabulary; accept them in any case.
        it = std::find_if(attributes.begin(), attributes.end(),
                          [&](const auto& kv) { return equalsNoCase(kv.first, name); });
    }
    return it == attributes.end() ? nullptr : &it->second;
}

const EnumEntry* ParamDef::findEntry(const std::string& value) const {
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
    std::string pointer;
    std::string what;
};

std::string escapePointer(const std::string& key) {
    std::string out;
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

std::string at(const std::string& base, const std::string& key) {
    return base + "/" + escapePointer(key);
}

bool isNote(const std::string& key) {
    return !key.empty() && key[0] == '_';
}

std::string scalarText(const Json& v, const std::string& where) {
    if (v.is_string())
        return v.get<std::string>();
    if (v.is_number_integer())
        return std::to_string(v.get<long long>());
    if (v.is_number_unsigned())
        return std::to_string(v.get<unsigned long long>());
    if (v.is_boolean())
        return v.get<bool>() ? "true" : "false";
    throw Fault{where, "expected a text or a number"};
}

const std::set<std::string> kLanguages = {"en", "de", "fr", "es", "it"};

LangText langText(const Json& v, const std::string& where) {
    LangText t;
    if (v.is_object()) {
        for (const auto& [lang, text] : v.items()) {
            if (isNote(lang))
                continue;
            if (!kLanguages.count(lang))
                throw Fault{at(where, lang), "unknown language '" + lang + "' (en, de, fr, es, it)"};
            if (!text.is_string())
                throw Fault{at(where, lang), "expected a text"};
            t.byLang[lang] = text.get<std::string>();
        }
        if (t.byLang.empty())
            throw Fault{where, "a text needs at least one language"};
    } else {
        t.byLang["en"] = scalarText(v, where);
    }
    return t;
}

void requireObject(const Json& v, const std::string& where) {
    if (!v.is_object())
        throw Fault{where, "expected an object"};
}

EnumEntry enumEntry(const Json& v, const std::string& where) {
    EnumEntry e;
    if (v.is_string()) {
        // "value/display text": the value ends at the first "/".
        const std::string s = v.get<std::string>();
        const auto slash = s.find('/');
        e.value = s.substr(0, slash);
        e.text.byLang["en"] = slash == std::string::npos ? std::string() : s.substr(slash + 1);
        return e;
    }
    requireObject(v, where);
    for (const auto& [key, item] : v.items()) {
        const std::string here = at(where, key);
        if (isNote(key))
            continue;
        if (key == "value")
            e.value = scalarText(item, here);
        else if (key == "text")
            e.text = langText(item, here);
        else if (key == "aliases") {
            if (!item.is_array())
                throw Fault{here, "expected a list of texts"};
            for (size_t i = 0; i < item.size(); ++i)
                e.aliases.push_back(scalarText(item[i], at(here, std::to_string(i))));
        } else if (key == "implies") {
            requireObject(item, here);
            for (const auto& [name, value] : item.items())
                if (!isNote(name))
                    e.implies.emplace_back(name, scalarText(value, at(here, name)));
        } else if (key == "userDefined") {
            if (!item.is_boolean())
                throw Fault{here, "expected true or false"};
            e.userDefined = item.get<bool>();
        } else
            throw Fault{here, "unknown key '" + key + "' in an enumeration entry"};
    }
    if (!v.contains("value"))
        throw Fault{where, "enumeration entry without \"value\""};
    if (e.value.find('/') != std::string::npos)
        throw Fault{at(where, "value"), "a stored value must not contain '/'"};
    return e;
}

const std::set<std::string> kTextAttributes = {
    "type", "min", "max", "step", "base", "DisplayMultiplier", "DisplayStep", "ParamDesc"};
const std::set<std::string> kTypes = {"int", "string", "bool", "enum", "port"};
const std::set<std::string> kNumericAttributes = {"min",        "max", "step", "base", "DisplayMultiplier",
                                                  "DisplayStep"};

ParamDef paramDef(const std::string& name, const Json& v, const std::string& where) {
    requireObject(v, where);
    ParamDef d;
    d.name = name;
    for (const auto& [key, item] : v.items()) {
        const std::string here = at(where, key);
        if (isNote(key))
            continue;
        if (kTextAttributes.count(key)) {
            d.attributes[key] = langText(item, here);
            if (kNumericAttributes.count(key)) {
                const std::string t = d.attributes[key].get("en");
                char* end = nullptr;
                std::strtol(t.c_str(), &end, 10);
                if (t.empty() || *end != '\0')
                    throw Fault{here, "expected a whole number"};
            }
            if (key == "type" && !kTypes.count(d.attributes[key].get("en")))
                throw Fault{here, "unknown type '" + d.attributes[key].get("en") +
                                      "' (int, string, bool, enum, port)"};
        } else if (key == "enum") {
            if (!item.is_array())
                throw Fault{here, "expected a list of enumeration entries"};
            d.hasEnum = true;
            for (size_t i = 0; i < item.size(); ++i)
                d.entries.push_back(enumEntry(item[i], at(here, std::to_string(i))));
        } else if (key == "collection") {
            d.collection = scalarText(item, here);
        } else if (key == "alsoAccepts") {
            if (!item.is_array())
                throw Fault{here, "expected a list of texts"};
            for (size_t i = 0; i < item.size(); ++i)
                d.alsoAccepts.push_back(scalarText(item[i], at(here, std::to_string(i))));
        } else {
            throw Fault{here, "unknown attribute '" + key + "'"};
        }
    }
    return d;
}

void readLayer(Layer& layer, const Json& v, const std::string& where) {
    requireObject(v, where);
    for (const auto& [name, def] : v.items()) {
        if (isNote(name))
            continue;
        const std::string key = lowerAscii(name);
        if (layer.params.count(key))
            throw Fault{at(where, name), "parameter '" + name + "' is defined twice in this layer"};
        layer.params.emplace(key, paramDef(name, def, at(where, name)));
    }
}

// The keys a network type and a board share: the display text and the layer of definitions.
// False for any other key, which the caller reads itself or refuses.
bool readCommonKey(const std::string& key, const Json& v, const std::string& where, LangText& text,
                   Layer& layer) {
    if (key == "text")
        text = langText(v, at(where, key));
    else if (key == "parameters")
        readLayer(layer, v, at(where, key));
    else
        return false;
    return true;
}

const std::set<std::string> kBoardAttributes = {"Alias",        "SupportAddressChk", "USBSupported",
                                                "SupportModem", "L4_PPI_DRIVER",     "L4_PPI_DPT_DRIVER"};

CollectionNode collectionNode(const Json& v, const std::string& where) {
    requireObject(v, where);
    CollectionNode n;
    bool anyObject = false, anyScalar = false;
    for (const auto& [key, item] : v.items()) {
        if (isNote(key))
            continue;
        (item.is_object() ? anyObject : anyScalar) = true;
    }
    if (anyObject && anyScalar)
        throw Fault{where, "a node holds either a set of values or further keys, not both"};
    n.isSet = anyScalar;
    for (const auto& [key, item] : v.items()) {
        if (isNote(key))
            continue;
        if (n.isSet)
            n.values.emplace_back(key, scalarText(item, at(where, key)));
        else
            n.children.emplace(lowerAscii(key), collectionNode(item, at(where, key)));
    }
    return n;
}

std::string readText(const std::string& file, bool& ok) {
    std::ifstream in(file, std::ios::binary);
    ok = static_cast<bool>(in);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

} // namespace

bool Catalog::load(const std::string& path, std::string& error) {
    std::error_code ec;
    if (fs::is_directory(path, ec)) {
        std::vector<std::string> files;
        for (const auto& e : fs::directory_iterator(path, ec))
            if (e.is_regular_file() && e.path().extension() == ".json")
                files.push_back(e.path().string());
        std::sort(files.begin(), files.end());
        if (files.empty()) {
            error = path + ": no catalog files (*.json) in this folder";
            return false;
        }
        for (const std::string& f : files)
            if (!loadFile(f, error))
                return false;
        return true;
    }
    if (!fs::exists(path, ec)) {
        error = path + ": no such catalog file or folder";
        return false;
    }
    return loadFile(path, error);
}

bool Catalog::loadFile(const std::string& file, std::string& error) {
    bool readable = false;
    const std::string text = readText(file, readable);
    if (!readable) {
        error = file + ": cannot be read";
        return false;
    }
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        // The byte offset points just past the fault; count lines up to it.
        size_t line = 1, column = 1;
        const size_t end = std::min<size_t>(e.byte > 0 ? e.byte - 1 : 0, text.size());
        for (size_t i = 0; i < end; ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        std::string what = e.what();
        if (auto p = what.find("syntax error"); p != std::string::npos)
            what = what.substr(p);
        error = file + ":" + std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return false;
    }
    try {
        requireObject(doc, "");
        auto claim = [&](const std::string& what, const std::string& where) {
            auto [it, fresh] = m_definedIn.emplace(lowerAscii(what), file);
            if (!fresh)
                throw Fault{where, what + " is defined twice (also in " + it->second + ")"};
        };
        for (const auto& [key, item] : doc.items()) {
            const std::string here = at("", key);
            if (isNote(key))
                continue;
            if (key == "parameters") {
                requireObject(item, here);
                for (const auto& [name, def] : item.items()) {
                    if (isNote(name))
                        continue;
                    claim("global parameter " + name, at(here, name));
                }
                readLayer(m_global, item, here);
            } else if (key == "networks") {
                requireObject(item, here);
                for (const auto& [id, net] : item.items()) {
                    const std::string where = at(here, id);
                    if (isNote(id))
                        continue;
                    requireObject(net, where);
                    claim("network " + id, where);
                    Network n;
                    n.id = id;
                    for (const auto& [k, v] : net.items()) {
                        if (isNote(k))
                            continue;
                        if (!readCommonKey(k, v, where, n.text, n.layer))
                            throw Fault{at(where, k), "unknown key '" + k + "' of a network type"};
                    }
                    m_networks.emplace(lowerAscii(id), std::move(n));
                }
            } else if (key == "boards") {
                requireObject(item, here);
                for (const auto& [id, brd] : item.items()) {
                    const std::string where = at(here, id);
                    if (isNote(id))
                        continue;
                    requireObject(brd, where);
                    claim("board " + id, where);
                    Board b;
                    b.id = id;
                    for (const auto& [k, v] : brd.items()) {
                        if (isNote(k))
                            continue;
                        if (readCommonKey(k, v, where, b.text, b.layer))
                            continue;
                        if (k == "attributes") {
                            requireObject(v, at(where, k));
                            for (const auto& [attr, value] : v.items()) {
                                const std::string ahere = at(at(where, k), attr);
                                if (isNote(attr))
                                    continue;
                                if (!kBoardAttributes.count(attr))
                                    throw Fault{ahere, "unknown attribute '" + attr + "'"};
                                b.attributes[attr] = scalarText(value, ahere);
                            }
                        } else
                            throw Fault{at(where, k), "unknown key '" + k + "' of a board"};
                    }
                    m_boards.emplace(lowerAscii(id), std::move(b));
                }
            } else if (key == "collections") {
                requireObject(item, here);
                for (const auto& [name, node] : item.items()) {
                    if (isNote(name))
                        continue;
                    claim("collection " + name, at(here, name));
                    m_collections.emplace(lowerAscii(name), collectionNode(node, at(here, name)));
                }
            } else if (key == "templates") {
                requireObject(item, here);
                for (const auto& [coll, list] : item.items()) {
                    const std::string where = at(here, coll);
                    if (isNote(coll))
                        continue;
                    requireObject(list, where);
                    auto& target = m_templates[lowerAscii(coll)];
                    for (const auto& [name, values] : list.items()) {
                        if (isNote(name))
                            continue;
                        claim("template " + coll + "\\" + name, at(where, name));
                        requireObject(values, at(where, name));
                        Template t;
                        t.name = name;
                        for (const auto& [vname, v] : values.items())
                            if (!isNote(vname))
                                t.values.emplace_back(vname, scalarText(v, at(at(where, name), vname)));
                        target.push_back(std::move(t));
                    }
                }
            } else {
                throw Fault{here, "unknown section '" + key +
                                      "' (parameters, networks, boards, collections, templates)"};
            }
        }
    } catch (const Fault& f) {
        error = file + ": at " + (f.pointer.empty() ? std::string("/") : f.pointer) + ": " + f.what;
        return false;
    }
    return true;
}

Catalog::Resolved Catalog::resolve(const std::string& cpType, const std::string& board,
                                   const std::string& param) const {
    Resolved r;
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

const std::vector<Template>* Catalog::templates(const std::string& collection) const {
    auto it = m_templates.find(lowerAscii(collection));
    return it == m_templates.end() ? nullptr : &it->second;
}

const Template* Catalog::findTemplate(const std::string& collection, const std::string& name) const {
    if (const auto* list = templates(collection))
        for (const Template& t : *list)
            if (equalsNoCase(t.name, name))
                return &t;
    return nullptr;
}

} // namespace k4store
