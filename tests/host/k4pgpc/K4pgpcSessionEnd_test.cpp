// k4pgpc ended from outside while a sheet is open: SIGTERM, SIGHUP and SIGINT close the sheet as
// the end of the session does (result 3, exit status 0), a running search or its results dialog
// put back what they set; a closed output ends the run the same way; after SIGKILL the mark that
// stays behind is known as stale and cleared by the next run. The program says when its sheet
// stands (the script's `hold` line), so nothing here waits by the clock.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "platform/k4epaapi/K4ConnectionMark.h"
#include "tests/host/k4pgpc/K4pgpcProcess.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace {

constexpr const char* kAuto = "PC Adapter(Auto)";
// The driver hears nothing for ten minutes: the search is still running when the signal comes.
constexpr const char* kSlowScenario =
    R"({"network": "PROFIBUS", "baudrate": 7, "phase1": "all", "delays": {"report1": 600000}})";

class K4pgpcSessionEndTest : public ModuleFixture {
protected:
    std::vector<std::string> Env(const std::string& scenario) const {
        std::vector<std::string> env{"K4_REGISTRY=" + m_env.registryFile(),
                                     "K4_DEBUG_OUTPUT=" + m_env.debugFile(), "QT_QPA_PLATFORM=offscreen"};
        if (!scenario.empty())
            env.push_back("K4_DRIVER_SCENARIO=" + scenario);
        return env;
    }
    std::string SlowScenario() const {
        const std::string file = (m_dir / "slow.json").string();
        std::ofstream(file) << kSlowScenario;
        return file;
    }
    // What the store holds now (the runs were other processes).
    static std::string Stored(const char* device, const char* name, bool entry = false) {
        K4StoreShutdown();
        K4RegistryReset();
        std::string v;
        const K4STATUS st =
            entry ? KVCF_LogDeviceGetNdi(device, name, v) : LogDeviceGetValue(device, name, v);
        return st == 0 ? v : "(none)";
    }
    // The search left nothing behind: the station value it set is back, no mark, no found value.
    static void ExpectNothingLeft() {
        EXPECT_EQ(Stored(kAuto, "soft_entry"), "0");
        EXPECT_EQ(Stored(kAuto, K4_NDI_OPEN_CONNECTION, true), "(none)");
        EXPECT_EQ(Stored(kAuto, K4_NDI_OPEN_CONNECTION_HOLDER, true), "(none)");
        for (const char* found : {"tslot", "busparam", "ttr"})
            EXPECT_EQ(Stored(kAuto, found), "(none)") << found;
    }
};

TEST_F(K4pgpcSessionEndTest, ASignalEndsTheSheetAsTheSessionEndsAndPutsBackWhatTheSearchSet) {
    struct Case {
        const char* label;
        int sig;
        bool resultsOpen; // the search found the network and shows it, else it is still running
    };
    const Case cases[] = {
        {"SIGTERM during the search", SIGTERM, false},
        {"SIGHUP during the search", SIGHUP, false},
        {"SIGINT during the search", SIGINT, false},
        {"SIGTERM with the results shown", SIGTERM, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Program run({"run", kAuto, "--script", "-"}, Env(c.resultsOpen ? "profibus-found" : SlowScenario()),
                    "click 1094\nwait 50\nhold\n");
        ASSERT_TRUE(run.WaitFor("hold")) << run.Text();
        EXPECT_EQ(Stored(kAuto, "soft_entry"), "4");
        EXPECT_EQ(Stored(kAuto, K4_NDI_OPEN_CONNECTION, true), c.resultsOpen ? "true" : "(none)");
        run.Signal(c.sig);
        const int status = run.Finish();
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << run.Text();
        EXPECT_EQ(WEXITSTATUS(status), 0) << run.Text();
        EXPECT_EQ(run.Lines().back(), "result 3") << run.Text();
        EXPECT_EQ(run.Has("dialog 148 close"), c.resultsOpen) << run.Text();
        ExpectNothingLeft();
    }
}

TEST_F(K4pgpcSessionEndTest, TheWindowsSheetEndsOnSIGTERMToo) {
    Program open({"open", "PC Adapter(PROFIBUS)", "--script", "-"}, Env(""), "hold\n");
    if (!open.WaitFor("hold"))
        GTEST_SKIP() << "k4pgpc has no window here:\n" << open.Text();
    open.Signal(SIGTERM);
    const int status = open.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << open.Text();
    EXPECT_EQ(WEXITSTATUS(status), 0) << open.Text();
    EXPECT_EQ(open.Lines().back(), "result 3") << open.Text();
}

TEST_F(K4pgpcSessionEndTest, AClosedOutputEndsTheRunAfterPuttingBackWhatItBegan) {
    Program run({"run", kAuto, "--script", "-"}, Env("profibus-found"), "click 1094\nwait 50\nhold\n");
    ASSERT_TRUE(run.WaitFor("hold")) << run.Text();
    EXPECT_EQ(Stored(kAuto, K4_NDI_OPEN_CONNECTION, true), "true");
    run.CloseOutput(); // as `| head` does when it has read enough
    const int status = run.Finish();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1); // its output was not all written
    ExpectNothingLeft();
}

TEST_F(K4pgpcSessionEndTest, AfterSIGKILLTheMarkLeftBehindIsStaleAndTheNextRunClearsIt) {
    {
        Program run({"run", kAuto, "--script", "-"}, Env("profibus-found"), "click 1094\nwait 50\nhold\n");
        ASSERT_TRUE(run.WaitFor("hold")) << run.Text();
        run.Signal(SIGKILL);
        const int status = run.Finish();
        ASSERT_TRUE(WIFSIGNALED(status));
    }
    ASSERT_EQ(Stored(kAuto, K4_NDI_OPEN_CONNECTION, true), "true");
    EXPECT_EQ(K4StoreReadOnlyState(kAuto).mark, K4ConnectionMark::Stale);

    Program next({"run", kAuto, "--script", "-"}, Env("profibus-found"), "dump 1094\n");
    const int status = next.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << next.Text();
    EXPECT_TRUE(next.Has("deletendi PC Adapter(Auto) OpenConnection")) << next.Text();
    // Find Network can be pressed again: the access point is not held by anyone.
    EXPECT_NE(next.Text().find("ctl 1094 Button text=\"&Find Network\" enabled=1"), std::string::npos)
        << next.Text();
    EXPECT_EQ(Stored(kAuto, K4_NDI_OPEN_CONNECTION, true), "(none)");
}

} // namespace
