// K4PgpcCheckRules: reads the rule file strictly and parses every expression at once, so that a
// mistake in the file is reported with its rule before any access point is judged by it.
#include "host/k4pgpc/K4pgpcCheckRules.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/JsonTree.h"
#include "trace/K4otrc.h"

namespace {

using Json = nlohmann::ordered_json;
namespace fs = std::filesystem;

// Turns a JSON text of bus rules into a list of K4PgpcCheckRule. Load reads the file and hands its
// text to LoadText, which checks the head of the document and passes each item to ReadRule; Text,
// Expression and Conditions read the single keys for it. The helpers report a mistake by throwing
// Fault, and LoadText catches it and puts the file and the place in front. Both loaders empty the
// list before they start and LoadText again on a fault, so a caller has the complete set or none.
constexpr char kRulesFile[] = "check/bus-rules.json";

// Remarks in the file: "_why" passes the unknown-key checks of the document and of a rule, while
// "why" is refused.
bool IsNote(const std::string& key) {
    return !key.empty() && key[0] == '_';
}

// The catalog may be given as a folder or as a file; what is not an existing folder counts as a
// file. So "/x/cat.json" gives "/x", and a bare "cat.json" gives an empty path, which leaves the
// rules path relative to the working directory. The error_code keeps the look at the disk from
// throwing.
fs::path FolderOf(const std::string& catalog) {
    std::error_code ec;
    return fs::is_directory(catalog, ec) ? fs::path(catalog) : fs::path(catalog).parent_path();
}

// Carries the mistake alone; the file and the rule's index are known only to LoadText, which adds
// them.
struct Fault {
    std::string what;
};

// An absent optional key gives an empty text, so later code cannot tell it from "" in the file. A
// value of another type, null included, is refused rather than converted.
std::string Text(const Json& rule, const char* key, bool required) {
    const auto it = rule.find(key);
    if (it == rule.end()) {
        if (required)
            throw Fault{std::string("\"") + key + "\" is missing"};
        return std::string();
    }
    if (!it->is_string())
        throw Fault{std::string("\"") + key + "\" must be a text"};
    return it->get<std::string>();
}

// A bound may be written as a number or as an expression text.
void Expression(const Json& rule, const char* key, K4PgpcExpression& out) {
    const auto it = rule.find(key);
    if (it == rule.end())
        return;
    std::string text;
    // A number goes through its JSON text so that both spellings take the one parser: 11 and "11"
    // give the same expression.
    if (it->is_number())
        text = it->dump();
    else if (it->is_string())
        text = it->get<std::string>();
    else
        throw Fault{std::string("\"") + key + "\" must be a number or an expression text"};
    std::string error;
    if (!out.Parse(text, K4PgpcCheckRules::Functions(), error))
        throw Fault{std::string("\"") + key + "\" \"" + text + "\": " + error};
}

std::map<std::string, std::vector<std::string>> Conditions(const Json& rule, const char* key) {
    std::map<std::string, std::vector<std::string>> out;
    const auto it = rule.find(key);
    if (it == rule.end())
        return out;
    if (!it->is_object())
        throw Fault{std::string("\"") + key + "\" must be an object of parameter names and lists of texts"};
    for (const auto& [name, texts] : it->items()) {
        // An empty list is refused because a rule needs one of the texts to match: an empty `when`
        // list could not be met, and an empty `unless` list would exclude nothing.
        if (!texts.is_array() || texts.empty())
            throw Fault{std::string("\"") + key + "\"/" + name + " must be a list of texts"};
        for (const auto& t : texts) {
            if (!t.is_string())
                throw Fault{std::string("\"") + key + "\"/" + name + " must be a list of texts"};
            out[name].push_back(t.get<std::string>());
        }
    }
    return out;
}

// Throws at the first mistake, so a second one shows only after the first is mended. Keys are
// checked before values are read, which makes a misspelt optional key such as "advise" a fault
// instead of a silently missing advice.
K4PgpcCheckRule ReadRule(const Json& item) {
    // Each key read below must stand here too, or rules that use it are refused.
    static const std::set<std::string> kKeys = {"id",     "networks", "parameter", "store",   "value",
                                                "min",    "max",      "toStored",  "unit",    "when",
                                                "unless", "check",    "advice",    "checkDe", "adviceDe"};
    if (!item.is_object())
        throw Fault{"a rule must be an object"};
    for (const auto& [key, v] : item.items())
        if (!IsNote(key) && kKeys.count(key) == 0)
            throw Fault{"unknown key \"" + key + "\""};
    K4PgpcCheckRule r;
    r.id = Text(item, "id", true);
    r.parameter = Text(item, "parameter", true);
    r.check = Text(item, "check", true);
    r.advice = Text(item, "advice", false);
    r.checkDe = Text(item, "checkDe", false);
    r.adviceDe = Text(item, "adviceDe", false);
    r.unit = Text(item, "unit", false);
    const auto networks = item.find("networks");
    if (networks == item.end() || !networks->is_array() || networks->empty())
        throw Fault{"\"networks\" must be a list of network types (CP_TYPE)"};
    for (const auto& n : *networks) {
        if (!n.is_string())
            throw Fault{"\"networks\" must be a list of network types (CP_TYPE)"};
        r.networks.push_back(n.get<std::string>());
    }
    if (const auto store = item.find("store"); store != item.end()) {
        if (!store->is_boolean())
            throw Fault{"\"store\" must be true or false"};
        r.store = store->get<bool>();
    }
    Expression(item, "value", r.value);
    Expression(item, "min", r.min);
    Expression(item, "max", r.max);
    Expression(item, "toStored", r.toStored);
    r.when = Conditions(item, "when");
    r.unless = Conditions(item, "unless");
    if (r.store && (!r.min.Empty() || !r.max.Empty() || !r.value.Empty()))
        throw Fault{"a rule of the store's check has no \"value\", \"min\" or \"max\""};
    // Equal means both or neither: with min and max given it is false == false, with none true ==
    // true. What passes has one bound, so a finding needs one relation only.
    if (!r.store && r.min.Empty() == r.max.Empty())
        throw Fault{"a rule has either \"min\" or \"max\" (write two rules for both)"};
    return r;
}

} // namespace

// The number beside a name is its count of arguments: "bits" takes one, "rate" none.
const std::vector<K4PgpcExpression::Signature>& K4PgpcCheckRules::Functions() {
    // -1: any number of arguments, at least one.
    static const std::vector<K4PgpcExpression::Signature> kFunctions = {
        {"min", -1}, {"max", -1},       {"ceil", 1}, {"floor", 1},      {"bits", 1},
        {"ms", 1},   {"multiplier", 1}, {"rate", 0}, {"needed_ttr", 0},
    };
    return kFunctions;
}

std::string K4PgpcCheckRules::DefaultPath() {
    // The override is returned without a look at the disk, so a wrong path ends as an error in
    // Load and not in the silent use of other rules.
    if (const char* env = std::getenv("K4_CHECK_RULES"); env != nullptr && *env != '\0')
        return env;
    const std::string fallback = (FolderOf(K4StoreDefaultCatalogPath()) / kRulesFile).string();
    const char* catalog = std::getenv("K4_CATALOG");
    if (catalog == nullptr || *catalog == '\0')
        return fallback;
    const fs::path beside = FolderOf(catalog) / kRulesFile;
    std::error_code ec;
    // A catalog without rules beside it gets the default ones; an error while looking counts as
    // not there.
    return fs::exists(beside, ec) ? beside.string() : fallback;
}

bool K4PgpcCheckRules::Load(const std::string& path, std::string& error) {
    K4TRACE(TRC_START, "Load: ", ">> start: Regeln '%s'", path.c_str());
    m_path = path;
    m_rules.clear();
    // The rules lie beside the catalog and are read as it is: a regular file of limited size, with
    // the one reader's depth, number and text rules.
    std::string text, fault;
    if (!k4json::readInputFileText(path, text, fault)) {
        error = path + ": the check's rules cannot be read: " + fault;
        K4TRACE(TRC_RETURN, "Load: ", "<< return: nicht lesbar");
        return false;
    }
    const bool loaded = LoadText(path, text, error);
    K4TRACE(TRC_RETURN, "Load: ", "<< return: %s", loaded ? "gelesen" : error.c_str());
    return loaded;
}

bool K4PgpcCheckRules::LoadText(const std::string& path, const std::string& text, std::string& error) {
    K4TRACE(TRC_START, "LoadText: ", ">> start: Regeln '%s', %zu Zeichen", path.c_str(), text.size());
    m_path = path;
    m_rules.clear();
    std::string fault;
    Json doc;
    if (!k4json::parseToLibraryJson(text, doc, fault)) {
        error = path + ": not JSON: " + fault;
        K4TRACE(TRC_RETURN, "LoadText: ", "<< return: kein JSON");
        return false;
    }
    // Kept outside the try for the handlers: "/" for the head, then "/rules/2", and with the id
    // behind it once ReadRule has returned.
    std::string where = "/";
    try {
        if (!doc.is_object())
            throw Fault{"the file must be a JSON object"};
        // Format and version come before the unknown-key check, so a file of a newer version is
        // reported as such and not by the first key unknown here.
        if (!doc.contains("format") || doc["format"] != kFormat)
            throw Fault{std::string("\"format\" must be \"") + kFormat + "\""};
        if (!doc.contains("version") || !doc["version"].is_number_integer() || doc["version"].get<int>() < 1)
            throw Fault{"\"version\" must be a whole number from 1"};
        if (doc["version"].get<int>() > kVersion)
            throw Fault{"written for rule format version " + doc["version"].dump() +
                        "; this k4pgpc reads version " + std::to_string(kVersion)};
        for (const auto& [key, v] : doc.items())
            if (!IsNote(key) && key != "format" && key != "version" && key != "rules")
                throw Fault{"unknown key \"" + key + "\""};
        if (!doc.contains("rules") || !doc["rules"].is_array())
            throw Fault{"\"rules\" must be a list"};
        std::set<std::string> ids;
        for (std::size_t i = 0; i < doc["rules"].size(); ++i) {
            where = "/rules/" + std::to_string(i);
            K4PgpcCheckRule rule = ReadRule(doc["rules"][i]);
            where += " (" + rule.id + ")";
            if (!ids.insert(rule.id).second)
                throw Fault{"the id is used twice"};
            m_rules.push_back(std::move(rule));
        }
    } catch (const Fault& f) {
        error = path + ": at " + where + ": " + f.what;
        m_rules.clear();
        K4TRACE(TRC_RETURN, "LoadText: ", "<< return: %s", error.c_str());
        return false;
    } catch (const nlohmann::json::exception& e) {
        // The library's own exceptions end as a Fault does, with the place named and the list
        // emptied.
        error = path + ": at " + where + ": " + e.what();
        m_rules.clear();
        K4TRACE(TRC_RETURN, "LoadText: ", "<< return: %s", error.c_str());
        return false;
    }
    K4TRACE(TRC_RETURN, "LoadText: ", "<< return: %zu Regeln", m_rules.size());
    return true;
}
