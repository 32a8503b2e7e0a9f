// The rate search on a simulated line with a virtual clock: a bus heard at its rate gives frames,
// at any other rate characters that do not check out; a quiet line and a line of noise are told
// apart, and a line that fails is said.
#include <gtest/gtest.h>

#include <random>

#include "platform/k4onlinx/fdl/FrameWriter.h"
#include "platform/k4onlinx/fdl/RateSearch.h"

namespace {

using fdl::FrameWriter;

// A line that carries `busRate` traffic (0: none) and delivers it at the rate it was set to:
// clean frames at the bus's rate, noise otherwise; or noise at every rate.
class Line : public fdl::ByteSource {
public:
    Line(win::VirtualClock& clock, unsigned busRate, bool noiseOnly = false)
        : m_clock(clock), m_busRate(busRate), m_noiseOnly(noiseOnly) {}

    bool SetRate(unsigned bitsPerSecond, std::string& error) override {
        rates.push_back(bitsPerSecond);
        if (bitsPerSecond > maxRate) {
            error = "rate not supported";
            return false;
        }
        m_rate = bitsPerSecond;
        return true;
    }
    long Read(unsigned char* buffer, std::size_t size, unsigned timeoutMs, std::string&) override {
        m_clock.Sleep(timeoutMs);
        if (m_busRate == 0)
            return 0;
        // What the line carries in that time: a character is 11 bits.
        std::size_t n =
            std::min<std::size_t>(size, static_cast<std::size_t>(m_busRate) / 11 * timeoutMs / 1000);
        for (std::size_t k = 0; k < n; ++k) {
            if (m_rate == m_busRate && !m_noiseOnly) {
                if (m_at == m_frame.size()) {
                    m_frame =
                        ++m_count % 2
                            ? FrameWriter::Token(m_count % 3 + 2, 2)
                            : FrameWriter::Frame(20, 2, FrameWriter::Request(fdl::kReqSrdHigh), {1, 2, 3});
                    m_at = 0;
                }
                buffer[k] = m_frame[m_at++];
            } else {
                buffer[k] = static_cast<unsigned char>(m_random());
            }
        }
        return static_cast<long>(n);
    }
    std::vector<unsigned> rates;
    unsigned maxRate = 12000000;

private:
    win::VirtualClock& m_clock;
    unsigned m_busRate;
    bool m_noiseOnly;
    unsigned m_rate = 0;
    std::mt19937 m_random{3};
    FrameWriter::Bytes m_frame;
    std::size_t m_at = 0;
    unsigned m_count = 0;
};

class Failing : public fdl::ByteSource {
public:
    bool SetRate(unsigned, std::string&) override { return true; }
    long Read(unsigned char*, std::size_t, unsigned, std::string& error) override {
        error = "Input/output error";
        return -1;
    }
};

} // namespace

TEST(RateSearch, FindsTheBusRateAndStopsThere) {
    for (unsigned rate : {9600u, 187500u, 1500000u, 12000000u}) {
        win::VirtualClock clock;
        Line line(clock, rate);
        fdl::RateSearch search(line, clock);
        const fdl::RateSearchResult r = search.Run(fdl::RatesOf(fdl::Network::Profibus));
        ASSERT_EQ(r.outcome, fdl::RateSearchResult::Outcome::Found) << rate;
        EXPECT_EQ(r.rate.bitsPerSecond, rate);
        EXPECT_EQ(line.rates.back(), rate) << "no rate is heard after the clear winner";
        EXPECT_GE(r.trials.back().counts.goodFrames, 8u);
        // A wrong rate whose characters make no frames is given up long before its time is up.
        for (std::size_t k = 0; k + 1 < r.trials.size(); ++k)
            EXPECT_LT(r.trials[k].listenedMs, 1000u) << r.trials[k].rate.text;
    }
}

TEST(RateSearch, AQuietLineANoisyLineAndAFailingOneAreToldApart) {
    win::VirtualClock clock;
    Line quiet(clock, 0);
    fdl::RateSearch a(quiet, clock, fdl::RateSearchOptions{.dwellMs = 300});
    fdl::RateSearchResult r = a.Run(fdl::RatesOf(fdl::Network::Ppi));
    EXPECT_EQ(r.outcome, fdl::RateSearchResult::Outcome::NoTraffic);
    EXPECT_EQ(r.trials.size(), 3u);
    EXPECT_EQ(clock.NowMs(), 900u) << "each rate heard for its whole time";

    Line noise(clock, 187500, true);
    fdl::RateSearch b(noise, clock);
    r = b.Run(fdl::RatesOf(fdl::Network::Mpi));
    EXPECT_EQ(r.outcome, fdl::RateSearchResult::Outcome::NoRate);
    EXPECT_EQ(r.trials.size(), 3u);

    Failing broken;
    fdl::RateSearch c(broken, clock);
    r = c.Run(fdl::RatesOf(fdl::Network::Mpi));
    EXPECT_EQ(r.outcome, fdl::RateSearchResult::Outcome::Failed);
    EXPECT_EQ(r.error, "Input/output error");

    // An adapter that stops below the bus's rate hears the rates it takes, and says where it stopped.
    Line slow(clock, 1500000);
    slow.maxRate = 187500;
    fdl::RateSearch d(slow, clock);
    r = d.Run(fdl::RatesOf(fdl::Network::Mpi));
    EXPECT_EQ(r.outcome, fdl::RateSearchResult::Outcome::NoRate);
    EXPECT_EQ(r.trials.size(), 2u);
    EXPECT_TRUE(r.limited);
    EXPECT_EQ(r.limit.bitsPerSecond, 1500000u);
    EXPECT_EQ(r.error, "rate not supported");
    // One that takes none has failed.
    slow.maxRate = 0;
    r = d.Run(fdl::RatesOf(fdl::Network::Mpi));
    EXPECT_EQ(r.outcome, fdl::RateSearchResult::Outcome::Failed);
}

TEST(RateSearch, TheNetworksRates) {
    auto bps = [](const std::vector<fdl::Rate>& rates) {
        std::vector<unsigned> out;
        for (const auto& r : rates)
            out.push_back(r.bitsPerSecond);
        return out;
    };
    EXPECT_EQ(bps(fdl::RatesOf(fdl::Network::Ppi)), (std::vector<unsigned>{9600, 19200, 187500}));
    EXPECT_EQ(bps(fdl::RatesOf(fdl::Network::Mpi)), (std::vector<unsigned>{19200, 187500, 1500000}));
    EXPECT_EQ(bps(fdl::RatesOf(fdl::Network::Profibus, 1500000)),
              (std::vector<unsigned>{9600, 19200, 45450, 93750, 187500, 500000, 750000, 1500000}));
    EXPECT_EQ(fdl::ParseKbps("187,5")->key, 3);
    EXPECT_EQ(fdl::ParseKbps("45.45")->bitsPerSecond, 45450u);
    EXPECT_EQ(fdl::ParseKbps("187"), nullptr);
    EXPECT_EQ(fdl::RateOfKey(12)->bitsPerSecond, 45450u);
}
