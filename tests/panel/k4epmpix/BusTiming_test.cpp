// The bus timing arithmetic: rate keys, milliseconds, the derived station times and the target
// rotation time, each as a table of cases.
#include "panel/k4epmpix/BusTiming.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>

namespace {

TEST(BusTiming, RateKeysMatchExactly) {
    struct Case {
        const char* key;
        double kbps;
    } const cases[] = {
        {"0", 9.6},   {"1", 19.2},   {"2", 93.75},    {"3", 187.5}, {"4", 500.0},  {"5", 45.45},
        {"6", 750.0}, {"7", 1500.0}, {"8", 3000.0},   {"10", 6000}, {"11", 12000}, {"12", 45.45},
        {"9", -1.0},  {"03", -1.0},  {"", -1.0},      {"13", -1.0}, {" 3", -1.0},  {"3 ", -1.0},
        {"-1", -1.0}, {"abc", -1.0}, {nullptr, -1.0},
    };
    for (const Case& c : cases)
        EXPECT_DOUBLE_EQ(GetBaudRateKbps(c.key), c.kbps) << (c.key ? c.key : "(null)");
}

TEST(BusTiming, BitTimesInMilliseconds) {
    struct Case {
        int bits;
        double kbps;
        const char* ms;
    } const cases[] = {
        {500, 187.5, "2.7"},
        {10000, 187.5, "53.3"},
        {0, 187.5, "0.0"},
        {616 * 1024, 12000, "52.6"},
        {100, 9.6, "10.4"},
        {-500, 187.5, "-2.7"},
        {2147483647, 9.6, "223696213.2"},
        // No rate: nothing shown, never 0.0 or an infinity.
        {500, -1.0, ""},
        {500, 0.0, ""},
        {0, -1.0, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatBitTimeMs(c.bits, c.kbps), c.ms) << c.bits << " at " << c.kbps;
    EXPECT_EQ(FormatBitTimeMs(500, GetBaudRateKbps("3")), "2.7");
    EXPECT_EQ(FormatBitTimeMs(500, GetBaudRateKbps("9")), "");
    EXPECT_EQ(FormatBitTimeMs(500, std::numeric_limits<double>::quiet_NaN()), "");
}

TEST(BusTiming, ReadyAndIdleTimesKeepTheirFloors) {
    struct Case {
        int tqui, tset, minTsdr, maxTsdr;
        int trdy, tid1, tid2;
    } const cases[] = {
        {0, 1, 11, 60, 11, 37, 60},     // the DP set: Trdy at its floor
        {20, 1, 11, 60, 21, 57, 60},    // Tqui + 1
        {0, 1, 60, 100, 59, 60, 100},   // Min Tsdr - 1; Tid1 raised to Min Tsdr
        {0, 0, 0, 0, 11, 35, 35},       // nothing below 11
        {9, 16, 11, 800, 11, 76, 800},  // 12 Mbit/s
        {0, 100, 11, 60, 11, 235, 235}, // a long Tset lifts Tid2 above Max Tsdr
        // Values no field allows must not overflow.
        {2147483647, 2147483647, 2147483647, -2147483647 - 1, 2147483647, 2147483647, 2147483647},
        {-2147483647 - 1, -2147483647 - 1, -2147483647 - 1, -2147483647 - 1, 11, -2147483647 - 1,
         -2147483647 - 1},
    };
    for (const Case& c : cases) {
        const ReadyAndIdleTimes t = CalcReadyAndIdleTimes(c.tqui, c.tset, c.minTsdr, c.maxTsdr);
        EXPECT_EQ(t.nTrdy, c.trdy) << c.tqui << " " << c.tset << " " << c.minTsdr << " " << c.maxTsdr;
        EXPECT_EQ(t.nTid1, c.tid1) << c.tqui << " " << c.tset << " " << c.minTsdr << " " << c.maxTsdr;
        EXPECT_EQ(t.nTid2, c.tid2) << c.tqui << " " << c.tset << " " << c.minTsdr << " " << c.maxTsdr;
        EXPECT_GE(t.nTid1, c.minTsdr);
        EXPECT_GE(t.nTid2, c.maxTsdr);
    }
}

TEST(BusTiming, TargetRotationTime) {
    struct Case {
        const char* profile;
        const char* rate;
        const char* masters;
        const char* slaves;
        const char* multiplier;
        const char* ttr;
    } const cases[] = {
        // The worked values.
        {"STD", "3", "1", "0", "1024", "46"},
        {"STD", "3", "2", "10", "1024", "68"},
        {"UNI", "3", "1", "5", "1024", "32"},
        {"UNI", "4", "3", "20", "1024", "28"},
        {"UNI", "6", "2", "4", "1024", "2"}, // index 6 has zero figures: 512 per slave
        // Numeric keys, any case.
        {"1", "3", "2", "10", "1024", "68"},
        {"std", "3", "2", "10", "1024", "68"},
        {"2", "3", "1", "5", "1024", "32"},
        {"uni", "3", "1", "5", "1024", "32"},
        // Standard does not look at the rate, also one that is not listed.
        {"STD", "9", "2", "10", "1024", "68"},
        {"STD", "", "2", "10", "1024", "68"},
        {"STD", "12", "127", "127", "1024", "1536"},
        // Universal: index from the leading digits; no figures for 5 and above 7.
        {"UNI", "03", "1", "5", "1024", "32"},
        {"UNI", "0", "2", "0", "1024", "5"},
        {"UNI", "7", "1", "0", "1", "50000"},
        {"UNI", "5", "1", "5", "1024", ""},
        {"UNI", "8", "1", "5", "1024", ""},
        {"UNI", "9", "1", "5", "1024", ""},
        {"UNI", "10", "1", "5", "1024", ""},
        {"UNI", "11", "1", "5", "1024", ""},
        {"UNI", "12", "1", "5", "1024", ""},
        {"UNI", "-1", "1", "5", "1024", ""},
        // Profiles without a network configuration.
        {"DP", "3", "2", "10", "1024", ""},
        {"0", "3", "2", "10", "1024", ""},
        {"User", "3", "2", "10", "1024", ""},
        {"3", "3", "2", "10", "1024", ""},
        {"", "3", "2", "10", "1024", ""},
        // Leading digits: "3x" is 3, an empty slaves text is 0.
        {"STD", "3", "3x", "0", "1024", "68"},
        {"STD", "3", "1", "", "1024", "46"},
        {"STD", "3", " 2", "10", "1024", "68"},
        // A multiplier that is not above 0 stores nothing instead of dividing by it.
        {"STD", "3", "2", "10", "0", ""},
        {"STD", "3", "2", "10", "-5", ""},
        {"STD", "3", "2", "10", "", ""},
        {"UNI", "3", "1", "5", "abc", ""},
        {"STD", "3", "2", "10", "1", "70000"},
        {"STD", "3", "2", "10", "1024x", "68"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CalcTTRValue(c.profile, c.rate, c.masters, c.slaves, c.multiplier), c.ttr)
            << c.profile << " rate '" << c.rate << "' m '" << c.masters << "' s '" << c.slaves << "' M '"
            << c.multiplier << "'";
}

TEST(BusTiming, MastersOrSlavesOutsideTheFormulaGiveMaxForEveryProfile) {
    // The range test comes before anything else is looked at: profile, rate and multiplier too.
    const char* const profiles[] = {"DP", "STD", "UNI", "User", "0", "1", "2", "3", "nonsense"};
    struct Case {
        const char* masters;
        const char* slaves;
    } const cases[] = {{"0", "5"}, {"128", "5"}, {"2", "-1"},          {"2", "128"},
                       {"", "5"},  {"-3", "0"},  {"99999999999", "0"}, {"1", "4294967296"}};
    for (const char* profile : profiles)
        for (const Case& c : cases)
            for (const char* multiplier : {"1024", "0"})
                EXPECT_EQ(CalcTTRValue(profile, "5", c.masters, c.slaves, multiplier), "max")
                    << profile << " m '" << c.masters << "' s '" << c.slaves << "' M " << multiplier;
    // The edges of the range still compute.
    EXPECT_EQ(CalcTTRValue("STD", "3", "1", "0", "1024"), "46");
    EXPECT_EQ(CalcTTRValue("STD", "3", "127", "127", "1024"), "1536");
}

} // namespace
