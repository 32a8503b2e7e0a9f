// Fuzz target: the simulated driver's scenario reader on any text (a scenario travels with an
// exported access point). It must end in a scenario or a message naming the file. A crash, a hang
// or a sanitizer report is a fault.
#include "platform/k4onlinx/SimScenario.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    k4onlinx::SimScenario scenario;
    std::string error;
    if (!k4onlinx::ParseScenario(text, "fuzz.json", scenario, error) && error.rfind("fuzz.json", 0) != 0)
        std::abort(); // a fault without its file
    return 0;
}
