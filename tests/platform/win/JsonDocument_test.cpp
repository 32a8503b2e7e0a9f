// The one JSON reader against the JSON grammar: what it accepts and how it decodes it, where it
// places each fault of the text, and which files it reads at all.
#include "platform/win/JsonDocument.h"
#include "tests/K4TestEnvironment.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <filesystem>
#include <fcntl.h>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using k4json::JsonDocument;
using k4json::JsonValue;
using k4json::parseJsonDocument;

namespace {

TEST(JsonDocument, DecodesTextsNumbersAndKeepsFileOrder) {
    JsonDocument doc;
    std::string error;
    const std::string text =
        "\xEF\xBB\xBF"
        R"( {"z": "a\"b\\c\/d\b\f\n\r\t", "y": "\u00e4\u20AC\ud83d\ude00", "raw": "Gerät",
                                  "n": [0, -0, 18446744073709551615, -9223372036854775808, 18446744073709551616,
                                        1.5e3, 1e-999, true, false, null, {}, []]})";
    ASSERT_TRUE(parseJsonDocument(text, doc, error)) << error;
    const JsonValue& root = doc.root;
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(root.children[0].key, "z");
    EXPECT_EQ(root.children[0].text, "a\"b\\c/d\b\f\n\r\t");
    EXPECT_EQ(root.children[1].text, "\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
    EXPECT_EQ(root.children[2].text, "Ger\xC3\xA4t");
    const auto& n = root.children[3].children;
    ASSERT_EQ(n.size(), 12u);
    EXPECT_EQ(n[0].kind, JsonValue::Kind::Unsigned);
    EXPECT_EQ(n[1].kind, JsonValue::Kind::Integer);
    EXPECT_EQ(n[2].number.unsignedInteger, 18446744073709551615ull);
    EXPECT_EQ(n[3].number.integer, INT64_MIN);
    EXPECT_EQ(n[4].kind, JsonValue::Kind::Float); // beyond 64 bits
    EXPECT_EQ(n[5].number.floating, 1500.0);
    EXPECT_EQ(n[6].number.floating, 0.0); // too small: zero, as the JSON library reads it
    EXPECT_TRUE(n[7].number.boolean);
    EXPECT_FALSE(n[8].number.boolean);
    EXPECT_EQ(n[9].kind, JsonValue::Kind::Null);
    EXPECT_TRUE(n[10].isObject());
    EXPECT_TRUE(n[11].isArray());
}

// A name given twice keeps its first place and its last value, in small objects (compared pairwise)
// and large ones (through a table), a name given three times too.
TEST(JsonDocument, ANameGivenAgainKeepsItsFirstPlaceAndItsLastValue) {
    for (const int names : {5, 12, 300}) {
        SCOPED_TRACE(names);
        // Every name once in order, the first half again, and "k1" a third time.
        std::string text = "{";
        std::vector<int> expected(names);
        auto member = [&](int name, int value) {
            text +=
                (text.size() > 1 ? ", \"k" : "\"k") + std::to_string(name) + "\": " + std::to_string(value);
            expected[name] = value;
        };
        for (int i = 0; i < names; ++i)
            member(i, i);
        for (int i = 0; i < names / 2; ++i)
            member(i, 1000 + i);
        member(1, 7);
        text += "}";
        JsonDocument doc;
        std::string error;
        ASSERT_TRUE(parseJsonDocument(text, doc, error)) << error;
        ASSERT_EQ(doc.root.children.size(), static_cast<std::size_t>(names));
        for (int i = 0; i < names; ++i) {
            EXPECT_EQ(doc.root.children[i].key, "k" + std::to_string(i));
            EXPECT_EQ(doc.root.children[i].number.unsignedInteger, static_cast<std::uint64_t>(expected[i]));
        }
    }
}

TEST(JsonDocument, RefusesWhatTheGrammarRefusesAtTheFirstCharacterThatDoesNotFit) {
    const struct {
        std::string text;
        const char* place; // LINE:COLUMN
        const char* what;
    } cases[] = {
        {"", "1:1", "unexpected end of the text; expected a value"},
        {"{\"a\": 1,}", "1:9", "expected a member name"},
        {"[1 2]", "1:4", "expected ',' or ']'"},
        {"{\"a\" 1}", "1:6", "expected ':'"},
        {"{\n\"a\": 1\n\"b\": 2}", "3:1", "expected ',' or '}'"},
        {"{} x", "1:4", "after the end of the document"},
        {"[01]", "1:3", "expected ',' or ']'"},
        {"[-]", "1:3", "a digit must follow '-'"},
        {"[1.]", "1:4", "a digit must follow '.'"},
        {"[1e+]", "1:5", "a digit must follow the exponent"},
        {"[+1]", "1:2", "unexpected '+'"},
        {"[tru]", "1:2", "unexpected 't'"},
        {"[\"a\tb\"]", "1:4", "control character"},
        {"[\"a\\x\"]", "1:4", "invalid escape"},
        {"[\"\\u12G4\"]", "1:3", "four hex digits"},
        {"[\"\\udc00\"]", "1:3", "low surrogate"},
        {"[\"\\ud800x\"]", "1:3", "high surrogate"},
        {"[\"\xC3\"]", "1:3", "ill-formed UTF-8"},
        {"[\"\xC0\xAF\"]", "1:3", "ill-formed UTF-8"},         // overlong
        {"[\"\xED\xA0\x80\"]", "1:3", "ill-formed UTF-8"},     // a surrogate
        {"[\"\xF4\x90\x80\x80\"]", "1:3", "ill-formed UTF-8"}, // beyond U+10FFFF
        {"[\"abc", "1:6", "end of the text in a string"},
        {"[1, 2e400]", "1:5", "number overflow parsing '2e400'"},
    };
    for (const auto& c : cases) {
        JsonDocument doc;
        std::string error;
        EXPECT_FALSE(parseJsonDocument(c.text, doc, error)) << c.text;
        EXPECT_EQ(error.rfind(std::string(c.place) + ": ", 0), 0u) << c.text << " -> " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.text << " -> " << error;
        // The JSON library refuses the same texts.
        EXPECT_FALSE(nlohmann::json::accept(c.text)) << c.text;
    }
}

TEST(JsonDocument, NestingIsCappedWithThePointerOfTheLevelRefused) {
    std::string text;
    for (std::size_t i = 0; i < k4json::kJsonMaxDepth; ++i)
        text += i % 2 ? "[" : "{\"a~/\":";
    JsonDocument doc;
    std::string error;
    EXPECT_FALSE(parseJsonDocument(text + "1", doc, error)); // 64 levels open, then the text ends
    EXPECT_NE(error.find("unexpected end"), std::string::npos) << error;
    EXPECT_FALSE(parseJsonDocument(text + "[]", doc, error)); // a 65th level
    EXPECT_EQ(error.rfind("at /a~0~1/0/a~0~1/0/", 0), 0u) << error;
    EXPECT_NE(error.find("nested deeper than 64 levels"), std::string::npos) << error;
}

// Only a regular file is read, and only when its size (looked at before any text is read) is within
// the cap: a FIFO would hang the reader, /dev/zero feed it for ever, a sparse file of gigabytes
// take that much memory.
TEST(JsonDocument, FilesAreReadOnlyWhenRegularAndWithinTheCap) {
    namespace fs = std::filesystem;
    const k4test::TempDir scratch("k4json");
    const fs::path& dir = scratch.path();
    const std::string good = (dir / "good.json").string();
    std::ofstream(good) << "{\"a\": [1, 2]}";
    const std::string fifo = (dir / "fifo").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string sparse = (dir / "sparse.json").string();
    {
        const int fd = ::open(sparse.c_str(), O_WRONLY | O_CREAT, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(2) << 30), 0); // 2 GiB of nothing
        ::close(fd);
    }
    std::string text;
    JsonDocument doc;
    std::string error;
    ASSERT_TRUE(k4json::loadJsonFile(good, text, doc, error)) << error;
    ASSERT_EQ(doc.root.children.size(), 1u);
    EXPECT_EQ(doc.root.children[0].children.size(), 2u);
    const struct {
        std::string path;
        std::string error;
    } refused[] = {{fifo, "not a regular file"},
                   {"/dev/zero", "not a regular file"},
                   {dir.string(), "is a folder, not a file"},
                   {sparse, "larger than 67108864 bytes (2147483648)"},
                   {(dir / "missing").string(), "cannot be read: No such file or directory"}};
    for (const auto& c : refused) {
        EXPECT_FALSE(k4json::readInputFileText(c.path, text, error)) << c.path;
        EXPECT_EQ(error, c.error) << c.path;
        EXPECT_TRUE(text.empty()) << c.path;
    }
    EXPECT_FALSE(k4json::readInputFileText(good, text, error, 4));
    EXPECT_EQ(error, "larger than 4 bytes (13)");
}

} // namespace
