// The tree of the one JSON reader (JsonDocument.h) as a value of the JSON library, for readers
// that were written against the library's types: the text is checked and limited by our reader,
// and only its finished tree is handed over. Header only: users link the library themselves.
#pragma once

#include <string>

#include "platform/win/JsonDocument.h"

namespace k4json {

// Recursion is bounded: the reader refuses documents nested deeper than kJsonMaxDepth.
template <class Library> Library toLibraryJson(const JsonValue& v) {
    switch (v.kind) {
    case JsonValue::Kind::Null:
        return Library();
    case JsonValue::Kind::Boolean:
        return Library(v.number.boolean);
    case JsonValue::Kind::Integer:
        return Library(v.number.integer);
    case JsonValue::Kind::Unsigned:
        return Library(v.number.unsignedInteger);
    case JsonValue::Kind::Float:
        return Library(v.number.floating);
    case JsonValue::Kind::String:
        return Library(std::string(v.text));
    case JsonValue::Kind::Array: {
        Library out = Library::array();
        for (const JsonValue& item : v.children)
            out.push_back(toLibraryJson<Library>(item));
        return out;
    }
    case JsonValue::Kind::Object: {
        Library out = Library::object();
        for (const JsonValue& member : v.children)
            out[std::string(member.key)] = toLibraryJson<Library>(member);
        return out;
    }
    }
    return Library();
}

// Reads and parses a JSON text with the one reader into the library's value; false with `error`
// ("LINE:COLUMN: what") on a fault.
template <class Library> bool parseToLibraryJson(std::string_view text, Library& out, std::string& error) {
    JsonDocument doc;
    if (!parseJsonDocument(text, doc, error))
        return false;
    out = toLibraryJson<Library>(doc.root);
    return true;
}

} // namespace k4json
