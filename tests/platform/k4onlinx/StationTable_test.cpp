// The station table on a scripted bus: the ring in token order, answering stations with their
// types, the highest address from the gap polls, DP start-up and cyclic exchange, and stations
// that join and leave.
#include <gtest/gtest.h>

#include "platform/k4onlinx/fdl/FdlDecoder.h"
#include "platform/k4onlinx/fdl/FrameWriter.h"
#include "platform/k4onlinx/fdl/StationTable.h"

namespace {

using fdl::FrameWriter;
using Bytes = FrameWriter::Bytes;

const std::uint8_t kStatus = FrameWriter::Request(fdl::kReqFdlStatus);
const std::uint8_t kSrd = FrameWriter::Request(fdl::kReqSrdHigh, true);
const std::uint8_t kSda = FrameWriter::Request(fdl::kReqSdaHigh, true);

class Bus {
public:
    Bus() : decoder(&table) {}
    void At(unsigned long long ms) { table.SetTime(ms); }
    void Send(const Bytes& b) { decoder.Feed(b.data(), b.size()); }
    // One token round of the masters, each polling one address of its gap.
    void Round(const std::vector<int>& masters, const std::vector<int>& polls) {
        for (std::size_t k = 0; k < masters.size(); ++k) {
            if (k < polls.size() && polls[k] >= 0)
                Send(FrameWriter::Frame(polls[k], masters[k], kStatus));
            Send(FrameWriter::Token(masters[(k + 1) % masters.size()], masters[k]));
        }
    }
    const fdl::StationInfo* Station(const fdl::BusPicture& p, int address) {
        for (const auto& s : p.stations)
            if (s.address == address)
                return &s;
        return nullptr;
    }
    fdl::StationTable table{3000};
    fdl::FdlDecoder decoder;
};

} // namespace

TEST(StationTable, TheRingInTokenOrderAndTheHighestAddressFromTheGapPolls) {
    Bus bus;
    bus.At(0);
    // Masters 2, 9, 5 pass the token 5 -> 9 -> 2 -> 5 (the order the tokens go, not the addresses).
    for (int round = 0; round < 40; ++round) {
        bus.At(round * 50);
        bus.Round({9, 2, 5}, {10 + round, -1, -1});
    }
    // A station at 12 answers the status request: a master that is ready but not in the ring.
    bus.Send(FrameWriter::Frame(12, 9, kStatus));
    bus.Send(FrameWriter::Frame(9, 12, FrameWriter::Response(fdl::StationType::MasterReady, 0)));
    const fdl::BusPicture p = bus.table.Picture(2000);
    EXPECT_EQ(p.ring, (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(p.highestPolled, 49);
    EXPECT_EQ(p.highestAddress, 49);
    EXPECT_FALSE(p.Dp());
    const fdl::StationInfo* s12 = bus.Station(p, 12);
    ASSERT_NE(s12, nullptr);
    EXPECT_FALSE(s12->master);
    EXPECT_TRUE(s12->answers);
    EXPECT_EQ(s12->type, static_cast<int>(fdl::StationType::MasterReady));
    const fdl::StationInfo* s9 = bus.Station(p, 9);
    ASSERT_NE(s9, nullptr);
    EXPECT_EQ(s9->frames, 81u); // 40 tokens, 40 polls and the one to 12
    EXPECT_NEAR(s9->framesPerSecond, 40.0, 2.0);
    EXPECT_EQ(s9->lastSeenMs, 1950u);
    // Nobody polls the highest address when a master stands there.
    Bus top;
    top.Round({3, 126}, {4, -1});
    top.Round({3, 126}, {5, -1});
    EXPECT_EQ(top.table.Picture(0).highestAddress, 126);
    // Without a gap poll the highest address is not known.
    Bus quiet;
    quiet.Round({3, 7}, {});
    quiet.Round({3, 7}, {});
    EXPECT_EQ(quiet.table.Picture(0).highestAddress, -1);
}

TEST(StationTable, DpStartUpAndCyclicExchangeAreToldApart) {
    Bus startup;
    startup.Send(FrameWriter::Frame(20, 2, kSrd, {0x80, 0x01}, 61, 62));
    startup.Send(FrameWriter::ShortAck());
    fdl::BusPicture p = startup.table.Picture(0);
    EXPECT_TRUE(p.dpStartup);
    EXPECT_FALSE(p.dpCyclic);
    const fdl::StationInfo* slave = startup.Station(p, 20);
    ASSERT_NE(slave, nullptr);
    EXPECT_TRUE(slave->answers) << "the acknowledgement is the addressed station's";
    EXPECT_FALSE(slave->master);

    Bus cyclic;
    cyclic.Send(FrameWriter::Frame(20, 2, kSrd, {1, 2}));
    cyclic.Send(FrameWriter::Frame(2, 20, FrameWriter::Response(fdl::StationType::Slave, 0x8), {3, 4}));
    p = cyclic.table.Picture(0);
    EXPECT_TRUE(p.dpCyclic);
    EXPECT_FALSE(p.dpStartup);

    // MPI masters talk with SAPs and acknowledged sends: no DP.
    Bus mpi;
    mpi.Send(FrameWriter::Frame(3, 2, kSda, {0x31, 0x00}, 0x32, 0x33));
    mpi.Send(FrameWriter::ShortAck());
    mpi.Send(FrameWriter::Frame(2, 3, kSrd, {1}, 0x32, 0x33));
    mpi.Send(FrameWriter::Frame(3, 2, FrameWriter::Response(fdl::StationType::MasterInRing, 0x8), {1}, 0x33,
                                0x32));
    EXPECT_FALSE(mpi.table.Picture(0).Dp());
    // An unanswered exchange is no cyclic traffic either.
    Bus unanswered;
    unanswered.Send(FrameWriter::Frame(20, 2, kSrd, {1, 2}));
    unanswered.Send(FrameWriter::Token(2, 2));
    EXPECT_FALSE(unanswered.table.Picture(0).Dp());
}

TEST(StationTable, AStationThatLeavesDropsOutAndOneThatJoinsIsTakenIn) {
    Bus bus;
    for (int t = 0; t <= 1000; t += 100) {
        bus.At(t);
        bus.Round({2, 5, 9}, {});
        bus.Send(FrameWriter::Frame(20, 2, kSrd, {1}));
        bus.Send(FrameWriter::Frame(2, 20, FrameWriter::Response(fdl::StationType::Slave, 0x8), {1}));
    }
    // 5 leaves: 2 passes to 9 now; slave 20 falls silent; master 12 joins after 9.
    for (int t = 1100; t <= 5000; t += 100) {
        bus.At(t);
        bus.Round({2, 9, 12}, {});
    }
    const fdl::BusPicture p = bus.table.Picture(5000);
    EXPECT_EQ(p.ring, (std::vector<int>{2, 9, 12}));
    const fdl::StationInfo* gone = bus.Station(p, 5);
    ASSERT_NE(gone, nullptr);
    EXPECT_FALSE(gone->present);
    EXPECT_EQ(gone->framesPerSecond, 0.0);
    EXPECT_EQ(gone->lastSeenMs, 1000u);
    const fdl::StationInfo* slave = bus.Station(p, 20);
    ASSERT_NE(slave, nullptr);
    EXPECT_FALSE(slave->present);
    EXPECT_TRUE(bus.Station(p, 12)->present);
    EXPECT_EQ(bus.Station(p, 12)->firstSeenMs, 1100u);
}

TEST(StationTable, ATokenSpoiltByNoiseNamesNoStationAndLeavesTheRing) {
    // A token has no check sum: a bit flipped in it names a holder or a successor that is none.
    Bus bus;
    for (int round = 0; round < 20; ++round) {
        bus.At(round * 10);
        bus.Round({2, 5, 9}, {});
        if (round == 7)
            bus.Send(FrameWriter::Token(9, 66)); // 2 with bit 6 flipped, as holder
        if (round == 11)
            bus.Send(FrameWriter::Token(13, 5)); // 9 with bit 2 flipped, as successor
    }
    bus.Send(FrameWriter::Token(69, 2)); // once more, the very last token
    const fdl::BusPicture p = bus.table.Picture(200);
    EXPECT_EQ(p.ring, (std::vector<int>{2, 5, 9}));
    EXPECT_EQ(bus.Station(p, 66), nullptr);
    EXPECT_EQ(bus.Station(p, 13), nullptr);
}
