// Reading a catalog file into a tree of JSON values with the event interface of the JSON library:
// one pass, members appended in file order (no keyed insertion, whose linear scan in the library's
// ordered object type made large catalogs quadratic), and the nesting cap checked as it opens.
#include "platform/k4epaapi/CatalogDocument.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string_view>
#include <unordered_map>
#include <utility>

namespace k4store {

std::string escapePointerKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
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

namespace {

using Json = nlohmann::json;

// Keeps the first place and the last value of every key given twice in one object.
void foldDuplicateKeys(std::vector<JsonValue>& members) {
    const std::size_t n = members.size();
    if (n < 2)
        return;
    // For each member, the index of the first member with its key. Small objects, the common
    // case, are compared pairwise; large ones through a hash table.
    std::vector<std::size_t> first(n);
    bool any = false;
    if (n <= 16) {
        for (std::size_t i = 0; i < n; ++i) {
            first[i] = i;
            for (std::size_t j = 0; j < i; ++j)
                if (members[j].key == members[i].key) {
                    first[i] = first[j];
                    any = true;
                    break;
                }
        }
    } else {
        std::unordered_map<std::string_view, std::size_t> seen;
        seen.reserve(n);
        for (std::size_t i = 0; i < n; ++i) {
            auto [it, fresh] = seen.emplace(members[i].key, i);
            first[i] = it->second;
            any = any || !fresh;
        }
    }
    if (!any)
        return;
    std::vector<std::size_t> last(n);
    for (std::size_t i = 0; i < n; ++i)
        last[first[i]] = i;
    std::vector<JsonValue> folded;
    for (std::size_t i = 0; i < n; ++i)
        if (first[i] == i)
            folded.push_back(std::move(members[last[i]]));
    members = std::move(folded);
}

class Builder final : public nlohmann::json_sax<Json> {
public:
    Builder(std::string_view text, JsonValue& root, std::string& error)
        : m_text(text), m_root(root), m_error(error) {}

    bool null() override { return add(JsonValue{}); }
    bool boolean(bool v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::Boolean;
        j.number.boolean = v;
        return add(std::move(j));
    }
    bool number_integer(number_integer_t v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::Integer;
        j.number.integer = v;
        return add(std::move(j));
    }
    bool number_unsigned(number_unsigned_t v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::Unsigned;
        j.number.unsignedInteger = v;
        return add(std::move(j));
    }
    bool number_float(number_float_t v, const string_t&) override {
        JsonValue j;
        j.kind = JsonValue::Kind::Float;
        j.number.floating = v;
        return add(std::move(j));
    }
    bool string(string_t& v) override {
        JsonValue j;
        j.kind = JsonValue::Kind::String;
        j.text = std::move(v);
        return add(std::move(j));
    }
    bool binary(binary_t&) override { return add(JsonValue{}); } // not in JSON text
    bool key(string_t& k) override {
        m_key = std::move(k);
        return true;
    }
    bool start_object(std::size_t) override { return open(JsonValue::Kind::Object); }
    bool end_object() override {
        foldDuplicateKeys(m_stack.back()->children);
        m_stack.pop_back();
        return true;
    }
    bool start_array(std::size_t) override { return open(JsonValue::Kind::Array); }
    bool end_array() override {
        m_stack.pop_back();
        return true;
    }
    bool parse_error(std::size_t position, const std::string& token,
                     const nlohmann::detail::exception& e) override {
        std::string what = e.what();
        // The library's own prefix ("[json.exception.parse_error.101] parse error at line 5,
        // column 3: ") says what the place says; the rest is the fault.
        if (auto p = what.find("syntax error"); p != std::string::npos)
            what = what.substr(p);
        else if (auto q = what.find("] "); q != std::string::npos)
            what = what.substr(q + 2);
        // The place points at the last character read: the one that broke the syntax, or the last
        // of a number too large for its type (then the number's first character is named).
        std::size_t end = std::min(position > 0 ? position - 1 : 0, m_text.size());
        if (e.id == 406 && token.size() <= end + 1)
            end = end + 1 - token.size();
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < end; ++i) {
            if (m_text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        m_error = std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return false;
    }

private:
    bool add(JsonValue&& v) {
        if (m_stack.empty()) {
            m_root = std::move(v);
            return true;
        }
        JsonValue& parent = *m_stack.back();
        if (parent.kind == JsonValue::Kind::Object)
            v.key = std::move(m_key);
        parent.children.push_back(std::move(v));
        return true;
    }
    bool open(JsonValue::Kind kind) {
        if (m_stack.size() >= kCatalogMaxDepth) {
            m_error =
                "at " + pointer() + ": nested deeper than " + std::to_string(kCatalogMaxDepth) + " levels";
            return false;
        }
        JsonValue v;
        v.kind = kind;
        add(std::move(v));
        // Only the innermost open value ever gets children, so the ones above it stay in place.
        m_stack.push_back(m_stack.empty() ? &m_root : &m_stack.back()->children.back());
        return true;
    }
    // The pointer of the value being opened: the open values' names, then the coming one's.
    std::string pointer() const {
        std::string out;
        for (std::size_t i = 0; i < m_stack.size(); ++i) {
            const JsonValue* v = m_stack[i];
            const bool inner = i + 1 == m_stack.size();
            if (v->kind == JsonValue::Kind::Object)
                out += "/" + escapePointerKey(inner ? std::string_view(m_key) : v->children.back().key);
            else
                out += "/" + std::to_string(v->children.size() - (inner ? 0 : 1));
        }
        return out.empty() ? "/" : out;
    }

    std::string_view m_text;
    JsonValue& m_root;
    std::string& m_error;
    std::vector<JsonValue*> m_stack;
    std::string m_key;
};

} // namespace

bool parseCatalogDocument(std::string_view text, JsonValue& root, std::string& error) {
    root = JsonValue{};
    Builder builder(text, root, error);
    return Json::sax_parse(text.begin(), text.end(), &builder);
}

} // namespace k4store
