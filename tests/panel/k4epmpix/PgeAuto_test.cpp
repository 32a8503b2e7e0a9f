// The detection page and its results dialog as a user meets them: k4pgpc runs the sheet of an
// automatic access point headless from a script, the simulated driver answers from a scenario on
// the virtual clock, and the test reads the transcript, the driver's request log and the store.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace fs = std::filesystem;

namespace {

constexpr char kAdapter[] = "PC Adapter(Auto)"; // board without the address check
constexpr char kCard[] = "PROFIBUS card(Auto)"; // board with the address check
constexpr char kMsg100[] = "text=\"The bus parameters could not be found because a communication error";
constexpr char kMsg107[] = "text=\"Die eingestellte lokale Teilnehmeradresse ist bereits vergeben\"";

// One request block of the driver's log: "DEVICE LENGTH HEX".
struct Request {
    std::size_t length = 0;
    std::vector<unsigned> bytes;
    unsigned Byte(std::size_t off) const { return off < bytes.size() ? bytes[off] : 0x100; }
    unsigned Word(std::size_t off) const { return Byte(off) | (Byte(off + 1) << 8); }
};

class PgeAutoTest : public ModuleFixture {
protected:
    // Runs the device's sheet with the script; scenario: a shipped name or a file path.
    RunResult Run(const std::string& device, const std::string& script, const std::string& scenario,
                  const std::string& env = "") {
        const fs::path file = m_dir / "script.k4s";
        std::ofstream(file) << script;
        fs::remove(Log());
        const std::string command = "env K4_DRIVER_SCENARIO='" + scenario + "' K4ONLINX_LOG='" +
                                    Log().string() + "' " + env + " '" + K4PGPC_PATH + "' run '" + device +
                                    "' --script '" + file.string() + "' 2>&1";
        return RunCommand(command);
    }
    fs::path Log() const { return m_dir / "requests.log"; }
    std::vector<Request> Requests() const {
        std::vector<Request> out;
        std::ifstream in(Log());
        for (std::string line; std::getline(in, line);) {
            // The device name has blanks: the length and the bytes are the last two fields.
            const auto hexAt = line.rfind(' ');
            const auto lenAt = line.rfind(' ', hexAt - 1);
            Request r;
            r.length = std::stoul(line.substr(lenAt + 1, hexAt - lenAt - 1));
            const std::string hex = line.substr(hexAt + 1);
            for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
                r.bytes.push_back(std::stoul(hex.substr(i, 2), nullptr, 16));
            out.push_back(r);
        }
        return out;
    }
    // A scenario written for this test.
    std::string Scenario(const std::string& json) {
        const fs::path file = m_dir / ("scenario" + std::to_string(++m_scenarios) + ".json");
        std::ofstream(file) << json;
        return file.string();
    }
    // What the store holds now, read afresh (the run was another process).
    std::string Stored(const std::string& device, const char* name) {
        K4StoreShutdown();
        K4RegistryReset();
        EXPECT_EQ(K4StoreStart(), 0);
        std::string value;
        return LogDeviceGetValue(device.c_str(), name, value) == 0 ? value : std::string("(none)");
    }
    int m_scenarios = 0;
};

std::string Ctl(const RunResult& run, int id) {
    return run.Find("ctl " + std::to_string(id) + " ");
}
bool Has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}
int CountPrefix(const RunResult& run, const std::string& prefix) {
    int n = 0;
    for (const std::string& l : run.lines)
        n += l.compare(0, prefix.size(), prefix) == 0;
    return n;
}

TEST_F(PgeAutoTest, ProfibusFoundShowsTheResultsAndDeletesTheFoundValuesAfterwards) {
    const RunResult run = Run(
        kAdapter,
        "click 1094\nwait 50\ndump\nclick 1001\ndump 1013\ndump 1\nclick 2\nclick 9\nclick 2\ndump 1094\n",
        "profibus-found");
    ASSERT_EQ(run.exitCode, 0) << run.Text();
    const std::string text = run.Text();
    // While the dialog is open the device holds the found values and is marked as connected.
    for (const char* line :
         {"writendi PC Adapter(Auto) OpenConnection \"true\"", "write PC Adapter(Auto) baudrate \"7\"",
          "write PC Adapter(Auto) busparam \"1\"", "dialog 148 open", "write PC Adapter(Auto) tslot \"300\"",
          "write PC Adapter(Auto) MaxTsdr \"150\"", "write PC Adapter(Auto) MinTsdr \"11\"",
          "write PC Adapter(Auto) tset \"1\"", "write PC Adapter(Auto) tqui \"0\"",
          "write PC Adapter(Auto) tgap \"10\"", "write PC Adapter(Auto) retries \"1\"",
          "write PC Adapter(Auto) ttr \"26\"", "help \"K4EPATDB.CHM::/HIDD_DIALOG_AUTO_RESULTS.htm\"",
          "dialog 148 close", "deletendi PC Adapter(Auto) OpenConnection"})
        EXPECT_TRUE(run.Has(line)) << line << "\n" << text;
    EXPECT_TRUE(Has(Ctl(run, 1100), "text=\"PROFIBUS\"")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1102), "text=\"1.5 Mbit/s\"")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1095), "text=\"126\"")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1101), "text=\"Standard\" enabled=1 visible=1")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1001), "visible=1")) << text;
    // The bus parameter sheet shows the found values and cannot change them.
    EXPECT_TRUE(run.Has("sheet \"Bus Profile Standard\" pages=[\"Bus Parameters\"]")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1013), "text=\"300\" enabled=1 visible=1")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1013), "readonly=1")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1), "visible=0")) << text;
    const auto sheetAt = text.find("sheet \"Bus Profile Standard\"");
    const auto closeAt = text.find("dialog 148 close");
    ASSERT_LT(sheetAt, closeAt);
    EXPECT_EQ(text.substr(sheetAt, closeAt - sheetAt).find("\nwrite"), std::string::npos) << text;
    // After the dialog the search is over: the button is back and the device is as before.
    EXPECT_TRUE(Has(Ctl(run, 1094), "enabled=1 visible=1")) << text;
    EXPECT_EQ(text.find("msgbox"), std::string::npos) << text;
    for (const char* name : {"busparam", "baudrate", "tslot", "MaxTsdr", "MinTsdr", "tset", "tqui", "tgap",
                             "retries", "trdy", "ttr"})
        EXPECT_EQ(Stored(kAdapter, name), "(none)") << name;
    EXPECT_EQ(Stored(kAdapter, "soft_entry"), "0");
    std::string entry;
    EXPECT_NE(KVCF_LogDeviceGetNdi(kAdapter, "OpenConnection", entry), 0);
}

TEST_F(PgeAutoTest, ResultsDialogShowsTheNetworkItWasGiven) {
    struct Case {
        const char* scenario;
        const char* netType;
        bool profileRow;
        std::vector<std::string> written;
        std::vector<std::string> notWritten;
    };
    const std::string odd =
        Scenario(R"({"network": "PROFIBUS", "baudrate": 4, "profile": 7, "highestAddress": 63,
        "busParameters": {"tslot": 0, "ttr": 4000000000}, "phase1": "all", "delays": {"report1": 0}})");
    const Case cases[] = {
        {"mpi-found", "MPI", false, {"baudrate \"3\""}, {"busparam", "tslot", "ttr"}},
        // A profile byte the module does not know is user-defined; the fields are unsigned, in full.
        {odd.c_str(), "PROFIBUS", true, {"busparam \"3\"", "tslot \"0\"", "ttr \"4000000000\""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        const RunResult run = Run(kAdapter, "click 1094\nwait 500\ndump\n", c.scenario);
        const std::string text = run.Text();
        EXPECT_TRUE(Has(Ctl(run, 1100), std::string("text=\"") + c.netType + "\"")) << text;
        for (int id : {1005, 1101, 1001})
            EXPECT_TRUE(Has(Ctl(run, id), c.profileRow ? "visible=1" : "visible=0")) << id << "\n" << text;
        for (const std::string& w : c.written)
            EXPECT_TRUE(run.Has("write PC Adapter(Auto) " + w)) << w << "\n" << text;
        for (const std::string& n : c.notWritten)
            EXPECT_FALSE(run.HasPrefix("write PC Adapter(Auto) " + n + " ")) << n << "\n" << text;
        // Deleted on close whatever was written.
        for (const std::string& w : c.written) {
            const std::string name = w.substr(0, w.find(' '));
            EXPECT_TRUE(run.Has("delete PC Adapter(Auto) " + name)) << name << "\n" << text;
        }
        EXPECT_TRUE(run.Has("deletendi PC Adapter(Auto) OpenConnection")) << text;
    }
}

TEST_F(PgeAutoTest, PhaseTwoEstimatesAndCountsTheTimeGoneBeyondTheEstimate) {
    struct Case {
        int rateKey;
        bool addressCheck;
        const char* estimate;
    };
    const Case cases[] = {{7, false, "12,20 sec"}, {0, true, "8 min 8 sec"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.estimate);
        const std::string scenario =
            Scenario(R"({"network": "PROFIBUS", "baudrate": )" + std::to_string(c.rateKey) +
                     R"(, "phase1": "rate", "phase2": "all",
            "delays": {"startResult": 10, "report1": 100, "report2": 600000}})");
        // The board with the address check, so that the box can be ticked.
        const std::string tick = c.addressCheck ? "click 1106\n" : "";
        const RunResult run = Run(
            kCard, tick + "click 1094\nwait 500\ndump 1115\nwait 65000\ndump 1117\ndump 1112\n", scenario);
        const std::string text = run.Text();
        EXPECT_TRUE(run.Has("write PROFIBUS card(Auto) soft_entry \"2\"")) << text;
        EXPECT_TRUE(Has(Ctl(run, 1115), std::string("text=\"") + c.estimate + "\" enabled=1 visible=1"))
            << text;
        EXPECT_TRUE(Has(Ctl(run, 1117), "text=\"1 min 5 sec\" enabled=1 visible=1")) << text;
        // 12 s estimated, 65 s gone: the position passed 100 and the bar stays full; 488 s: 13 %.
        EXPECT_TRUE(Has(Ctl(run, 1112), c.addressCheck ? "sel=13 " : "sel=100 ")) << text;
    }
}

TEST_F(PgeAutoTest, SoftEntryIsPutBackWhenItCouldBeReadAndKeptOtherwise) {
    struct Case {
        const char* scenario;
        const char* script;
        const char* failRead; // K4_STORE_FAIL, or empty
        const char* after;
    };
    const Case cases[] = {
        {"profibus-found", "click 1094\nwait 100\nclick 2\n", "", "0"},
        {"no-config-data", "click 1094\nwait 2000\n", "", "0"},
        {"rate-only", "click 1094\nwait 1000\nclick 1103\n", "", "0"},
        {"profibus-found", "click 1094\nwait 100\nclick 2\n", "LogDeviceGetValue:soft_entry=2", "4"},
        {"rate-only", "click 1094\nwait 1000\nclick 1103\n", "LogDeviceGetValue:soft_entry=2", "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + " " + c.failRead);
        AddDevice("T", kAdapter);
        ASSERT_EQ(LogDeviceSetValue("T", "soft_entry", "0"), 0);
        const std::string env =
            *c.failRead ? std::string("K4_STORE_FAIL='") + c.failRead + "'" : std::string();
        const RunResult run = Run("T", c.script, c.scenario, env);
        EXPECT_EQ(run.exitCode, 0) << run.Text();
        EXPECT_EQ(Stored("T", "soft_entry"), c.after) << run.Text();
    }
}

TEST_F(PgeAutoTest, AnEarlyEndPutsBackSoftEntryAndTheRatePhaseOneHeard) {
    // Phase 1 hears only 1.5 Mbit/s and stores it; whatever ends phase 2 early gives the device its
    // own rate and soft_entry back.
    const std::string failing = Scenario(R"({"network": "PROFIBUS", "baudrate": 7, "phase1": "rate",
        "phase2": "fail", "delays": {"startResult": 20, "report1": 500, "report2": 2000}})");
    struct Case {
        const char* name;
        std::string scenario;
        const char* script;
        const char* result;
    } const cases[] = {
        {"Cancel Search", "rate-only", "click 1094\nwait 1000\nclick 1103\n", "result 2"},
        {"the end of the session", "rate-only", "click 1094\nwait 1000\nendsession\n", "result 3"},
        {"the sheet's Cancel", "rate-only", "click 1094\nwait 1000\ncancel\n", "result 2"},
        {"leaving with No", "rate-only", "click 1094\nwait 1000\nanswer no\ntab 1\n", "result 2"},
        {"nothing found", "rate-only", "click 1094\nwait 15000\n", "result 2"},
        {"a driver failure", failing, "click 1094\nwait 5000\n", "result 2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AddDevice("T", kAdapter);
        ASSERT_EQ(LogDeviceSetValue("T", "soft_entry", "0"), 0);
        ASSERT_EQ(LogDeviceSetValue("T", "baudrate", "3"), 0);
        ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "KVCF_Register#", "0"), 0);
        const RunResult run = Run("T", c.script, c.scenario);
        EXPECT_EQ(run.exitCode, 0) << run.Text();
        EXPECT_TRUE(run.Has("write T baudrate \"7\"")) << run.Text();
        EXPECT_EQ(run.lines.back(), c.result) << run.Text();
        EXPECT_EQ(Stored("T", "soft_entry"), "0") << run.Text();
        EXPECT_EQ(Stored("T", "baudrate"), "3") << run.Text();
    }
}

TEST_F(PgeAutoTest, ARefusedReportRequestEndsTheSearchWithMessage100) {
    // The driver starts the asynchronous open but refuses the report request that follows.
    const RunResult run = Run(kAdapter, "click 1094\nwait 500\ndump 1094\ndump 1103\n",
                              Scenario(R"({"refuseSend": "report"})"));
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_EQ(CountPrefix(run, "msgbox "), 1) << run.Text();
    EXPECT_TRUE(Has(run.Find("msgbox "), kMsg100)) << run.Text();
    EXPECT_TRUE(Has(Ctl(run, 1094), "enabled=1")) << run.Text();
    EXPECT_TRUE(Has(Ctl(run, 1103), "visible=0")) << run.Text();
}

TEST_F(PgeAutoTest, TheFallbackToTheSynchronousOpenLeaksNoHandle) {
    // The asynchronous open gets a handle but its first request is refused: the page opens
    // synchronously instead. Each search must close the first handle, or the driver runs out.
    const std::string scenario = Scenario(R"({"network": "PROFIBUS", "baudrate": 7, "phase1": "all",
        "refuseSend": "startResult", "delays": {"startResult": 1, "report1": 1}})");
    std::string script;
    constexpr int kSearches = 70;
    for (int i = 0; i < kSearches; ++i)
        script += "click 1094\nwait 20\nclick 2\n";
    const RunResult run = Run(kAdapter, script, scenario);
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_EQ(CountPrefix(run, "dialog 148 open"), kSearches) << run.Text();
    EXPECT_EQ(CountPrefix(run, "msgbox "), 0) << run.Text();
}

TEST_F(PgeAutoTest, LeavingDuringASearchAsksAndYesGoesOnWhileNoStops) {
    // Yes: the page stays and the results arrive later.
    RunResult run = Run(kAdapter, "click 1094\nanswer yes\ntab 1\ndump 1094\nwait 2000\n", "rate-then-all");
    std::string text = run.Text();
    EXPECT_TRUE(
        run.HasPrefix("msgbox caption=\"!!! Network Recognition\" text=\"Die Buserkennung ist noch nicht "
                      "abgeschlossen. Wollen sie forfahren ?\""))
        << text;
    EXPECT_FALSE(run.Has("page 1 \"Local Connection\" active")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1094), "enabled=0")) << text;
    // No: the search stops at once, the driver is closed and the next page opens.
    run = Run(kAdapter, "click 1094\nanswer no\ntab 1\nwait 8000\n", "rate-then-all");
    text = run.Text();
    EXPECT_TRUE(run.Has("page 1 \"Local Connection\" active")) << text;
    EXPECT_FALSE(run.Has("dialog 148 open")) << text;
    EXPECT_TRUE(run.Has("write PC Adapter(Auto) soft_entry \"0\"")) << text;
}

TEST_F(PgeAutoTest, AddressInUseIsNamedOnlyWithTheAddressCheck) {
    // The same stations, opened asynchronously (start result) and synchronously (the open itself).
    const std::string sync = Scenario(
        R"({"stations": [0, 1, 2], "asyncEntry": false, "phase1": "all", "delays": {"report1": 10}})");
    struct Case {
        const char* scenario;
        bool check;
        std::vector<const char*> boxes;
    };
    const Case cases[] = {
        {"address-in-use", true, {kMsg107}},
        {"address-in-use", false, {kMsg100}},
        {sync.c_str(), true, {kMsg107, kMsg100}},
        {sync.c_str(), false, {kMsg100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.scenario) + (c.check ? " checked" : " unchecked"));
        // A search keeps the station parameters it started with: each case starts unticked.
        ASSERT_EQ(LogDeviceSetValue(kCard, "check_own_addr", "false"), 0);
        const RunResult run =
            Run(kCard, std::string(c.check ? "click 1106\n" : "") + "click 1094\nwait 500\n", c.scenario);
        std::vector<std::string> boxes;
        for (const std::string& l : run.lines)
            if (l.rfind("msgbox ", 0) == 0)
                boxes.push_back(l);
        ASSERT_EQ(boxes.size(), c.boxes.size()) << run.Text();
        for (std::size_t i = 0; i < boxes.size(); ++i)
            EXPECT_TRUE(Has(boxes[i], c.boxes[i])) << boxes[i];
    }
}

TEST_F(PgeAutoTest, GarbledConfirmationsEndTheSearchWithoutMessageAndForeignBlocksAreIgnored) {
    struct Case {
        const char* scenario;
        bool results; // the search goes on to the results
    };
    const Case cases[] = {{"garbled-short", false},
                          {"garbled-opcode", false},
                          {"garbled-offset", false},
                          {"garbled-subsystem", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scenario);
        // The results dialog has no button 1094: the dump looks at the page only when it is on top.
        const RunResult run = Run(
            kAdapter, c.results ? "click 1094\nwait 500\n" : "click 1094\nwait 500\ndump 1094\n", c.scenario);
        const std::string text = run.Text();
        EXPECT_EQ(run.exitCode, 0) << text;
        EXPECT_EQ(run.Has("dialog 148 open"), c.results) << text;
        EXPECT_FALSE(run.HasPrefix("msgbox")) << text;
        if (!c.results) {
            EXPECT_TRUE(Has(Ctl(run, 1094), "enabled=1")) << text;
            EXPECT_TRUE(run.Has("write PC Adapter(Auto) soft_entry \"0\"")) << text;
        }
    }
}

TEST_F(PgeAutoTest, OpenConnectionDisablesFindNetwork) {
    AddDevice("T", kAdapter);
    ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "OpenConnection", "TRUE"), 0);
    const RunResult run = Run("T", "dump 1094\ndump 1103\n", "profibus-found");
    EXPECT_TRUE(Has(Ctl(run, 1094), "enabled=0")) << run.Text();
    EXPECT_TRUE(Has(Ctl(run, 1103), "visible=0")) << run.Text();
}

TEST_F(PgeAutoTest, RequestBlocksHaveTheirLayoutAndLength) {
    // Asynchronous: the start result (tag 2, 80 bytes), then the report (tag 4, 140 bytes).
    RunResult run = Run(kAdapter, "click 1094\nwait 100\n", "profibus-found");
    std::vector<Request> log = Requests();
    ASSERT_EQ(log.size(), 2u) << run.Text();
    EXPECT_EQ(log[0].length, 80u);
    EXPECT_EQ(log[0].Word(38), 0x2Bu);
    EXPECT_EQ(log[0].Word(5), 2u);
    EXPECT_EQ(log[1].length, 140u);
    EXPECT_EQ(log[1].Word(38), 0x28u);
    EXPECT_EQ(log[1].Word(5), 4u);
    EXPECT_EQ(log[1].Word(19), 60u);
    // The header byte for byte; everything else is zero.
    for (std::size_t off = 0; off < log[1].length; ++off) {
        unsigned want = 0;
        switch (off) {
        case 4:
            want = 80;
            break;
        case 5:
            want = 4;
            break;
        case 7:
            want = 2;
            break;
        case 8:
            want = 1;
            break;
        case 12:
            want = 0x22;
            break;
        case 14:
        case 15:
            want = 0xFF;
            break;
        case 19:
            want = 60;
            break;
        case 21:
            want = 80;
            break;
        case 38:
            want = 0x28;
            break;
        default:
            break;
        }
        EXPECT_EQ(log[1].Byte(off), want) << "offset " << off;
    }
    // Without the asynchronous entry the page opens synchronously: the report request comes alone.
    run = Run(kAdapter, "click 1094\nwait 500\n", "no-async-entry");
    log = Requests();
    ASSERT_EQ(log.size(), 1u) << run.Text();
    EXPECT_EQ(log[0].Word(38), 0x28u);
    EXPECT_TRUE(run.Has("dialog 148 open")) << run.Text();
    // Phase 2 reopens asynchronously with tag 3 and asks with tag 5.
    run = Run(kAdapter, "click 1094\nwait 7000\n", "rate-then-all");
    log = Requests();
    ASSERT_EQ(log.size(), 4u) << run.Text();
    EXPECT_EQ(log[2].Word(5), 3u);
    EXPECT_EQ(log[3].Word(5), 5u);
    EXPECT_TRUE(run.Has("dialog 148 open")) << run.Text();
}

TEST_F(PgeAutoTest, DriverFailuresSayWhatHappenedAndNeverLeaveThePageWaiting) {
    // "": no scenario configured at all, the driver hears nothing and says so after a short time.
    for (const char* scenario : {"driver-absent", "open-refused", "send-refused", "no-config-data", ""}) {
        SCOPED_TRACE(scenario);
        const RunResult run = Run(kAdapter, "click 1094\nwait 2000\ndump 1094\ndump 1103\n", scenario);
        const std::string text = run.Text();
        EXPECT_EQ(CountPrefix(run, "msgbox "), 1) << text;
        EXPECT_TRUE(Has(run.Find("msgbox "), kMsg100)) << text;
        EXPECT_TRUE(Has(Ctl(run, 1094), "enabled=1")) << text;
        EXPECT_TRUE(Has(Ctl(run, 1103), "visible=0")) << text;
    }
    // A refused start-result request is not taken for an open in progress: the synchronous open is
    // tried, and its refused report request ends the search.
    Run(kAdapter, "click 1094\nwait 100\n", "send-refused");
    const std::vector<Request> log = Requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].Word(38), 0x2Bu);
    EXPECT_EQ(log[1].Word(38), 0x28u);
}

TEST_F(PgeAutoTest, OnlyTheRateInBothPhasesNamesTheRateAndForgetsIt) {
    const RunResult run = Run(kAdapter, "click 1094\nwait 14000\n", "rate-only");
    const std::string text = run.Text();
    EXPECT_TRUE(run.HasPrefix(
        "msgbox caption=\"!!! Network Recognition\" text=\"A transmission rate of  (1.5 Mbit/s) "
        "was found."))
        << text;
    EXPECT_TRUE(run.Has("delete PC Adapter(Auto) baudrate")) << text;
    EXPECT_EQ(Stored(kAdapter, "baudrate"), "(none)");
    // A rate that cannot be stored cannot be named: message 100, and the search is over all the same.
    const RunResult failed = Run(kAdapter, "click 1094\nwait 14000\ndump 1094\n", "rate-only",
                                 "K4_STORE_FAIL='LogDeviceSetValue:baudrate=5'");
    EXPECT_EQ(CountPrefix(failed, "msgbox "), 1) << failed.Text();
    EXPECT_TRUE(Has(failed.Find("msgbox "), kMsg100)) << failed.Text();
    EXPECT_TRUE(Has(Ctl(failed, 1094), "enabled=1")) << failed.Text();
}

TEST_F(PgeAutoTest, TheDeviceEntryChoosesTheScenarioAndTheSettingWithholdsTheAsynchronousOpen) {
    AddDevice("T", kAdapter);
    ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "DriverScenario", "mpi-found"), 0);
    RunResult run = Run("T", "click 1094\nwait 500\ndump 1100\n", "profibus-found");
    EXPECT_TRUE(Has(Ctl(run, 1100), "text=\"MPI\"")) << run.Text();
    EXPECT_EQ(Requests().size(), 2u) << run.Text(); // start result and report

    SetRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix\\K4ONLINX", "AsyncEntry", "false");
    run = Run("T", "click 1094\nwait 500\ndump 1100\n", "profibus-found");
    EXPECT_TRUE(Has(Ctl(run, 1100), "text=\"MPI\"")) << run.Text();
    const std::vector<Request> log = Requests();
    ASSERT_EQ(log.size(), 1u) << run.Text();
    EXPECT_EQ(log[0].Word(38), 0x28u); // opened synchronously: the report request alone

    // A backend this installation does not have fails the open; the search ends with its message.
    ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "DriverBackend", "pcicard"), 0);
    run = Run("T", "click 1094\nwait 500\n", "profibus-found");
    EXPECT_TRUE(Has(run.Find("msgbox "), kMsg100)) << run.Text();
}

TEST_F(PgeAutoTest, SynchronousPhaseTwoShowsNoElapsedTimeAndTheDebugStepsWhenAsked) {
    AddDevice("T", kAdapter);
    ASSERT_EQ(LogDeviceSetValue("T", "Debug", "true"), 0);
    const std::string scenario =
        Scenario(R"({"asyncEntry": false, "baudrate": 7, "phase1": "rate", "phase2": "all",
        "delays": {"report1": 100, "report2": 600000}})");
    const RunResult run =
        Run("T", "click 1094\nwait 3000\ndump 1113\ndump 1115\ndump 1117\ndump 1112\n", scenario);
    const std::string text = run.Text();
    EXPECT_TRUE(Has(Ctl(run, 1113), "text=\"nach open_sync\" enabled=1 visible=1")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1115), "text=\"12,20 sec\" enabled=1 visible=1")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1117), "visible=0")) << text;
    EXPECT_TRUE(Has(Ctl(run, 1112), "visible=0")) << text;
    // Both phases opened synchronously: two report requests, tags 4 and 5.
    const std::vector<Request> log = Requests();
    ASSERT_EQ(log.size(), 2u) << text;
    EXPECT_EQ(log[0].Word(5), 4u);
    EXPECT_EQ(log[1].Word(5), 5u);
}

TEST_F(PgeAutoTest, AnAddressOutOfRangeIsNeitherStoredNorSearchedWith) {
    AddDevice("T", kAdapter);
    const RunResult run = Run("T", "type 1044 200\nclick 1094\nwait 500\ndump 1094\n", "profibus-found");
    const std::string text = run.Text();
    EXPECT_TRUE(run.HasPrefix("msgbox caption=")) << text;
    EXPECT_TRUE(Has(run.Find("msgbox "), "too large")) << text;
    EXPECT_FALSE(run.HasPrefix("write T ts_adr")) << text;
    EXPECT_FALSE(run.Has("dialog 148 open")) << text;
    EXPECT_TRUE(Requests().empty()) << text;
    EXPECT_TRUE(Has(Ctl(run, 1094), "enabled=1")) << text;
    EXPECT_EQ(Stored("T", "ts_adr"), "0");
}

} // namespace
