// The rate search: one decoder per rate heard, judged by the share of characters that lie in
// good frames; a rate that is clearly right ends the search, otherwise the best one heard wins.
#include "platform/k4onlinx/fdl/RateSearch.h"

namespace fdl {

namespace {
constexpr std::size_t kChunk = 4096;
constexpr unsigned kReadSliceMs = 20; // how often a stop request is looked at
} // namespace

const char* OutcomeText(RateSearchResult::Outcome outcome) {
    switch (outcome) {
    case RateSearchResult::Outcome::Found:
        return "rate found";
    case RateSearchResult::Outcome::NoTraffic:
        return "no traffic";
    case RateSearchResult::Outcome::NoRate:
        return "traffic at no rate";
    case RateSearchResult::Outcome::Failed:
        return "line failed";
    case RateSearchResult::Outcome::Stopped:
        return "stopped";
    }
    return "";
}

RateSearch::RateSearch(ByteSource& source, win::Clock& clock, RateSearchOptions options)
    : m_source(source), m_clock(clock), m_options(options) {}

bool RateSearch::Takes(const DecoderCounts& c) const {
    return c.goodFrames >= m_options.minFrames && c.Quality() >= m_options.minQuality;
}

bool RateSearch::TakesAtOnce(const DecoderCounts& c) const {
    return c.goodFrames >= m_options.minFrames && c.Quality() >= m_options.clearQuality;
}

RateSearchResult RateSearch::Run(const std::vector<Rate>& rates, const std::atomic<bool>* stop) {
    RateSearchResult result;
    unsigned char buffer[kChunk];
    FdlDecoder decoder;
    int best = -1;
    bool heardAny = false;
    for (const Rate& rate : rates) {
        if (!m_source.SetRate(rate.bitsPerSecond, result.error)) {
            // The rates go up: one the adapter does not take is its limit, and the rates below
            // it are what can be heard. Only a line that takes none has failed.
            if (result.trials.empty()) {
                result.outcome = RateSearchResult::Outcome::Failed;
                return result;
            }
            result.limit = rate;
            result.limited = true;
            break;
        }
        decoder.Reset();
        RateTrial trial{rate, {}, 0};
        const unsigned long long start = m_clock.NowMs();
        bool clear = false;
        for (;;) {
            if (stop != nullptr && stop->load()) {
                result.outcome = RateSearchResult::Outcome::Stopped;
                return result;
            }
            const unsigned long long now = m_clock.NowMs();
            if (now >= start + m_options.dwellMs)
                break;
            const unsigned left = static_cast<unsigned>(start + m_options.dwellMs - now);
            const long n =
                m_source.Read(buffer, sizeof buffer, left < kReadSliceMs ? left : kReadSliceMs, result.error);
            if (n < 0) {
                result.outcome = RateSearchResult::Outcome::Failed;
                return result;
            }
            decoder.Feed(buffer, static_cast<std::size_t>(n));
            const DecoderCounts& c = decoder.Counts();
            if (TakesAtOnce(c)) {
                clear = true;
                break;
            }
            if (c.characters >= m_options.giveUpCharacters && c.Quality() < m_options.giveUpQuality)
                break;
        }
        decoder.Flush();
        trial.counts = decoder.Counts();
        trial.listenedMs = m_clock.NowMs() - start;
        heardAny = heardAny || trial.counts.characters > 0;
        result.trials.push_back(trial);
        const int index = static_cast<int>(result.trials.size()) - 1;
        if (Takes(trial.counts) &&
            (best < 0 ||
             trial.counts.Quality() > result.trials[static_cast<std::size_t>(best)].counts.Quality()))
            best = index;
        if (clear)
            break;
    }
    if (best >= 0) {
        result.outcome = RateSearchResult::Outcome::Found;
        result.rate = result.trials[static_cast<std::size_t>(best)].rate;
    } else {
        result.outcome = heardAny ? RateSearchResult::Outcome::NoRate : RateSearchResult::Outcome::NoTraffic;
    }
    return result;
}

} // namespace fdl
