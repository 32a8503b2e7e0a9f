// The station-time arithmetic through each of its users on the same rows: the arithmetic
// itself, the bus parameter page's (held to its 32-bit fields) and the store's derivation on a
// fresh registry with the shipped catalog (only rows inside the catalog's limits reach it).
#include "panel/k4epmpix/BusTiming.h"
#include "platform/k4epaapi/K4StationTimes.h"
#include "tests/platform/k4epaapi/StoreFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace {

constexpr std::int64_t kMax64 = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kMin64 = std::numeric_limits<std::int64_t>::min();
constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kMin32 = std::numeric_limits<std::int32_t>::min();

struct Row {
    std::int64_t tqui, tset, minTsdr, maxTsdr;
    std::int64_t trdy, tid1, tid2;
    bool inCatalogLimits; // tqui 0..31, tset 1..478, MinTsdr 11..255, MaxTsdr 35..1023
};

constexpr Row kRows[] = {
    {0, 1, 11, 60, 11, 37, 60, true},            // the DP set: Trdy at its floor
    {20, 1, 11, 60, 21, 57, 60, true},           // Tqui + 1
    {0, 1, 60, 36, 59, 60, 37, true},            // Min Tsdr - 1; Tid1 raised to Min Tsdr
    {9, 16, 11, 800, 11, 76, 800, true},         // 12 Mbit/s
    {0, 100, 11, 60, 11, 235, 235, true},        // a long Tset lifts Tid2 above Max Tsdr
    {31, 478, 255, 1023, 254, 1022, 1023, true}, // every time at its upper limit
    {0, 0, 0, 0, 11, 35, 35, false},             // nothing below 11
    {kMax32, kMax32, kMax32, kMin32, kMax32 + 1, 3 * kMax32 + 35, 3 * kMax32 + 35, false},
    {kMin32, kMin32, kMin32, kMin32, 11, kMin32, kMin32, false},
    // Beyond 64 bits the sums stay at the limit.
    {kMax64, kMax64, 0, 0, kMax64, kMax64, kMax64, false},
    {kMin64, kMin64, kMin64, kMin64, 11, kMin64, kMin64, false},
};

std::string rowText(const Row& r) {
    return std::to_string(r.tqui) + " " + std::to_string(r.tset) + " " + std::to_string(r.minTsdr) + " " +
           std::to_string(r.maxTsdr);
}

bool fits32(std::int64_t n) {
    return n >= kMin32 && n <= kMax32;
}

std::int32_t held32(std::int64_t n) {
    return static_cast<std::int32_t>(std::clamp(n, kMin32, kMax32));
}

TEST(StationTimes, TheArithmetic) {
    for (const Row& r : kRows) {
        const K4StationTimes t = K4DeriveStationTimes(r.tqui, r.tset, r.minTsdr, r.maxTsdr);
        EXPECT_EQ(t.trdy, r.trdy) << rowText(r);
        EXPECT_EQ(t.tid1, r.tid1) << rowText(r);
        EXPECT_EQ(t.tid2, r.tid2) << rowText(r);
    }
}

// The page's fields are 32 bits wide: what lies beyond is held at their limit.
TEST(StationTimes, ThePageHoldsThemToItsFields) {
    for (const Row& r : kRows) {
        if (!fits32(r.tqui) || !fits32(r.tset) || !fits32(r.minTsdr) || !fits32(r.maxTsdr))
            continue;
        const ReadyAndIdleTimes t =
            CalcReadyAndIdleTimes(static_cast<std::int32_t>(r.tqui), static_cast<std::int32_t>(r.tset),
                                  static_cast<std::int32_t>(r.minTsdr), static_cast<std::int32_t>(r.maxTsdr));
        EXPECT_EQ(t.nTrdy, held32(r.trdy)) << rowText(r);
        EXPECT_EQ(t.nTid1, held32(r.tid1)) << rowText(r);
        EXPECT_EQ(t.nTid2, held32(r.tid2)) << rowText(r);
    }
}

TEST_F(StoreTest, TheStoreDerivesTheSameFromStoredTimes) {
    makeDevice("Bus", "L2", "*KVRB150");
    for (const Row& r : kRows) {
        if (!r.inCatalogLimits)
            continue;
        set("Bus", "tqui", std::to_string(r.tqui));
        set("Bus", "tset", std::to_string(r.tset));
        set("Bus", "MinTsdr", std::to_string(r.minTsdr));
        set("Bus", "MaxTsdr", std::to_string(r.maxTsdr));
        ASSERT_EQ(KVCF_SpezielleBerechnungen("Bus"), 0) << rowText(r);
        EXPECT_EQ(get("Bus", "trdy"), std::to_string(r.trdy)) << rowText(r);
        EXPECT_EQ(get("Bus", "tid1"), std::to_string(r.tid1)) << rowText(r);
        EXPECT_EQ(get("Bus", "tid2"), std::to_string(r.tid2)) << rowText(r);
    }
}

} // namespace
