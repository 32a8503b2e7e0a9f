// The PPI sheets run by k4pgpc, one module load per run: the warning that the serial connection is
// unclear comes once per loaded module and the cable page follows 100 ms later on the virtual
// clock; the remote adapter's and the PPI cable's sheets end to end.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace fs = std::filesystem;

namespace {

const std::string kUnclear =
    "msgbox caption=\"Warning\" text=\"Die serielle Schnittstelle zwischen PG/PC und Gerät "
    "ist unklar. Stellen sie zuerst den lokalen Anschluß ein.\" style=0x4030 help=104";

class PpiRunTest : public SerialPortsFixture {
protected:
    RunResult Run(const std::string& device, const std::string& script) {
        const fs::path file = m_dir / "script.k4s";
        std::ofstream(file) << script;
        return RunCommand(std::string("'") + K4PGPC_PATH + "' run '" + device + "' --script '" +
                          file.string() + "' 2>&1");
    }
    static int Count(const RunResult& run, const std::string& prefix) {
        int n = 0;
        for (const std::string& l : run.lines)
            n += l.compare(0, prefix.size(), prefix) == 0 ? 1 : 0;
        return n;
    }
};

TEST_F(PpiRunTest, UnclearSerialConnectionWarnsOnceAndOpensTheCablePage) {
    // No serial port on the computer; the PC adapter is set to a serial port.
    const RunResult run =
        Run("PC Adapter(PPI)", "wait 99\ndump 1090\nwait 1\ndump 1089\ntab 0\ntab 1\ntab 0\n");
    ASSERT_EQ(run.exitCode, 0) << run.Text();
    // Once, although the PPI page became active three times.
    EXPECT_EQ(Count(run, kUnclear), 1) << run.Text();
    std::vector<std::string> events;
    for (const std::string& l : run.lines)
        if (l.rfind("page ", 0) == 0 || l.rfind("ctl ", 0) == 0)
            events.push_back(
                l.substr(0, l.find(" Button") != std::string::npos ? l.find(" Button") : l.find(" Combo")));
    // At 99 ms the PPI page is still active; at 100 ms the cable page.
    EXPECT_EQ(events, (std::vector<std::string>{"page 0 \"PPI\" active", "ctl 1090",
                                                "page 1 \"Local Connection\" active", "ctl 1089",
                                                "page 0 \"PPI\" active", "page 1 \"Local Connection\" active",
                                                "page 0 \"PPI\" active"}))
        << run.Text();
}

TEST_F(PpiRunTest, TheWarningsSwitchToTheCablePageStoresNoPort) {
    // No serial port: the warning opens the cable page, which shows USB alone. That choice stands
    // in for the configured COM1; leaving the page and OK keep it.
    std::string before;
    ASSERT_EQ(LogDeviceGetValue("PC Adapter(PPI)", "ComPort", before), 0);
    const RunResult run = Run("PC Adapter(PPI)", "wait 100\ndump 1089\ntab 0\nok\n");
    ASSERT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_EQ(Count(run, kUnclear), 1) << run.Text();
    EXPECT_NE(run.Find("ctl 1089 ").find("text=\"USB\""), std::string::npos) << run.Text();
    EXPECT_EQ(Count(run, "write PC Adapter(PPI) ComPort "), 0) << run.Text();
    K4StoreShutdown();
    K4RegistryReset();
    ASSERT_EQ(K4StoreStart(), 0);
    std::string after;
    ASSERT_EQ(LogDeviceGetValue("PC Adapter(PPI)", "ComPort", after), 0);
    EXPECT_EQ(after, before);
}

TEST_F(PpiRunTest, UnclearSerialConnectionDependsOnTheLocalPort) {
    struct Case {
        const char* device;
        const char* name;
        const char* value;
        bool port; // the computer has a serial port
        bool warned;
    };
    const Case cases[] = {
        {"PC Adapter(PPI)", "ComPort", "255", false, false}, // USB needs no serial port
        {"PC Adapter(PPI)", "ComPort", "1", true, false},
        {"PPI multi-master cable(PPI)", "Device", "1", false, true},
        {"PPI multi-master cable(PPI)", "Device", "255", false, false},
        {"PPI card(PPI)", "Device", "1", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " " + c.value + (c.port ? " with port" : ""));
        fs::remove_all(m_dir / "sys/class/tty");
        fs::create_directories(m_dir / "sys/class/tty");
        if (c.port)
            AddTty("ttyS0");
        ASSERT_EQ(LogDeviceSetValue(c.device, c.name, c.value), 0);
        const RunResult run = Run(c.device, "wait 200\n");
        // A script that waits on a sheet whose page is gone would end in an error line.
        ASSERT_EQ(run.exitCode, 0) << run.Text();
        EXPECT_EQ(Count(run, kUnclear), c.warned ? 1 : 0) << run.Text();
    }
}

TEST_F(PpiRunTest, DefaultAccessPointsOpenAndCloseWithOk) {
    AddTty("ttyS0");
    for (const char* device : {"PC Adapter(PPI)", "PC/PPI cable(PPI)", "PC/PPI cable with modem(PPI)",
                               "PPI multi-master cable(PPI)", "PPI card(PPI)", "PC/QS adapter(MPI)"}) {
        SCOPED_TRACE(device);
        const RunResult run = Run(device, "dump\nok\n");
        EXPECT_EQ(run.exitCode, 0) << run.Text();
        EXPECT_EQ(run.lines.back(), "result 1") << run.Text();
        EXPECT_FALSE(run.HasPrefix("msgbox ")) << run.Text();
    }
}

} // namespace
