// The bus timing arithmetic of the PROFIBUS and bus parameter pages.
#include "panel/k4epmpix/BusTiming.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <strings.h>

#include "platform/k4epaapi/K4StationTimes.h"
#include "trace/K4otrc.h"

namespace {

struct RateKey {
    const char* pszKey;
    double dKbps;
};

// There is no key "9"; "5" and "12" are both 45.45 kbit/s (12 behind segment couplers).
constexpr RateKey kRates[] = {
    {"0", 9.6},   {"1", 19.2},   {"2", 93.75},  {"3", 187.5},   {"4", 500.0},    {"5", 45.45},
    {"6", 750.0}, {"7", 1500.0}, {"8", 3000.0}, {"10", 6000.0}, {"11", 12000.0}, {"12", 45.45},
};
constexpr double kUnknownRate = -1.0;

// The rotation-time formula covers 1 to 127 masters and 0 to 127 slaves.
constexpr int kMinMasters = 1;
constexpr int kMaxMasters = 127;
constexpr int kMinSlaves = 0;
constexpr int kMaxSlaves = 127;

// Universal profile, per rate index 0 to 7: the time per master (one master alone, several) and
// per slave, in bit times. Indices 5 (45.45 kbit/s) and above 7 have no figures.
constexpr int kUniRates = 8;
constexpr std::array<long, kUniRates> kUniSingleMaster = {8000, 8000, 30000, 30000, 50000, 0, 0, 50000};
constexpr std::array<long, kUniRates> kUniPerMaster = {3060, 2929, 3065, 3597, 5000, 0, 0, 9000};
constexpr std::array<long, kUniRates> kUniPerSlave = {55, 65, 125, 195, 195, 0, 0, 515};
constexpr int kUniNoFiguresRate = 5;
constexpr long kUniSlaveFrame = 512;

// Standard profile: v = 11000 m + 37000 + 1100 s, whatever the rate.
constexpr long kStdPerMaster = 11000;
constexpr long kStdBase = 37000;
constexpr long kStdPerSlave = 1100;

// The stored text of ttr is made in a buffer of this many characters, terminator included.
constexpr std::size_t kTtrBuffer = 10;

bool KeyIs(const char* pszKey, const char* pszText) {
    return pszKey != nullptr && ::strcasecmp(pszKey, pszText) == 0;
}

// Leading-digit conversion as atol does it (no digits give 0), held to 32 bits so that a long
// text lands on a limit instead of wrapping.
std::int32_t LeadingNumber(const char* pszText) {
    if (pszText == nullptr)
        return 0;
    const long long n = std::strtoll(pszText, nullptr, 10);
    return static_cast<std::int32_t>(std::clamp<long long>(n, std::numeric_limits<std::int32_t>::min(),
                                                           std::numeric_limits<std::int32_t>::max()));
}

std::int32_t Saturated(std::int64_t n) {
    return static_cast<std::int32_t>(std::clamp<std::int64_t>(n, std::numeric_limits<std::int32_t>::min(),
                                                              std::numeric_limits<std::int32_t>::max()));
}

} // namespace

double GetBaudRateKbps(const char* pszKey) {
    if (pszKey != nullptr)
        for (const RateKey& rate : kRates)
            if (std::strcmp(pszKey, rate.pszKey) == 0)
                return rate.dKbps;
    K4TRACE(TRC_ANOMALY, "GetBaudRateKbps: ", "Unbekannter Schlüssel '%s'", pszKey ? pszKey : "(null)");
    return kUnknownRate;
}

std::string FormatBitTimeMs(std::int32_t nBitTimes, double dRateKbps) {
    // One kbit/s is one bit per millisecond. Not above 0 also catches a NaN rate.
    if (!(dRateKbps > 0.0))
        return std::string();
    const double dMs = static_cast<double>(nBitTimes) / dRateKbps;
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, dMs, std::chars_format::fixed, 1);
    if (result.ec != std::errc())
        return std::string();
    return std::string(buffer, result.ptr);
}

ReadyAndIdleTimes CalcReadyAndIdleTimes(std::int32_t nTqui, std::int32_t nTset, std::int32_t nMinTsdr,
                                        std::int32_t nMaxTsdr) {
    K4TRACE(TRC_START, "CalcReadyAndIdleTimes: ", ">> start: Tqui %d Tset %d MinTsdr %d MaxTsdr %d", nTqui,
            nTset, nMinTsdr, nMaxTsdr);
    // In 64 bits, then held to the fields' 32: the fields hold whatever the user typed.
    const K4StationTimes derived = K4DeriveStationTimes(nTqui, nTset, nMinTsdr, nMaxTsdr);
    ReadyAndIdleTimes times;
    times.nTrdy = Saturated(derived.trdy);
    times.nTid1 = Saturated(derived.tid1);
    times.nTid2 = Saturated(derived.tid2);
    K4TRACE(TRC_RETURN, "CalcReadyAndIdleTimes: ", "<< return: Trdy %d Tid1 %d Tid2 %d", times.nTrdy,
            times.nTid1, times.nTid2);
    return times;
}

std::string CalcTTRValue(const char* pszProfile, const char* pszRate, const char* pszMasters,
                         const char* pszSlaves, const char* pszMultiplier) {
    K4TRACE(TRC_START,
            "CalcTTRValue: ", ">> start: Profil '%s' Rate '%s' Master '%s' Slaves '%s' Faktor '%s'",
            pszProfile ? pszProfile : "", pszRate ? pszRate : "", pszMasters ? pszMasters : "",
            pszSlaves ? pszSlaves : "", pszMultiplier ? pszMultiplier : "");
    const std::int32_t m = LeadingNumber(pszMasters);
    const std::int32_t s = LeadingNumber(pszSlaves);
    const std::int32_t r = LeadingNumber(pszRate);
    const std::int32_t nMultiplier = LeadingNumber(pszMultiplier);

    if (m < kMinMasters || m > kMaxMasters || s < kMinSlaves || s > kMaxSlaves) {
        K4TRACE(TRC_RETURN, "CalcTTRValue: ", "<< return: '%s' (Master %d Slaves %d)", kTtrMax, m, s);
        return kTtrMax;
    }

    double v = 0.0;
    if (KeyIs(pszProfile, "UNI") || KeyIs(pszProfile, "2")) {
        if (r < 0 || r >= kUniRates || r == kUniNoFiguresRate) {
            K4TRACE(TRC_RETURN, "CalcTTRValue: ", "<< return: '' (Universal ohne Werte für Rate %d)", r);
            return std::string();
        }
        const long nPerMaster = m == 1 ? kUniSingleMaster[r] : kUniPerMaster[r];
        v = static_cast<double>(nPerMaster) * m + static_cast<double>(kUniPerSlave[r] + kUniSlaveFrame) * s;
    } else if (KeyIs(pszProfile, "STD") || KeyIs(pszProfile, "1")) {
        v = static_cast<double>(kStdPerMaster) * m + kStdBase + static_cast<double>(kStdPerSlave) * s;
    } else {
        K4TRACE(TRC_RETURN, "CalcTTRValue: ", "<< return: '' (Profil ohne Netzkonfiguration)");
        return std::string();
    }

    // 2026-12-23: a multiplier of 0 or less has no meaning for the store's units and would divide by
    // zero or store a negative time: nothing is stored then.
    if (nMultiplier <= 0) {
        K4TRACE(TRC_ANOMALY, "CalcTTRValue: ", "<< return: '' (Faktor %d nicht über 0)", nMultiplier);
        return std::string();
    }
    const double dStored = std::trunc(v / nMultiplier);
    if (dStored < std::numeric_limits<std::int32_t>::min() ||
        dStored > std::numeric_limits<std::int32_t>::max()) {
        K4TRACE(TRC_ANOMALY, "CalcTTRValue: ", "<< return: '' (%.0f außerhalb 32 Bit)", dStored);
        return std::string();
    }
    char buffer[kTtrBuffer];
    const auto result = std::to_chars(buffer, buffer + kTtrBuffer - 1, static_cast<std::int32_t>(dStored));
    if (result.ec != std::errc()) {
        K4TRACE(TRC_ANOMALY, "CalcTTRValue: ", "<< return: '' (%.0f passt nicht in %zu Zeichen)", dStored,
                kTtrBuffer);
        return std::string();
    }
    std::string sValue(buffer, result.ptr);
    K4TRACE(TRC_RETURN, "CalcTTRValue: ", "<< return: '%s' (%.0f Bitzeiten)", sValue.c_str(), v);
    return sValue;
}
