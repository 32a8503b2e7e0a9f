// The listener on a simulated bus behind a pseudo-terminal: the port read-only and nothing sent,
// the rate found for each network, the station table filled from what was heard, and a quiet line
// told from one whose traffic fits no rate.
#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>

#include "platform/k4onlinx/BusListener.h"
#include "tests/platform/k4onlinx/bussim/BusSimProcess.h"
#include "tests/K4TestEnvironment.h"

namespace {

using k4test::TempDir;

// Short windows keep the runs brief. Fields not set here keep the defaults of Settings, and the
// tests that listen pass Listen a time of their own.
k4onlinx::BusListener::Settings quick(unsigned dwellMs = 400, unsigned listenMs = 1500) {
    k4onlinx::BusListener::Settings s;
    s.dwellMs = dwellMs;
    s.listenMs = listenMs;
    return s;
}

// The access mode of an open descriptor, as the kernel has it.
std::string accessMode(int fd) {
    // The file is a run of "key: value" pairs, so taking two words at a time keeps them in step.
    // The flags are printed in octal, hence base 8, and O_ACCMODE drops everything but the mode:
    // 0100002 leaves 2, writable, and 0100000 leaves 0, read-only.
    std::ifstream in("/proc/self/fdinfo/" + std::to_string(fd));
    std::string key, value;
    while (in >> key >> value)
        if (key == "flags:")
            return (std::stoul(value, nullptr, 8) & O_ACCMODE) == O_RDONLY ? "read-only" : "writable";
    // Matches neither answer, so a descriptor without a flags entry fails the comparison instead
    // of passing as read-only.
    return "?";
}

} // namespace

TEST(BusListener, FindsADpRingAtItsRateAndSendsNothing) {
    TempDir dir;
    // Slave 21 joins later: its start-up (SAPs 60, 61, 62) is heard after the search.
    BusSimProcess bus({"--rate", "187500", "--masters", "2,5", "--slaves", "20,21", "--hsa", "40", "--dp",
                       "--join", "21@1200"},
                      dir.file("report.json"));
    ASSERT_FALSE(bus.Path().empty());
    k4onlinx::BusListener listener(quick());
    std::string error;
    ASSERT_TRUE(listener.Open(bus.Path(), error)) << error;
    // The mode is read from a second SerialLine on the same path, so what is checked is how
    // SerialLine opens a port.
    k4onlinx::SerialLine probe;
    ASSERT_TRUE(probe.Open(bus.Path(), error));
    EXPECT_EQ(accessMode(probe.Descriptor()), "read-only");
    probe.Close();

    // The search comes first because the listening and the findings below rest on its rate;
    // without one the test ends here.
    const fdl::RateSearchResult r = listener.Search(fdl::Network::Profibus);
    ASSERT_EQ(r.outcome, fdl::RateSearchResult::Outcome::Found)
        << fdl::OutcomeText(r.outcome) << " " << r.error;
    EXPECT_EQ(r.rate.bitsPerSecond, 187500u);
    // The window must still be open when slave 21 starts up, or dpStartup and the count of two
    // slaves below would fail.
    ASSERT_TRUE(listener.Listen(2500, nullptr, error)) << error;
    const fdl::BusPicture p = listener.Picture();
    EXPECT_EQ(p.ring, (std::vector<int>{2, 5}));
    EXPECT_TRUE(p.dpStartup);
    EXPECT_TRUE(p.dpCyclic);
    EXPECT_EQ(p.highestAddress, 40);
    // A station counts only if it answered, is no master and gave the slave type, so 20 and 21
    // make two and the masters 2 and 5 none.
    int slaves = 0;
    for (const auto& s : p.stations)
        if (s.answers && !s.master && s.type == static_cast<int>(fdl::StationType::Slave))
            ++slaves;
    EXPECT_EQ(slaves, 2);
    const k4onlinx::BusFindings f = listener.Findings();
    EXPECT_TRUE(f.rateKnown);
    EXPECT_TRUE(f.dp);
    listener.Close();
    EXPECT_EQ(bus.Stop(), 0) << "bytes the listener's side sent";
}

TEST(BusListener, EachNetworksRatesAndTheLinesThatGiveNone) {
    TempDir dir;
    struct Case {
        std::vector<std::string> bus;
        fdl::Network network;
        fdl::RateSearchResult::Outcome outcome;
        // Zero stands for no rate expected, and the comparison of rates is then left out.
        unsigned rate;
    } cases[] = {
        {{"--rate", "9600", "--masters", "0,2"},
         fdl::Network::Ppi,
         fdl::RateSearchResult::Outcome::Found,
         9600},
        {{"--rate", "1500000", "--masters", "0,3"},
         fdl::Network::Mpi,
         fdl::RateSearchResult::Outcome::Found,
         1500000},
        {{"--rate", "45450", "--masters", "1"},
         fdl::Network::Profibus,
         fdl::RateSearchResult::Outcome::Found,
         45450},
        // An MPI search on a 93.75 kbit/s bus hears characters at no rate of MPI.
        {{"--rate", "93750", "--masters", "1"}, fdl::Network::Mpi, fdl::RateSearchResult::Outcome::NoRate, 0},
        {{"--rate", "187500", "--silent"}, fdl::Network::Ppi, fdl::RateSearchResult::Outcome::NoTraffic, 0},
    };
    for (const Case& c : cases) {
        // The second argument is the rate in every case, so a failure is labelled with it, such as
        // "45450".
        SCOPED_TRACE(c.bus[1]);
        // Each case gets a simulator and a listener of its own, so no rate or count carries over;
        // only the report's path is shared.
        BusSimProcess bus(c.bus, dir.file("report.json"));
        k4onlinx::BusListener listener(quick(300));
        std::string error;
        ASSERT_TRUE(listener.Open(bus.Path(), error)) << error;
        const fdl::RateSearchResult r = listener.Search(c.network);
        EXPECT_EQ(r.outcome, c.outcome) << fdl::OutcomeText(r.outcome) << " " << r.error;
        if (c.rate != 0) {
            EXPECT_EQ(r.rate.bitsPerSecond, c.rate);
        }
        listener.Close();
        EXPECT_EQ(bus.Stop(), 0);
    }
}

TEST(BusListener, ANoisyLineStillGivesItsRateAndCountsTheSpoiltFrames) {
    TempDir dir;
    BusSimProcess bus({"--rate", "187500", "--masters", "2,5", "--slaves", "20", "--noise", "5"},
                      dir.file("r.json"));
    k4onlinx::BusListener listener(quick());
    std::string error;
    ASSERT_TRUE(listener.Open(bus.Path(), error)) << error;
    const fdl::RateSearchResult r = listener.Search(fdl::Network::Profibus);
    ASSERT_EQ(r.outcome, fdl::RateSearchResult::Outcome::Found) << fdl::OutcomeText(r.outcome);
    EXPECT_EQ(r.rate.bitsPerSecond, 187500u);
    ASSERT_TRUE(listener.Listen(1000, nullptr, error)) << error;
    const fdl::DecoderCounts c = listener.Counts();
    // Noise can break a check sum or leave characters outside any frame, so the two counts are
    // taken together.
    EXPECT_GT(c.badChecksums + c.strayBytes, 0u);
    EXPECT_GT(c.Quality(), 0.8);
    // Damaged frames must not put a station into the ring that is not there.
    EXPECT_EQ(listener.Picture().ring, (std::vector<int>{2, 5}));
    listener.Close();
    EXPECT_EQ(bus.Stop(), 0);
}

TEST(BusListener, APortThatIsNoneIsNamedInTheError) {
    k4onlinx::BusListener listener;
    std::string error;
    // This path exists but is no terminal, so the refusal has to come from more than a failed
    // open.
    EXPECT_FALSE(listener.Open("/dev/null", error));
    EXPECT_NE(error.find("/dev/null"), std::string::npos) << error;
    EXPECT_FALSE(listener.Open("/nonexistent/ttyX", error));
    EXPECT_NE(error.find("No such file"), std::string::npos) << error;
}
