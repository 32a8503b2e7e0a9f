// The PROFIBUS bus timing arithmetic of the pages, free of any window: the bit rate of a stored
// transmission-rate key, bit times in milliseconds, the derived station times, and the target
// rotation time from the number of masters and slaves.
#pragma once

#include <cstdint>
#include <string>

// The rate in kbit/s of a stored transmission-rate key ("0" to "12", matched exactly), -1.0 for
// any other text.
double GetBaudRateKbps(const char* pszKey);

// Bit times as milliseconds at a rate in kbit/s, one decimal ("2.7"); the empty text when the rate
// is not above 0. The decimal point does not follow the user's locale, as the stored and traced
// figures do not.
std::string FormatBitTimeMs(std::int32_t nBitTimes, double dRateKbps);

// The station times that follow from Tqui, Tset, Min Tsdr and Max Tsdr, in bit times.
struct ReadyAndIdleTimes {
    std::int32_t nTrdy = 0;
    std::int32_t nTid1 = 0;
    std::int32_t nTid2 = 0;
};
ReadyAndIdleTimes CalcReadyAndIdleTimes(std::int32_t nTqui, std::int32_t nTset, std::int32_t nMinTsdr,
                                        std::int32_t nMaxTsdr);

// The value to store as ttr (units of pszMultiplier bit times) for a bus profile key ("STD"/"1",
// "UNI"/"2"), rate key and the masters and slaves texts: decimal text, "max" when masters or slaves
// lie outside what the rotation-time formula covers, or the empty text when nothing is to be stored
// (another profile, a rate the Universal table lacks, a multiplier that is not above 0).
std::string CalcTTRValue(const char* pszProfile, const char* pszRate, const char* pszMasters,
                         const char* pszSlaves, const char* pszMultiplier);

// The value of ttr that stands for the longest target rotation time.
inline constexpr const char* kTtrMax = "max";
