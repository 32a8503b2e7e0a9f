// The detection page on the bus listener: k4pgpc runs the sheet of an automatic access point
// headless, its search answered from a simulated bus behind a pseudo-terminal in real time. A DP
// network gives the results dialog with what listening knows, any other the page's only-the-rate
// path, a port that cannot be opened the page's communication error. Nothing is ever sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/panel/k4epmpix/ModuleFixture.h"
#include "tests/platform/k4onlinx/bussim/BusSimProcess.h"

namespace fs = std::filesystem;

namespace {

constexpr char kAdapter[] = "PC Adapter(Auto)";
// The reports of the two phases, each awaited (a start result comes while the request is sent).
constexpr char kSearch[] = "click 1094\nawait 20000\nawait 20000\n";

class PgeAutoListenerTest : public ModuleFixture {
protected:
    RunResult Run(const std::string& port, const std::string& script) {
        ASSERT_RESULT(LogDeviceSetValue(kAdapter, "ComDriverName", port.c_str()));
        const fs::path file = m_dir / "script.k4s";
        std::ofstream(file) << script;
        return RunCommand("env K4_DRIVER_BACKEND=listen K4_LISTEN_DWELL_MS=300 K4_LISTEN_MS=1500 '" +
                          std::string(K4PGPC_PATH) + "' run '" + kAdapter + "' --script '" + file.string() +
                          "' 2>&1");
    }
    static void ASSERT_RESULT(int status) { ASSERT_EQ(status, 0); }
    std::string Report() const { return (m_dir / "bus.json").string(); }
};

std::string Ctl(const RunResult& run, int id) {
    return run.Find("ctl " + std::to_string(id) + " ");
}

} // namespace

TEST_F(PgeAutoListenerTest, ADpNetworkGivesTheResultsWithTheRateTheHighestAddressAndTheDpProfile) {
    BusSimProcess bus({"--rate", "1500000", "--masters", "2", "--slaves", "7,9", "--hsa", "30", "--dp"},
                      Report());
    const RunResult run = Run(bus.DriverName(), std::string(kSearch) + "dump\nclick 2\n");
    ASSERT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_TRUE(run.Has("dialog 148 open")) << run.Text();
    EXPECT_NE(Ctl(run, 1100).find("text=\"PROFIBUS\""), std::string::npos) << run.Text();
    EXPECT_NE(Ctl(run, 1102).find("text=\"1.5 Mbit/s\""), std::string::npos) << run.Text();
    EXPECT_NE(Ctl(run, 1095).find("text=\"30\""), std::string::npos) << run.Text();
    EXPECT_NE(Ctl(run, 1101).find("text=\"DP\""), std::string::npos) << run.Text();
    EXPECT_EQ(bus.Stop(), 0) << "bytes the listener sent";
}

TEST_F(PgeAutoListenerTest, ANetworkWithoutDpTakesTheOnlyTheRatePath) {
    BusSimProcess bus({"--rate", "187500", "--masters", "2,5", "--hsa", "31"}, Report());
    const RunResult run = Run(bus.DriverName(), kSearch);
    ASSERT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_TRUE(run.HasPrefix("msgbox caption=")) << run.Text();
    EXPECT_NE(run.Text().find("A transmission rate of  (187.5 kbit/s) was found."), std::string::npos)
        << run.Text();
    EXPECT_FALSE(run.Has("dialog 148 open"));
    EXPECT_EQ(bus.Stop(), 0);
}

TEST_F(PgeAutoListenerTest, APortThatCannotBeOpenedIsTheCommunicationError) {
    const RunResult run = Run("\\Device\\k4-no-such-port", "click 1094\n");
    EXPECT_NE(run.Text().find("text=\"The bus parameters could not be found because a communication error"),
              std::string::npos)
        << run.Text();
}
