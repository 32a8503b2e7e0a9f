// The rate search of a listener: hears the line at each rate of the network for a bounded time
// and takes the rate at which the frames check out, stopping early at a clear winner. It tells a
// quiet line ("no traffic") from one whose traffic fits no rate.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/k4onlinx/fdl/ByteSource.h"
#include "platform/k4onlinx/fdl/FdlDecoder.h"
#include "platform/k4onlinx/fdl/FdlRates.h"
#include "platform/win/Clock.h"

namespace fdl {

struct RateSearchOptions {
    unsigned dwellMs = 1000;   // the longest time at one rate
    unsigned minFrames = 8;    // good frames a rate needs before it can be taken
    double clearQuality = 0.9; // a rate this good with minFrames ends the search at once
    double minQuality = 0.5;   // a rate below this is never taken
    // At a rate whose first characters give no frame, the line is given up early: after this many
    // characters with a quality below giveUpQuality.
    unsigned giveUpCharacters = 96;
    double giveUpQuality = 0.2;
};

struct RateTrial {
    Rate rate;
    DecoderCounts counts;
    unsigned long long listenedMs = 0;
};

struct RateSearchResult {
    enum class Outcome {
        Found,     // `rate` is the line's rate
        NoTraffic, // nothing was received at any rate
        NoRate,    // characters came, but at no rate did they make frames
        Failed,    // the line failed (error says why)
        Stopped,   // asked to stop
    };
    Outcome outcome = Outcome::NoTraffic;
    Rate rate{};
    std::vector<RateTrial> trials; // every rate heard, in order
    bool limited = false;          // the line took no rate from `limit` on (error says why)
    Rate limit{};
    std::string error;
};

const char* OutcomeText(RateSearchResult::Outcome outcome);

class RateSearch {
public:
    // Time is read from `clock` (the driver's real one, a virtual one in tests).
    RateSearch(ByteSource& source, win::Clock& clock, RateSearchOptions options = {});

    // Hears the rates in the order given (ascending: a rate the line does not take ends the list). The frames
    // of the rate finally taken are not kept: the caller listens on at it. `stop` may end the search from
    // another thread.
    RateSearchResult Run(const std::vector<Rate>& rates, const std::atomic<bool>* stop = nullptr);

    // The figure the search judges a rate by (DecoderCounts::Quality), with the frames it needs.
    bool Takes(const DecoderCounts& counts) const;
    bool TakesAtOnce(const DecoderCounts& counts) const;

private:
    ByteSource& m_source;
    win::Clock& m_clock;
    RateSearchOptions m_options;
};

} // namespace fdl
