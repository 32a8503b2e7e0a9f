// k4pgpc listen and detect as a user runs them, against a simulated bus behind a pseudo-terminal:
// the live table as lines and as JSON, Ctrl+C ending cleanly, the exit codes of a quiet and a
// noisy line, and detect --apply writing through the store's checks or nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "tests/panel/k4epmpix/ModuleFixture.h"
#include "tests/platform/k4onlinx/bussim/BusSimProcess.h"

namespace {

// Each test starts a simulated bus and lets k4pgpc listen on it, either by the port's path or
// through an access point whose driver name leads there. The simulator has to run for as long as
// the program listens.
class K4pgpcListenTest : public ModuleFixture {
protected:
    // The base fixture is set up first. The two listening times are put into this process's
    // environment, from which every k4pgpc started later inherits them.
    void SetUp() override {
        ModuleFixture::SetUp();
        ::setenv("K4_LISTEN_DWELL_MS", "300", 1);
        ::setenv("K4_LISTEN_MS", "1500", 1);
    }
    // The variables are removed again so that a later test in the same process does not run with
    // these times.
    void TearDown() override {
        ::unsetenv("K4_LISTEN_DWELL_MS");
        ::unsetenv("K4_LISTEN_MS");
        ModuleFixture::TearDown();
    }
    // With `errors` false, standard error is thrown away. The JSON test needs this, because a
    // progress or error line mixed into the output would make it unparsable.
    static RunResult Pgpc(const std::vector<std::string>& args, bool errors = true) {
        std::string command = ShellCommand(K4PGPC_PATH, args);
        return RunCommand(command + (errors ? " 2>&1" : " 2>/dev/null"));
    }
    // The template supplies the network type and its parameters; ComDriverName then ties the
    // access point to the simulated port. Only the name is taken from `bus`, so the device does
    // not keep the simulator running.
    void Device(const std::string& name, const char* templ, const BusSimProcess& bus) {
        AddDevice(name, templ);
        ASSERT_EQ(LogDeviceSetValue(name.c_str(), "ComDriverName", bus.DriverName().c_str()), 0);
    }
    // All simulators of a test get this same path, which is why a test with two of them ends the
    // first one's block before starting the second.
    std::string Report() const { return (m_dir / "bus.json").string(); }
    // A failed read gives an empty string, which differs from every value expected here and so
    // shows up as a failure.
    static std::string Value(const std::string& device, const char* name) {
        char data[260] = {};
        // The length goes in as the size of the buffer; passing it by address lets the call change
        // it.
        unsigned long length = sizeof data;
        return LogDeviceGetValue(device.c_str(), name, data, &length) == 0 ? std::string(data)
                                                                           : std::string();
    }
};

} // namespace

TEST_F(K4pgpcListenTest, ThePortsTableAsLinesAndTheDevicesAsJson) {
    BusSimProcess bus({"--rate", "187500", "--masters", "2,5", "--slaves", "20", "--hsa", "40", "--dp"},
                      Report());
    // No --rate is given, so the program has to find the rate itself before the table can appear.
    // The second run below names 187.5 and skips that question.
    const RunResult lines = Pgpc({"listen", bus.Path(), "--seconds", "2"});
    EXPECT_EQ(lines.exitCode, 0) << lines.Text();
    EXPECT_TRUE(lines.HasPrefix("k4pgpc: rate found: 187.5 kbit/s")) << lines.Text();
    EXPECT_TRUE(lines.HasPrefix("rate 187.5 kbit/s  frames ")) << lines.Text();
    EXPECT_TRUE(lines.HasPrefix("ring 2 -> 5 -> 2  highest address 40  DP ")) << lines.Text();
    EXPECT_TRUE(lines.HasPrefix("20       slave ")) << lines.Text();
    EXPECT_FALSE(lines.Text().find("\033[") != std::string::npos) << "no terminal, no cursor moves";

    Device("Bus(MPI)", "PC Adapter(MPI)", bus);
    const RunResult json = Pgpc({"listen", "Bus(MPI)", "--rate", "187.5", "--seconds", "1", "--json"}, false);
    ASSERT_EQ(json.exitCode, 0) << json.Text();
    const nlohmann::json j = nlohmann::json::parse(json.Text());
    EXPECT_EQ(j["rate"], "187.5 kbit/s");
    EXPECT_EQ(j["ring"], nlohmann::json::array({2, 5}));
    EXPECT_EQ(j["highestAddress"], 40);
    EXPECT_TRUE(j["dp"]["cyclic"].get<bool>());
    // Two masters, 2 and 5, and the slave 20 make three stations; only the masters are in the
    // ring.
    EXPECT_EQ(j["stations"].size(), 3u);
    // The listener must stay passive on the bus: after both runs the simulator's result has to be
    // 0.
    EXPECT_EQ(bus.Stop(), 0) << "bytes the listener sent";
}

TEST_F(K4pgpcListenTest, CtrlCEndsCleanlyWithTheLastTable) {
    BusSimProcess bus({"--rate", "19200", "--masters", "1,3"}, Report());
    // The program is started with fork and exec here because the test needs its process id to send
    // the signal while it is still running.
    int out[2];
    ASSERT_EQ(::pipe(out), 0);
    // The parent closes its own copy of the write end after the fork. If it stayed open, read
    // would never report the end of the output and the loops below would wait for ever.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::execl(K4PGPC_PATH, K4PGPC_PATH, "listen", bus.Path().c_str(), "--rate", "19.2", nullptr);
        ::_exit(127);
    }
    ::close(out[1]);
    // Interrupted once a table shows the ring, however long the listener took to get there
    // (the table only comes after its signal handler is in place).
    constexpr const char* kRing = "ring 1 -> 3 -> 1";
    std::string text;
    char buffer[4096];
    ssize_t n = 0;
    // The search covers all text collected so far, because one read may end in the middle of the
    // ring's line. The loop also stops when the program ends early, which the assertion after it
    // reports.
    while (text.find(kRing) == std::string::npos && (n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ASSERT_NE(text.find(kRing), std::string::npos)
        << "the listener ended before it showed the ring: " << text;
    // Marks where the output read before the interruption ends, so the last search cannot be
    // satisfied by the table that triggered the signal.
    const std::size_t beforeSignal = text.size();
    ::kill(pid, SIGINT);
    // The output is read to its end before waitpid; a program blocked on a full pipe could not
    // exit.
    while ((n = ::read(out[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "ended by the signal instead of cleanly";
    EXPECT_EQ(WEXITSTATUS(status), 0);
    // The last table, written after the interruption, still shows the ring.
    EXPECT_NE(text.find(kRing, beforeSignal), std::string::npos) << text;
}

TEST_F(K4pgpcListenTest, AQuietLineAndOneAtNoRateOfTheNetworkHaveTheirExitCodes) {
    {
        // The inner block ends this simulator before the next one starts with the same report
        // path.
        BusSimProcess quiet({"--rate", "187500", "--silent"}, Report());
        const RunResult r = Pgpc({"listen", quiet.Path(), "--seconds", "1"});
        EXPECT_EQ(r.exitCode, 3) << r.Text();
        EXPECT_TRUE(r.Has("k4pgpc: no traffic")) << r.Text();
    }
    // There is traffic here, but 93.75 kbit/s is none of the network's rates. That has to give 4,
    // apart from the 3 of a silent line.
    BusSimProcess odd({"--rate", "93750", "--masters", "1"}, Report());
    Device("Odd(MPI)", "PC Adapter(MPI)", odd);
    const RunResult r = Pgpc({"detect", "Odd(MPI)"});
    EXPECT_EQ(r.exitCode, 4) << r.Text();
    EXPECT_TRUE(r.Has("k4pgpc: traffic at no rate")) << r.Text();
    EXPECT_EQ(Pgpc({"listen", "/dev/k4-no-such-port"}).exitCode, 1);
    EXPECT_EQ(Pgpc({"listen", "No such device"}).exitCode, 1);
    // A rate the program does not know is a usage error, 2, whereas a port or device that cannot
    // be used gives 1.
    EXPECT_EQ(Pgpc({"listen", odd.Path(), "--rate", "100"}).exitCode, 2);
}

TEST_F(K4pgpcListenTest, DetectApplyWritesTheRateAndTheHighestAddressOrNothing) {
    {
        BusSimProcess bus({"--rate", "19200", "--masters", "2,6", "--hsa", "63"}, Report());
        Device("Found(MPI)", "PC Adapter(MPI)", bus);
        const RunResult look = Pgpc({"detect", "Found(MPI)"});
        ASSERT_EQ(look.exitCode, 0) << look.Text();
        EXPECT_TRUE(look.Has("rate 19.2 kbit/s (baudrate 1)")) << look.Text();
        EXPECT_TRUE(look.Has("highest address 63")) << look.Text();
        EXPECT_TRUE(look.Has("DP traffic no")) << look.Text();
        // 3 is the template's value. It has to survive the first run, so that the 1 read after
        // --apply can only come from that second run.
        EXPECT_EQ(Value("Found(MPI)", "baudrate"), "3") << "a look writes nothing";

        const RunResult apply = Pgpc({"detect", "Found(MPI)", "--apply"});
        ASSERT_EQ(apply.exitCode, 0) << apply.Text();
        EXPECT_TRUE(apply.Has("written baudrate 1")) << apply.Text();
        EXPECT_TRUE(apply.Has("written highest_adr 63")) << apply.Text();
        EXPECT_EQ(Value("Found(MPI)", "baudrate"), "1");
        EXPECT_EQ(Value("Found(MPI)", "highest_adr"), "63");
        EXPECT_EQ(bus.Stop(), 0);
    }
    // An MPI network keeps its highest address at 15, 31, 63 or 126: a bus polling up to 25 is
    // refused by the store's check, and the rate found with it is not written either.
    BusSimProcess odd({"--rate", "19200", "--masters", "2,6", "--hsa", "25"}, Report());
    Device("Odd(MPI)", "PC Adapter(MPI)", odd);
    // The rate alone would be acceptable, as the first half shows. The reads below therefore
    // expect both template values, 3 and 31, to prove that no half of the pair was stored.
    const RunResult r = Pgpc({"detect", "Odd(MPI)", "--apply"});
    EXPECT_EQ(r.exitCode, 1) << r.Text();
    EXPECT_TRUE(r.HasPrefix("refused highest_adr \"25\": ")) << r.Text();
    EXPECT_TRUE(r.HasPrefix("k4pgpc: nothing written")) << r.Text();
    EXPECT_EQ(Value("Odd(MPI)", "baudrate"), "3");
    EXPECT_EQ(Value("Odd(MPI)", "highest_adr"), "31");
}

TEST_F(K4pgpcListenTest, DetectApplyGivesAProfibusAccessPointItsProfilesTimesForTheNewRate) {
    // The PROFIBUS template holds the DP set of 187.5 kbit/s (tslot 100); the bus runs at 1.5 Mbit/s.
    BusSimProcess bus({"--rate", "1500000", "--masters", "1", "--slaves", "8,9", "--hsa", "63", "--dp"},
                      Report());
    Device("Dp(PROFIBUS)", "PC Adapter(PROFIBUS)", bus);
    // The new rate also changes the times that fit it, so here --apply has more to write than the
    // rate and the address it heard.
    const RunResult r = Pgpc({"detect", "Dp(PROFIBUS)", "--apply"});
    ASSERT_EQ(r.exitCode, 0) << r.Text();
    EXPECT_TRUE(r.Has("DP traffic yes")) << r.Text();
    EXPECT_TRUE(r.Has("written baudrate 7")) << r.Text();
    EXPECT_TRUE(r.Has("written highest_adr 63")) << r.Text();
    EXPECT_TRUE(r.Has("written the bus parameters of profile 0 for the new rate")) << r.Text();
    EXPECT_EQ(Value("Dp(PROFIBUS)", "baudrate"), "7");
    // The slot time goes from 100 to 300 and MaxTsdr from 60 to 150. Writing the rate alone would
    // leave the old pair in place, which is what these two reads detect.
    EXPECT_EQ(Value("Dp(PROFIBUS)", "tslot"), "300");
    EXPECT_EQ(Value("Dp(PROFIBUS)", "MaxTsdr"), "150");
    EXPECT_EQ(bus.Stop(), 0);
}
