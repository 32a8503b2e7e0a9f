// The catalog loader's messages for broken files, and the shipped catalog's bus parameter data.
#include "platform/k4epaapi/Catalog.h"

#include "StoreFixture.h"

#include <sys/stat.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

using k4store::Catalog;

namespace {

// Holds the catalog loader to its promises on three kinds of input: fixture files and short inline
// texts that must be refused, generated texts that must load, and the shipped catalog. Load and
// loadText return false and fill an error text, and the tests compare that text with the file, the
// place and the reason. Two fixtures then put the store on a bad catalog, where calls must answer
// K4_STORE_CATALOG_BROKEN and the start message must carry the loader's reason. The last test
// reads the shipped bus parameter sets as numbers and checks the relations between them.
struct BrokenCase {
    const char* file;
    // Each part is searched for by itself, so neither the order of the parts nor the words between
    // them are fixed.
    std::vector<std::string> mustContain;
};

// GoogleTest finds this overload through the argument's namespace and shows the file name as the
// parameter in its reports.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.file;
}

class BrokenCatalog : public ::testing::TestWithParam<BrokenCase> {};

// The error must repeat the path exactly as it was handed to load, and then hold each part listed
// for the fixture.
TEST_P(BrokenCatalog, MessageNamesFilePlaceAndFault) {
    Catalog c;
    std::string error;
    const std::string file = fixturePath(GetParam().file);
    // A load that succeeds ends the test here, because there would be no message to look into.
    ASSERT_FALSE(c.load(file, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    for (const std::string& part : GetParam().mustContain)
        EXPECT_NE(error.find(part), std::string::npos) << "missing '" << part << "' in: " << error;
}

// Faults of syntax are placed by position in the text, such as ":3:12:", while faults of content
// are placed by the pointer of the element, such as /networks/L2/parameters/ts_adr/maximum.
INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenCatalog,
    ::testing::Values(BrokenCase{"syntax_error.json", {":5:", "syntax error"}},
                      BrokenCase{"unknown_attribute.json",
                                 {"/boards/*KVRB999/attributes/Colour", "unknown attribute 'Colour'"}},
                      BrokenCase{"unknown_descriptor.json",
                                 {"/networks/L2/parameters/ts_adr/maximum", "unknown attribute 'maximum'"}},
                      BrokenCase{"number_overflow.json", {":3:12:", "number overflow parsing '1e999'"}}));

// Every fault of content with the pointer of its element, on small texts.
TEST(CatalogFaults, EachNamesThePointerOfItsElement) {
    // Pointers follow JSON Pointer escaping, where "~" becomes "~0" and "/" becomes "~1", so the
    // key "b~/c" is expected as "b~0~1c". The last case is a syntax fault: in its third line the
    // quote that opens "*C" stands in column 14, counted from 1, where a comma was due, which
    // gives ":3:14:".
    const struct {
        const char* text;
        const char* message; // after "<file>: "
    } cases[] = {
        {R"([])", "at /: expected an object"},
        {R"({"colours": {}})",
         "at /colours: unknown section 'colours' (parameters, networks, boards, collections, templates)"},
        {R"({"parameters": {"a": {"type": 1.5}}})", "at /parameters/a/type: expected a text or a number"},
        {R"({"parameters": {"a": {"ParamDesc": {"nl": "x"}}}})",
         "at /parameters/a/ParamDesc/nl: unknown language 'nl' (en, de, fr, es, it)"},
        {R"({"parameters": {"a": {"ParamDesc": {"de": 5}}}})",
         "at /parameters/a/ParamDesc/de: expected a text"},
        {R"({"parameters": {"a": {"ParamDesc": {"_note": "x"}}}})",
         "at /parameters/a/ParamDesc: a text needs at least one language"},
        {R"({"parameters": {"a": {"min": "ten"}}})", "at /parameters/a/min: expected a whole number"},
        {R"({"parameters": {"a": {"type": "float"}}})",
         "at /parameters/a/type: unknown type 'float' (int, string, bool, enum, port)"},
        {R"({"parameters": {"a": {"enum": {}}}})",
         "at /parameters/a/enum: expected a list of enumeration entries"},
        {R"({"parameters": {"a": {"enum": [7]}}})", "at /parameters/a/enum/0: expected an object"},
        {R"({"parameters": {"a": {"enum": [{"text": "x"}]}}})",
         "at /parameters/a/enum/0: enumeration entry without \"value\""},
        {R"({"parameters": {"a": {"enum": ["1/x", {"value": "a/b"}]}}})",
         "at /parameters/a/enum/1/value: a stored value must not contain '/'"},
        {R"({"parameters": {"a": {"enum": [{"value": "1", "aliases": "x"}]}}})",
         "at /parameters/a/enum/0/aliases: expected a list of texts"},
        {R"({"parameters": {"a": {"enum": [{"value": "1", "aliases": ["x", null]}]}}})",
         "at /parameters/a/enum/0/aliases/1: expected a text or a number"},
        {R"({"parameters": {"a": {"enum": [{"value": "1", "userDefined": "yes"}]}}})",
         "at /parameters/a/enum/0/userDefined: expected true or false"},
        {R"({"parameters": {"a": {"enum": [{"value": "1", "colour": "x"}]}}})",
         "at /parameters/a/enum/0/colour: unknown key 'colour' in an enumeration entry"},
        {R"({"parameters": {"a": {"enum": [{"value": "1", "implies": {"b~/c": []}}]}}})",
         "at /parameters/a/enum/0/implies/b~0~1c: expected a text or a number"},
        {R"({"parameters": {"a": {"maximum": 1}}})", "at /parameters/a/maximum: unknown attribute 'maximum'"},
        {R"({"parameters": {"a": {}, "A": {}}})",
         "at /parameters/A: global parameter A is defined twice (also in f.json)"},
        {R"({"networks": {"L2": {"parameters": {"a": {}, "A": {}}}}})",
         "at /networks/L2/parameters/A: parameter 'A' is defined twice in this layer"},
        {R"({"networks": {"L2": {"colour": 1}}})",
         "at /networks/L2/colour: unknown key 'colour' of a network type"},
        {R"({"boards": {"*B": {"attributes": {"Colour": "x"}}}})",
         "at /boards/*B/attributes/Colour: unknown attribute 'Colour'"},
        {R"({"boards": {"*B": {"colour": 1}}})", "at /boards/*B/colour: unknown key 'colour' of a board"},
        {R"({"collections": {"L2": {"x": {"a": 1, "b": {}}}}})",
         "at /collections/L2/x: a node holds either a set of values or further keys, not both"},
        {R"({"templates": {"T": {"d": {"a": {}}}}})", "at /templates/T/d/a: expected a text or a number"},
        {R"({"templates": {"T": {"d": {}, "D": {}}}})",
         "at /templates/T/D: template T\\D is defined twice (also in f.json)"},
        {"{\n  \"boards\": {\n    \"*B\": {} \"*C\": {}\n  }\n}", ":3:14: syntax error"},
    };
    // A new Catalog for each case keeps names apart: several texts define the parameter "a" under
    // the same file name and would otherwise be reported as defined twice.
    for (const auto& c : cases) {
        Catalog catalog;
        std::string error;
        EXPECT_FALSE(catalog.loadText("f.json", c.text, error)) << c.text;
        // A position joins the file name directly, as in "f.json:3:14: syntax error", while a
        // pointer message is set off by a colon and a blank, as in "f.json: at /: expected an
        // object".
        const std::string expected = std::string("f.json") + (c.message[0] == ':' ? "" : ": ") + c.message;
        // Just the beginning is compared, which leaves the words after the expected text open. An
        // error shorter than expected is taken whole by substr and fails the comparison.
        EXPECT_EQ(error.substr(0, expected.size()), expected) << c.text;
    }
}

// The key "b" is given as 1 and later as 3: it keeps its first place and takes the last value, so
// the result is b=3, a=2, c=4. The templates "z" and "y" likewise stay in file order and are not
// sorted.
TEST(CatalogText, KeysKeepTheirFileOrderAndATwiceGivenKeyItsLastValue) {
    Catalog catalog;
    std::string error;
    ASSERT_TRUE(catalog.loadText("f.json", R"({"templates": {"T": {
        "z": {"b": "1", "a": "2", "b": "3", "c": "4"},
        "y": {}}}})",
                                 error))
        << error;
    const auto* list = catalog.templates("T");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0].name, "z");
    EXPECT_EQ((*list)[1].name, "y");
    // A vector of pairs makes the order of the values part of the comparison, which a map would
    // hide.
    const std::vector<std::pair<std::string, std::string>> values = {{"b", "3"}, {"a", "2"}, {"c", "4"}};
    EXPECT_EQ((*list)[0].values, values);
}

// A definition given twice within one layer is reported where a reader going through the file
// meets it first: after the faults of the definitions before it, before those after it.
TEST(CatalogFaults, TwiceInALayerComesInFileOrderWithOtherFaults) {
    // The third case separates file order from sorted order: both "C" and "A" repeat an earlier
    // name, and "C" must be named because it comes first in the text, although "a" sorts before
    // "c".
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {R"({"networks": {"L2": {"parameters": {"a": {"min": "x"}, "b": {}, "A": {}}}}})",
         "at /networks/L2/parameters/a/min: expected a whole number"},
        {R"({"networks": {"L2": {"parameters": {"b": {}, "B": {}, "a": {"min": "x"}, "A": {}}}}})",
         "at /networks/L2/parameters/B: parameter 'B' is defined twice in this layer"},
        {R"({"networks": {"L2": {"parameters": {"c": {}, "a": {}, "b": {}, "C": {}, "A": {}}}}})",
         "at /networks/L2/parameters/C: parameter 'C' is defined twice in this layer"},
    };
    for (const auto& c : cases) {
        Catalog catalog;
        std::string error;
        EXPECT_FALSE(catalog.loadText("f.json", c.text, error)) << c.text;
        // Here the whole message is compared, so nothing may follow the reason.
        EXPECT_EQ(error, std::string("f.json: ") + c.message) << c.text;
    }
}

// Large sections (the table of defined names grows while a folder is read) and names that differ
// only in case: every entry is found under any case, and a name given again in a later file names
// the file that had it first.
TEST(CatalogText, ManyNamesAcrossFilesAreFoundAndAFileGivingOneAgainIsNamed) {
    // Joins entries for the numbers from "from" up to but not including "to": section("P", 0, 2,
    // "{}") gives "P0": {}, "P1": {}. The body goes in unquoted, so it must be JSON itself.
    auto section = [](const char* prefix, int from, int to, const char* body) {
        std::string s;
        for (int i = from; i < to; ++i)
            s += std::string(i > from ? ", " : "") + "\"" + prefix + std::to_string(i) + "\": " + body;
        return s;
    };
    // One number range fills all four sections, so a number tells for every kind of name which
    // file defined it.
    auto file = [&](int from, int to) {
        return "{\"parameters\": {" + section("P", from, to, "{\"min\": 1}") + "}, \"boards\": {" +
               section("*B", from, to, "{\"attributes\": {\"Alias\": \"x\"}}") + "}, \"collections\": {" +
               section("C", from, to, "{\"v\": 1}") + "}, \"templates\": {\"T\": {" +
               section("D", from, to, "{\"ts_adr\": 2}") + "}}}";
    };
    Catalog catalog;
    std::string error;
    // The split at 3000 is what the later messages rest on: names up to 2999 belong to a.json, and
    // those from 3000 to 4999 to b.json.
    ASSERT_TRUE(catalog.loadText("a.json", file(0, 3000), error)) << error;
    ASSERT_TRUE(catalog.loadText("b.json", file(3000, 5000), error)) << error;
    // The samples take the first and last number and both sides of the border between the files.
    for (int i : {0, 1, 2999, 3000, 4321, 4999}) {
        const std::string n = std::to_string(i);
        SCOPED_TRACE(n);
        // These files define parameters in the global section and in no network or board, so the
        // definition has to turn up in layers[2].
        EXPECT_NE(catalog.resolve("L2", "*b" + n, "p" + n).layers[2], nullptr);
        ASSERT_NE(catalog.board("*B" + n), nullptr);
        // A lookup in lower case still returns the id as the file spelled it.
        EXPECT_EQ(catalog.board("*b" + n)->id, "*B" + n);
        EXPECT_NE(catalog.collection("c" + n), nullptr);
        EXPECT_NE(catalog.findTemplate("t", "d" + n), nullptr);
    }
    EXPECT_EQ(catalog.board("*B5000"), nullptr);
    // Both files add to the same template "T", and the second continues the list of the first, so
    // index 3000 holds D3000.
    EXPECT_EQ(catalog.templates("T")->size(), 5000u);
    EXPECT_EQ(catalog.templates("T")->at(3000).name, "D3000");

    // Each name repeats an earlier one in the other case. The message quotes the new spelling but
    // names the earlier file, and entries that are new, such as "x" and "new", draw no complaint.
    const struct {
        std::string text;
        const char* message;
    } again[] = {
        {R"({"parameters": {"p4999": {}}})",
         "at /parameters/p4999: global parameter p4999 is defined twice (also in b.json)"},
        {R"({"boards": {"*b17": {}}})", "at /boards/*b17: board *b17 is defined twice (also in a.json)"},
        {R"({"collections": {"x": {"v": 1}, "c2999": {"v": 1}}})",
         "at /collections/c2999: collection c2999 is defined twice (also in a.json)"},
        {R"({"templates": {"t": {"new": {}, "d3001": {}}}})",
         "at /templates/t/d3001: template t\\d3001 is defined twice (also in b.json)"},
    };
    for (const auto& c : again) {
        // Each case loads into its own copy, so whatever a refused text has already added cannot
        // reach the next case.
        Catalog more = catalog;
        EXPECT_FALSE(more.loadText("c.json", c.text, error)) << c.text;
        EXPECT_EQ(error, std::string("c.json: ") + c.message);
    }
}

// Catalogs no one commits: loops of symbolic links, nesting many thousand levels deep, a FIFO.
// Each is a fault with its file and place, the store does not start, and nothing ends the program.
class HostileCatalog : public StoreTest {};

TEST_F(HostileCatalog, IsAFaultWithItsPlaceAndTheStoreRefusesEveryCall) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(m_dir) / "hostile";
    fs::create_directories(dir);
    // The temporary stream is destroyed at the end of its statement, which closes the file, so the
    // text is complete on disk before the path is returned.
    auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(dir / name, std::ios::binary) << text;
        return (dir / name).string();
    };
    // Repeats the opening text and then the closing text: nested("[", "]", 3) gives "[[[]]]".
    auto nested = [](const std::string& open, const std::string& close, int depth) {
        std::string s;
        for (int i = 0; i < depth; ++i)
            s += open;
        for (int i = 0; i < depth; ++i)
            s += close;
        return s;
    };
    fs::create_directories(dir / "loop");
    // A relative link target is resolved from the folder of the link, and it need not exist when
    // the link is made, so a.json and b.json can point at each other.
    fs::create_symlink("b.json", dir / "loop" / "a.json");
    fs::create_symlink("a.json", dir / "loop" / "b.json");
    fs::create_symlink("self.json", dir / "self.json");
    // Opening a FIFO for reading normally blocks until a writer comes, so a loader that did not
    // look at the file type first would hang the test here.
    ASSERT_EQ(::mkfifo((dir / "fifo.json").c_str(), 0600), 0);
    // The first path is a folder and the others are single files, and load has to take both. For
    // the deep texts the expected pointer is given just by its beginning.
    const struct {
        std::string path;
        std::vector<std::string> mustContain;
    } cases[] = {
        {(dir / "loop").string(), {(dir / "loop" / "a.json").string(), "cannot be read", "symbolic links"}},
        {(dir / "self.json").string(), {(dir / "self.json").string(), "cannot be read", "symbolic links"}},
        {(dir / "fifo.json").string(), {(dir / "fifo.json").string(), "not a regular file"}},
        {write("deep_collections.json",
               "{\"collections\": {\"deep\": " + nested("{\"a\": ", "}", 20000) + "}}"),
         {"deep_collections.json: at /collections/deep/a/a/a/", "nested deeper than 64 levels"}},
        {write("deep_note.json", "{\"_note\": " + nested("[", "]", 20000) + "}"),
         {"deep_note.json: at /_note/0/0/0/", "nested deeper than 64 levels"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Catalog catalog;
        std::string error;
        EXPECT_FALSE(catalog.load(c.path, error));
        for (const std::string& part : c.mustContain)
            EXPECT_NE(error.find(part), std::string::npos) << "missing '" << part << "' in: " << error;

        ::setenv("K4_CATALOG", c.path.c_str(), 1);
        // The running store has to be stopped, so that the next call starts it again with the path
        // just put into K4_CATALOG.
        K4StoreShutdown();
        std::string v;
        EXPECT_EQ(LogDeviceGetValue("dev", "ts_adr", v), K4_STORE_CATALOG_BROKEN);
        EXPECT_EQ(LogDeviceSetValue("dev", "ts_adr", "1"), K4_STORE_CATALOG_BROKEN);
        // The start message must contain the same text that the direct load returned, so a user
        // sees the file and the place too.
        EXPECT_NE(K4StoreStartMessage().find(error), std::string::npos) << K4StoreStartMessage();
    }
}

// Puts the store on a fixture whose board has the unknown attribute 'Colour', the word looked for
// in the start message below.
class BrokenStore : public StoreTest {
    std::string catalog() const override { return fixturePath("unknown_attribute.json"); }
};

// Calls of different kinds are tried, a write, a read, the language and a template, because none
// of them may work on a catalog that was refused.
TEST_F(BrokenStore, EveryCallFailsAndTheMessageGoesToTheDebugChannel) {
    std::string v;
    EXPECT_EQ(LogDeviceSetValue("dev", "ts_adr", "1"), K4_STORE_CATALOG_BROKEN);
    EXPECT_EQ(LogDeviceGetValue("dev", "ts_adr", v), K4_STORE_CATALOG_BROKEN);
    char letter = 0;
    EXPECT_EQ(GetLanguage(letter), K4_STORE_CATALOG_BROKEN);
    EXPECT_EQ(TemplateExists("DefaultLogDevices", "PC Adapter(MPI)", 0), K4_STORE_CATALOG_BROKEN);

    const std::string message = K4StoreStartMessage();
    EXPECT_NE(message.find("Colour"), std::string::npos);
    // The complete start message must also stand in debug.txt in the test's folder, not just a
    // part of it.
    std::ifstream debug(m_dir + "/debug.txt");
    std::stringstream text;
    text << debug.rdbuf();
    EXPECT_NE(text.str().find(message), std::string::npos) << text.str();
}

TEST(ShippedCatalog, BusParameterSetsKeepThePROFIBUSRanges) {
    Catalog c;
    std::string error;
    ASSERT_TRUE(c.load(sourceDir() + "/catalog", error)) << error;
    const auto* profiles = c.collection("L2")->child("busparam");
    ASSERT_NE(profiles, nullptr);
    // The rate codes have a gap, as there is no "9". Profiles "0" and "1" need all twelve and
    // profile "2" just seven, which makes 31 sets.
    const std::vector<std::string> rates = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "10", "11", "12"};
    const std::map<std::string, std::vector<std::string>> expectedRates = {
        {"0", rates}, {"1", rates}, {"2", {"0", "1", "2", "3", "4", "6", "7"}}};
    for (const auto& [profile, wanted] : expectedRates) {
        const auto* byRate = profiles->child(profile)->child("baudrate");
        ASSERT_NE(byRate, nullptr);
        std::vector<std::string> have;
        for (const auto& [rate, set] : byRate->children)
            have.push_back(rate);
        // Both lists are sorted as texts, which puts "10" before "2". That does no harm, because
        // both sides are sorted the same way.
        std::sort(have.begin(), have.end());
        auto sortedWanted = wanted;
        std::sort(sortedWanted.begin(), sortedWanted.end());
        EXPECT_EQ(have, sortedWanted) << "profile " << profile;
        for (const auto& [rate, set] : byRate->children) {
            // A name the set lacks reads as 0 through operator[], so missing retries, for example,
            // fail the lower limit of 1. A value that does not begin with a number makes stol
            // throw.
            std::map<std::string, long> v;
            for (const auto& [name, text] : set.values)
                v[name] = std::stol(text);
            SCOPED_TRACE("profile " + profile + " rate " + rate);
            // Profile "0" at rate "11" shows the relations: tslot 1000, MaxTsdr 800, tset 16 and
            // tqui 9 give 800 + 15 = 815, not above 1000, and 35 + 2 * 16 + 9 = 76, not above 800.
            EXPECT_LE(v["MaxTsdr"] + 15, v["tslot"]);
            EXPECT_LE(v["tslot"], 16383);
            EXPECT_LE(35 + 2 * v["tset"] + v["tqui"], v["MaxTsdr"]);
            EXPECT_LE(v["MaxTsdr"], 1023);
            EXPECT_GE(v["MinTsdr"], 11);
            // With MinTsdr 11 in the same set the limit is the smallest of 255, 799 and 34 + 32 +
            // 9 = 75, so 11 passes.
            EXPECT_LE(v["MinTsdr"], std::min({255L, v["MaxTsdr"] - 1, 34 + 2 * v["tset"] + v["tqui"]}));
            EXPECT_GE(v["tset"], 1);
            EXPECT_LE(v["tset"], 494);
            EXPECT_LE(v["tqui"], std::min(31L, v["MinTsdr"] - 1));
            EXPECT_GE(v["tgap"], 1);
            EXPECT_LE(v["tgap"], 100);
            EXPECT_GE(v["retries"], 1);
            EXPECT_LE(v["retries"], 15);
            // The value is stored in units of 1024 bit times, so the limits admit whole values
            // from 1 to 16384: 16384 * 1024 is 16777216, and one unit more would exceed 16777960.
            EXPECT_GE(v["ttr"] * 1024, 256);
            EXPECT_LE(v["ttr"] * 1024, 16777960);
        }
    }
}

} // namespace
