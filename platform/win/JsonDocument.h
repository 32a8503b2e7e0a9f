// The one reader of every JSON file a user or an installer hands us (the catalog, access point
// files, driver scenarios, the bus rules): a tree of JSON values read in one pass, members in the
// order of the file, nesting capped, numbers that do not fit refused, only UTF-8 without NULs, and
// a fault of the text reported with its line and column. Files are read only when they are regular
// files no larger than a cap, looked at before any text is read.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace k4json {

// Texts and names are views: into the file's text, or for a text with escapes into the decoded
// copies its document keeps; children are a view into the document's blocks. A value lives as
// long as the text and the document it came from, and is copied and dropped as plain bytes. A
// value is 48 bytes: a string's text and a number share their place (read the one its kind
// says), and the children's view is a pointer and a 32-bit count; a large catalog's document is
// millions of values, read once from memory after the parse.
struct JsonValue {
    enum class Kind : std::uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };
    // An array's items or an object's members: a view as a span has it, in 12 bytes (a document
    // holds at most kJsonMaxFileBytes of text, far fewer values than 2^32).
    struct __attribute__((packed, aligned(4))) Children {
        JsonValue* items = nullptr;
        std::uint32_t count = 0;
        JsonValue* begin() const { return items; }
        JsonValue* end() const { return items + count; }
        std::size_t size() const { return count; }
        bool empty() const { return count == 0; }
        JsonValue& operator[](std::size_t i) const { return items[i]; }
    };
    union Number {
        bool boolean;
        std::int64_t integer;
        std::uint64_t unsignedInteger;
        double floating;
    };

    std::string_view key; // the name of this value in its object
    union {
        std::string_view text{}; // a string's value
        Number number;           // a number's or a boolean's
    };
    Children children; // in file order
    Kind kind = Kind::Null;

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

// Objects and arrays nested deeper than this are refused: our files need a handful of levels, and
// a reader of unbounded depth is a stack overflow waiting for a hostile file.
constexpr std::size_t kJsonMaxDepth = 64;
// The largest file read: beyond the largest catalog anyone has measured; a sparse file of
// gigabytes is refused from its size, before any memory is taken for it.
constexpr std::uint64_t kJsonMaxFileBytes = 64u << 20;

// Parses `text` (JSON as RFC 8259 has it, UTF-8, a byte order mark allowed). On a fault returns
// false and sets `error` to "LINE:COLUMN: what" for a fault of the text (the place is the first
// character that does not fit), or "at POINTER: what" for nesting beyond the cap. A name given
// twice in one object keeps its first place and its last value, as the JSON library did before.
bool parseJsonDocument(std::string_view text, JsonDocument& doc, std::string& error);

// The whole of a file a user or an installer hands us (JSON or not: run scripts are read so too):
// only a regular file (a FIFO would hang the reader, /dev/zero feed it for ever), and only when its
// size, looked at on the open file before reading, is at most `maxBytes`. On a fault returns false
// with `error` saying what, without the path (the caller names the file).
bool readInputFileText(const std::string& path, std::string& text, std::string& error,
                       std::uint64_t maxBytes = kJsonMaxFileBytes);

// Both steps: the file's text into `text` and the tree into `doc` (whose views point into `text`).
bool loadJsonFile(const std::string& path, std::string& text, JsonDocument& doc, std::string& error,
                  std::uint64_t maxBytes = kJsonMaxFileBytes);

// The JSON pointer text of a name ("~" and "/" escaped).
std::string escapePointerKey(std::string_view key);

} // namespace k4json
