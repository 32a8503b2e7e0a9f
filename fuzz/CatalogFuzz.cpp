// Fuzz target: the catalog loader on the text of one catalog file. Any input must end in a loaded
// catalog or a fault message naming the file; a crash, a hang or a sanitizer report is a fault.
#include "platform/k4epaapi/Catalog.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    k4store::Catalog catalog;
    std::string error;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    if (!catalog.loadText("fuzz.json", text, error) && error.rfind("fuzz.json", 0) != 0)
        std::abort(); // a fault without its file
    return 0;
}
