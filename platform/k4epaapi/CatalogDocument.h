// One catalog file as a tree of JSON values, read in one pass: members keep the order of the file
// (templates and value sets are written in it), nesting is capped, and a fault of the text is
// reported with its line and column.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace k4store {

// Texts and names are views: into the file's text, or for a text with escapes into the decoded
// copies its document keeps; children are a view into the document's blocks. A value lives as
// long as the text and the document it came from, and is copied and dropped as plain bytes.
struct JsonValue {
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
    Kind kind = Kind::Null;
    union {
        bool boolean;
        std::int64_t integer;
        std::uint64_t unsignedInteger;
        double floating;
    } number{};
    std::string_view text;         // a string's value
    std::string_view key;          // the name of this value in its object
    std::span<JsonValue> children; // an array's items or an object's members, in file order

    bool isObject() const { return kind == Kind::Object; }
    bool isArray() const { return kind == Kind::Array; }
    bool isString() const { return kind == Kind::String; }
};

// The children of every value sit in a few large blocks, each subtree's in one stretch of them:
// a reader walking the tree reads memory in order, and dropping the document frees the blocks,
// not one list per value.
struct JsonDocument {
    JsonValue root;
    std::deque<std::string> decoded; // texts and names that held escapes, decoded
    std::vector<std::unique_ptr<std::byte[]>> blocks;
};

// Objects and arrays nested deeper than this are refused: the catalog needs a handful of levels,
// and a reader of unbounded depth is a stack overflow waiting for a hostile file.
constexpr std::size_t kCatalogMaxDepth = 64;

// Parses `text` (JSON as RFC 8259 has it, UTF-8, a byte order mark allowed). On a fault returns
// false and sets `error` to "LINE:COLUMN: what" for a fault of the text (the place is the first
// character that does not fit), or "at POINTER: what" for nesting beyond the cap. A name given
// twice in one object keeps its first place and its last value, as the JSON library did before.
bool parseCatalogDocument(std::string_view text, JsonDocument& doc, std::string& error);

// The JSON pointer text of a name ("~" and "/" escaped).
std::string escapePointerKey(std::string_view key);

} // namespace k4store
