// Fuzz target: the reader of the bus rules of k4pgpc check (check/bus-rules.json beside the
// catalog) on any text. It must end in rules or a message naming the file; the rules it read have
// ids of their own. A crash, a hang or a sanitizer report is a fault.
#include "host/k4pgpc/K4pgpcCheckRules.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    K4PgpcCheckRules rules;
    std::string error;
    if (!rules.LoadText("fuzz.json", text, error)) {
        if (error.rfind("fuzz.json", 0) != 0 || !rules.Rules().empty())
            std::abort(); // a fault without its file, or rules kept from a refused file
        return 0;
    }
    std::set<std::string> ids;
    for (const K4PgpcCheckRule& rule : rules.Rules())
        if (!ids.insert(rule.id).second)
            std::abort(); // an id given twice was let through
    return 0;
}
