// Fuzz target: the catalog loader on the text of one catalog file. Any input must end in a loaded
// catalog or a fault message naming the file; the catalog's JSON reader must accept exactly the
// texts the JSON library accepts (nesting beyond its cap and zero bytes aside), and decode them to
// the same tree: the same kinds, numbers, texts, and members in the same order (a name given twice
// keeps its first place and its last value in both). A crash, a hang or a sanitizer report is a
// fault.
#include "platform/k4epaapi/Catalog.h"
#include "platform/win/JsonDocument.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using Json = nlohmann::ordered_json;

bool sameTree(const k4json::JsonValue& a, const Json& b) {
    using Kind = k4json::JsonValue::Kind;
    switch (a.kind) {
    case Kind::Null:
        return b.is_null();
    case Kind::Boolean:
        return b.is_boolean() && b.get<bool>() == a.number.boolean;
    case Kind::Integer:
        return b.is_number_integer() && !b.is_number_unsigned() && b.get<std::int64_t>() == a.number.integer;
    case Kind::Unsigned:
        return b.is_number_unsigned() && b.get<std::uint64_t>() == a.number.unsignedInteger;
    case Kind::Float:
        return b.is_number_float() && b.get<double>() == a.number.floating;
    case Kind::String:
        return b.is_string() && b.get_ref<const std::string&>() == a.text;
    case Kind::Array:
        if (!b.is_array() || b.size() != a.children.size())
            return false;
        for (std::size_t i = 0; i < a.children.size(); ++i)
            if (!sameTree(a.children[i], b[i]))
                return false;
        return true;
    case Kind::Object: {
        if (!b.is_object() || b.size() != a.children.size())
            return false;
        std::size_t i = 0;
        for (auto it = b.begin(); it != b.end(); ++it, ++i)
            if (it.key() != a.children[i].key || !sameTree(a.children[i], it.value()))
                return false;
        return true;
    }
    }
    return false;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    k4json::JsonDocument doc;
    std::string syntax;
    const bool parsed = k4json::parseJsonDocument(text, doc, syntax);
    const bool tooDeep = !parsed && syntax.rfind("at ", 0) == 0;
    // The JSON library ends the text at a zero byte and ignores what follows; the catalog's reader
    // refuses a zero byte outside a string, as the grammar does.
    const bool zero = text.find('\0') != std::string_view::npos;
    if (!tooDeep && !zero && parsed != nlohmann::json::accept(text.begin(), text.end()))
        std::abort(); // the readers disagree on this text
    if (parsed && !zero && !sameTree(doc.root, Json::parse(text.begin(), text.end())))
        std::abort(); // they accept it but read it differently

    k4store::Catalog catalog;
    std::string error;
    if (!catalog.loadText("fuzz.json", text, error) && error.rfind("fuzz.json", 0) != 0)
        std::abort(); // a fault without its file
    return 0;
}
