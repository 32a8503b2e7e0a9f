// Fuzz target: the catalog loader on the text of one catalog file. Any input must end in a loaded
// catalog or a fault message naming the file; the catalog's JSON reader must accept exactly the
// texts the JSON library accepts (nesting beyond its cap and zero bytes aside). A crash, a hang or a
// sanitizer report is a fault.
#include "platform/k4epaapi/Catalog.h"
#include "platform/k4epaapi/CatalogDocument.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    k4store::JsonDocument doc;
    std::string syntax;
    const bool parsed = k4store::parseCatalogDocument(text, doc, syntax);
    const bool tooDeep = !parsed && syntax.rfind("at ", 0) == 0;
    // The JSON library ends the text at a zero byte and ignores what follows; the catalog's reader
    // refuses a zero byte outside a string, as the grammar does.
    const bool zero = text.find('\0') != std::string_view::npos;
    if (!tooDeep && !zero && parsed != nlohmann::json::accept(text.begin(), text.end()))
        std::abort(); // the readers disagree on this text

    k4store::Catalog catalog;
    std::string error;
    if (!catalog.loadText("fuzz.json", text, error) && error.rfind("fuzz.json", 0) != 0)
        std::abort(); // a fault without its file
    return 0;
}
