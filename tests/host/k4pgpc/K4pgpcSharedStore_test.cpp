// k4pgpc beside other programs on one registry file: set checks each value as import does (unless
// forced), remove keeps an access point whose connection is open, a mark that a killed run left
// behind is cleared by the next program that finds it, a sheet whose access point another program
// removed says so and writes nothing, and check names an access point that lost its identity.
#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "platform/k4epaapi/K4ConnectionMark.h"
#include "tests/host/k4pgpc/K4pgpcProcess.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace {

constexpr const char* kDevice = "PC Adapter(PROFIBUS)";

class K4pgpcSharedStoreTest : public ModuleFixture {
protected:
    static RunResult Pgpc(const std::vector<std::string>& args, const std::string& input = "") {
        std::string command = ShellCommand(K4PGPC_PATH, args);
        if (!input.empty())
            command = "printf '" + input + "' | " + command;
        return RunCommand(command + " 2>&1");
    }
    static std::string Value(const char* name) {
        std::string value;
        return LogDeviceGetValue(kDevice, name, value) == 0 ? value : "(none)";
    }
    static std::string Ndi(const char* name) {
        std::string value;
        return KVCF_LogDeviceGetNdi(kDevice, name, value) == 0 ? value : "(none)";
    }
    // A mark whose holder was a process that was killed with SIGKILL (and collected).
    static void LeaveStaleMark() {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const pid_t holder = ::fork();
        if (holder == 0) {
            K4RegistryReset();
            K4StoreShutdown();
            const char ok = K4StoreMarkConnection(kDevice) == 0 ? 'y' : 'n';
            if (::write(ready[1], &ok, 1) == 1)
                ::pause();
            ::_exit(1);
        }
        char ok = 0;
        ASSERT_EQ(::read(ready[0], &ok, 1), 1);
        ASSERT_EQ(ok, 'y');
        ::close(ready[0]);
        ::close(ready[1]);
        ASSERT_EQ(::kill(holder, SIGKILL), 0);
        int status = 0;
        ASSERT_EQ(::waitpid(holder, &status, 0), holder);
        ASSERT_EQ(Ndi(K4_NDI_OPEN_CONNECTION), "true");
    }
};

TEST_F(K4pgpcSharedStoreTest, SetChecksEachValueForTheDevicesNetworkTypeAndBoard) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* stored;  // ts_adr or baudrate afterwards
        const char* message; // a part of the one line of the refusal, or ""
    };
    const Case cases[] = {
        {{"set", kDevice, "ts_adr", "5"}, 0, "5", ""},
        {{"set", kDevice, "ts_adr", "abc"},
         1,
         "5",
         "ts_adr \"abc\" not written: not a whole number from 0 to 126"},
        {{"set", kDevice, "ts_adr", "127"}, 1, "5", "not a whole number from 0 to 126"},
        {{"set", kDevice, "baudrate", "99"},
         1,
         "(as before)",
         "baudrate \"99\" not written: not one of the choices for this network type and board: 0, 1, 2,"},
        // For repairs: written as it stands.
        {{"set", kDevice, "ts_adr", "abc", "--force"}, 0, "abc", ""},
        {{"set", "--force", kDevice, "baudrate", "99"}, 0, "99", ""},
    };
    const std::string rateBefore = Value("baudrate");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[2] + " " + c.args[3]);
        const RunResult run = Pgpc(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Text();
        const bool rate = c.args[2] == "baudrate" || c.args[3] == "baudrate";
        const std::string expected = std::string(c.stored) == "(as before)" ? rateBefore : c.stored;
        EXPECT_EQ(Value(rate ? "baudrate" : "ts_adr"), expected);
        if (*c.message != '\0') {
            ASSERT_EQ(run.lines.size(), 1u) << run.Text();
            EXPECT_NE(run.lines[0].find(c.message), std::string::npos) << run.Text();
            EXPECT_NE(run.lines[0].find("--force"), std::string::npos) << run.Text();
        }
    }
    EXPECT_TRUE(Pgpc({"set", "--help"}).HasPrefix("usage: k4pgpc set DEVICE NAME VALUE [--force]"));
}

TEST_F(K4pgpcSharedStoreTest, RemoveKeepsAnOpenConnectionUnlessForcedAndClearsAStaleMark) {
    // Another program's mark (no holder recorded) is respected.
    ASSERT_EQ(KVCF_LogDeviceSetNdi(kDevice, K4_NDI_OPEN_CONNECTION, "true"), 0);
    const RunResult refused = Pgpc({"remove", kDevice});
    EXPECT_EQ(refused.exitCode, 1) << refused.Text();
    EXPECT_TRUE(refused.HasPrefix("k4pgpc: \"PC Adapter(PROFIBUS)\" not removed: it has an open connection"))
        << refused.Text();
    EXPECT_EQ(Value("CP_TYPE"), "L2");
    EXPECT_EQ(Pgpc({"remove", kDevice, "--force"}).exitCode, 0);
    EXPECT_EQ(Value("CP_TYPE"), "(none)");

    // A mark of a run that was killed holds nothing.
    ASSERT_EQ(Pgpc({"add", kDevice, "--template", kDevice}).exitCode, 0);
    LeaveStaleMark();
    const RunResult removed = Pgpc({"remove", kDevice});
    EXPECT_EQ(removed.exitCode, 0) << removed.Text();
    EXPECT_EQ(Value("CP_TYPE"), "(none)");
}

TEST_F(K4pgpcSharedStoreTest, ASheetThatFindsAStaleMarkClearsItAndOpensForEditing) {
    LeaveStaleMark();
    const RunResult run = Pgpc({"run", kDevice, "--script", "-"}, "dump 1\\n");
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_TRUE(run.Has("deletendi PC Adapter(PROFIBUS) OpenConnection")) << run.Text();
    EXPECT_TRUE(run.Has("deletendi PC Adapter(PROFIBUS) OpenConnectionHolder")) << run.Text();
    // OK is there: the sheet is not read-only.
    EXPECT_NE(run.Find("ctl 1 ").find("visible=1"), std::string::npos) << run.Text();
    EXPECT_EQ(Ndi(K4_NDI_OPEN_CONNECTION), "(none)");

    // A mark of another program keeps the sheet read-only and stays.
    ASSERT_EQ(KVCF_LogDeviceSetNdi(kDevice, K4_NDI_OPEN_CONNECTION, "true"), 0);
    const RunResult shown = Pgpc({"run", kDevice, "--script", "-"}, "dump 1\\n");
    EXPECT_NE(shown.Find("ctl 1 ").find("visible=0"), std::string::npos) << shown.Text();
    EXPECT_EQ(Ndi(K4_NDI_OPEN_CONNECTION), "true");
}

TEST_F(K4pgpcSharedStoreTest, ASheetWhoseAccessPointWasRemovedMeanwhileSaysSoAndWritesNothing) {
    const std::string script = (m_dir / "edit.k4s").string();
    std::ofstream(script) << "type 1044 5\nhold\nok\n";
    Program sheet({"run", kDevice, "--script", script}, {"K4_REGISTRY=" + m_env.registryFile()}, "", true);
    ASSERT_TRUE(sheet.WaitFor("hold")) << sheet.Text();
    ASSERT_EQ(Pgpc({"remove", kDevice}).exitCode, 0);
    sheet.Send("");
    const int status = sheet.Finish();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0) << sheet.Text();
    EXPECT_NE(
        sheet.Text().find("msgbox caption=\"Warning\" text=\"The access point 'PC Adapter(PROFIBUS)' no "
                          "longer exists"),
        std::string::npos)
        << sheet.Text();
    EXPECT_EQ(sheet.Lines().back(), "result 2") << sheet.Text();
    EXPECT_EQ(sheet.Text().find("\nwrite"), std::string::npos) << sheet.Text();
    // Not back, not even with the one value the user typed.
    EXPECT_FALSE(Pgpc({"list"}).HasPrefix("PC Adapter(PROFIBUS)\t"));
    EXPECT_EQ(Value("ts_adr"), "(none)");
}

TEST_F(K4pgpcSharedStoreTest, CheckNamesAnAccessPointWithoutNetworkTypeOrBoard) {
    ASSERT_EQ(K4StoreCreateDevice("Bare"), 0);
    ASSERT_EQ(LogDeviceSetValue("Bare", "ts_adr", "3"), 0);
    ASSERT_EQ(LogDeviceDelValue(kDevice, "DeviceID"), 0);
    struct Case {
        const char* device;
        std::vector<std::string> missing;
    };
    const Case cases[] = {{"Bare", {"CP_TYPE", "DeviceID"}}, {kDevice, {"DeviceID"}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.device);
        const RunResult check = Pgpc({"check", c.device});
        EXPECT_EQ(check.exitCode, 1) << check.Text();
        for (const std::string& name : c.missing)
            EXPECT_TRUE(check.HasPrefix(name + " \"\": an access point needs its")) << check.Text();
        EXPECT_EQ(check.HasPrefix("CP_TYPE"), c.missing.size() == 2) << check.Text();
    }
}

} // namespace
