// The catalog loader's messages for broken files, and the shipped catalog's bus parameter data.
#include "platform/k4epaapi/Catalog.h"

#include "StoreFixture.h"

#include <fstream>
#include <sstream>

using k4store::Catalog;

namespace {

struct BrokenCase {
    const char* file;
    std::vector<std::string> mustContain;
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.file;
}

class BrokenCatalog : public ::testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenCatalog, MessageNamesFilePlaceAndFault) {
    Catalog c;
    std::string error;
    const std::string file = fixturePath(GetParam().file);
    ASSERT_FALSE(c.load(file, error));
    EXPECT_NE(error.find(file), std::string::npos) << error;
    for (const std::string& part : GetParam().mustContain)
        EXPECT_NE(error.find(part), std::string::npos) << "missing '" << part << "' in: " << error;
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, BrokenCatalog,
    ::testing::Values(BrokenCase{"syntax_error.json", {":5:", "syntax error"}},
                      BrokenCase{"unknown_attribute.json",
                                 {"/boards/*KVRB999/attributes/Colour", "unknown attribute 'Colour'"}},
                      BrokenCase{"unknown_descriptor.json",
                                 {"/networks/L2/parameters/ts_adr/maximum", "unknown attribute 'maximum'"}}));

class BrokenStore : public StoreTest {
    std::string catalog() const override { return fixturePath("unknown_attribute.json"); }
};

TEST_F(BrokenStore, EveryCallFailsAndTheMessageGoesToTheDebugChannel) {
    std::string v;
    EXPECT_EQ(LogDeviceSetValue("dev", "ts_adr", "1"), K4_STORE_CATALOG_BROKEN);
    EXPECT_EQ(LogDeviceGetValue("dev", "ts_adr", v), K4_STORE_CATALOG_BROKEN);
    char letter = 0;
    EXPECT_EQ(GetLanguage(letter), K4_STORE_CATALOG_BROKEN);
    EXPECT_EQ(TemplateExists("DefaultLogDevices", "PC Adapter(MPI)", 0), K4_STORE_CATALOG_BROKEN);

    const std::string message = K4StoreStartMessage();
    EXPECT_NE(message.find("Colour"), std::string::npos);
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
    const std::vector<std::string> rates = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "10", "11", "12"};
    const std::map<std::string, std::vector<std::string>> expectedRates = {
        {"0", rates}, {"1", rates}, {"2", {"0", "1", "2", "3", "4", "6", "7"}}};
    for (const auto& [profile, wanted] : expectedRates) {
        const auto* byRate = profiles->child(profile)->child("baudrate");
        ASSERT_NE(byRate, nullptr);
        std::vector<std::string> have;
        for (const auto& [rate, set] : byRate->children)
            have.push_back(rate);
        std::sort(have.begin(), have.end());
        auto sortedWanted = wanted;
        std::sort(sortedWanted.begin(), sortedWanted.end());
        EXPECT_EQ(have, sortedWanted) << "profile " << profile;
        for (const auto& [rate, set] : byRate->children) {
            std::map<std::string, long> v;
            for (const auto& [name, text] : set.values)
                v[name] = std::stol(text);
            SCOPED_TRACE("profile " + profile + " rate " + rate);
            EXPECT_LE(v["MaxTsdr"] + 15, v["tslot"]);
            EXPECT_LE(v["tslot"], 16383);
            EXPECT_LE(35 + 2 * v["tset"] + v["tqui"], v["MaxTsdr"]);
            EXPECT_LE(v["MaxTsdr"], 1023);
            EXPECT_GE(v["MinTsdr"], 11);
            EXPECT_LE(v["MinTsdr"], std::min({255L, v["MaxTsdr"] - 1, 34 + 2 * v["tset"] + v["tqui"]}));
            EXPECT_GE(v["tset"], 1);
            EXPECT_LE(v["tset"], 494);
            EXPECT_LE(v["tqui"], std::min(31L, v["MinTsdr"] - 1));
            EXPECT_GE(v["tgap"], 1);
            EXPECT_LE(v["tgap"], 100);
            EXPECT_GE(v["retries"], 1);
            EXPECT_LE(v["retries"], 15);
            EXPECT_GE(v["ttr"] * 1024, 256);
            EXPECT_LE(v["ttr"] * 1024, 16777960);
        }
    }
}

} // namespace
