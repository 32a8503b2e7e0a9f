// Scenario files of the simulated driver: a mistake is refused with the file and the field named,
// so that it never passes as a default.
#include <gtest/gtest.h>

#include <string>

#include "platform/k4onlinx/SimScenario.h"

namespace {

TEST(SimScenarioTest, MistakesAreNamedWithTheirField) {
    struct Case {
        const char* text;
        const char* message;
    };
    const std::string deep = std::string(R"({"delays":)") + std::string(100000, '[');
    const Case cases[] = {
        {R"({"phase1": "everything"})", "s.json: phase1: one of"},
        {R"({"baudrate": 300})", "s.json: baudrate: 300 lies outside 0..255"},
        {R"({"busParameters": {"tslt": 3}})", "s.json: busParameters.tslt: unknown field"},
        {R"({"delay": {}})", "s.json: delay: unknown field"},
        {R"({"stations": [0, 128]})", "s.json: stations: 128 lies outside 0..127"},
        {R"({"network": "PROFIBUS",)", "s.json:1:24: syntax error: unexpected end of the text"},
        // Read by the one JSON reader: a number that does not fit and deep nesting are faults of
        // the file, not an abort or a stack overflow of the sheet that searches.
        {R"({"baudrate": 1e999})", "s.json:1:14: number overflow parsing '1e999'"},
        {deep.c_str(), "s.json: at /delays/0/0/"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        k4onlinx::SimScenario s;
        std::string error;
        EXPECT_FALSE(k4onlinx::ParseScenario(c.text, "s.json", s, error));
        EXPECT_EQ(error.rfind(c.message, 0), 0u) << error;
    }
}

} // namespace
