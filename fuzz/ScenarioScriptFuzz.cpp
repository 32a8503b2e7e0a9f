// Fuzz target: the scenario script parser on one script. Every input is parsed in full or refused
// with "error LINE: reason".
#include "platform/afx/scenario/ScenarioScript.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    std::vector<afx::scenario::Command> commands;
    std::string error;
    if (!afx::scenario::ParseScript(in, commands, &error) && error.rfind("error ", 0) != 0)
        std::abort(); // a refusal without its line
    // Quoted texts on their own, as the commands that take TEXT decode them.
    std::string text, reason;
    afx::scenario::ParseText(std::string(reinterpret_cast<const char*>(data), size), text, reason);
    return 0;
}
