// The PROFIBUS page, its bus parameter sheet and the MPI page end to end: k4pgpc runs them headless
// from a script on a fresh registry, with the module, its language library and its help topics as
// they are installed.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace fs = std::filesystem;

namespace {

class PagesRunTest : public ModuleFixture {
protected:
    RunResult Run(const std::string& device, const std::string& script) {
        const fs::path file = m_dir / "script.k4s";
        std::ofstream(file) << script;
        return RunCommand(std::string("'") + K4PGPC_PATH + "' run '" + device + "' --script '" +
                          file.string() + "' 2>&1");
    }
    static std::string Value(const char* device, const char* name) {
        std::string value;
        return LogDeviceGetValue(device, name, value) == 0 ? value : "<missing>";
    }
};

TEST_F(PagesRunTest, ProfibusNetworkConfigurationThroughTheBusParameterSheet) {
    const char* device = "PROFIBUS card(PROFIBUS)";
    const RunResult run = Run(device, "help\nselect 1007 Standard\nclick 1051\ntype 1049 2\ntype 1055 10\n"
                                      "click 1001\nhelp\ndump 2\ncancel\nok\n");
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_TRUE(run.Has("help \"K4EPATDB.CHM::/HIDD_PAGE_L2.htm\"")) << run.Text();
    // The bus parameter button stores the configuration first; the sheet of a set profile shows.
    EXPECT_TRUE(run.Has("write PROFIBUS card(PROFIBUS) ttr \"68\"")) << run.Text();
    EXPECT_TRUE(run.Has("sheet \"Bus Profile Standard\" pages=[\"Bus Parameters\"]")) << run.Text();
    EXPECT_TRUE(run.Has("help \"K4EPATDB.CHM::/HIDD_PAGE_L2_OPTION.htm\"")) << run.Text();
    EXPECT_NE(run.Find("ctl 2 ").find("text=\"&Close\""), std::string::npos) << run.Text();
    EXPECT_EQ(run.lines.back(), "result 1");
    EXPECT_EQ(Value(device, "busparam"), "1");
    EXPECT_EQ(Value(device, "DP_MODE"), "false");
    EXPECT_EQ(Value(device, "subnet_typ"), "0");
    EXPECT_EQ(Value(device, "ttr"), "68");
    EXPECT_EQ(Value(device, "n_master"), "2");
    EXPECT_EQ(Value(device, "tslot"), "200");
}

TEST_F(PagesRunTest, GermanTextsOfTheBusParameterChecks) {
    SetLanguage("A");
    const char* device = "PROFIBUS card(PROFIBUS)";
    ASSERT_EQ(LogDeviceSetValue(device, "busparam", "3"), 0);
    const RunResult run = Run(device, "click 1001\ntype 1025 20\nok\ncancel\nanswer no\nselect 1007 DP\n");
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_TRUE(run.Has("sheet \"Busprofil Benutzerdefiniert\" pages=[\"Busparameter\"]")) << run.Text();
    EXPECT_NE(
        run.Find("msgbox caption=\"Fehler\" text=\"Der Wert von 'Trdy:' muss kleiner sein als der Wert von "
                 "'Min Tsdr:'."),
        "")
        << run.Text();
    // Cancelled, the sheet keeps the user-defined parameters in effect: DP asks first, in German,
    // and No keeps them.
    EXPECT_NE(run.Find("msgbox caption=\"Warnung\" text=\"Sie ändern die eingestellten benutzerdefinierten "
                       "Busparameter."),
              "")
        << run.Text();
    EXPECT_FALSE(run.Has("write PROFIBUS card(PROFIBUS) busparam \"0\"")) << run.Text();
}

TEST_F(PagesRunTest, MpiRateIsStoredAtOnceAndHelpOpensItsTopic) {
    const char* device = "PROFIBUS card(MPI)";
    const RunResult run = Run(device, "help\nselect 1006 1.5 Mbit/s\ncancel\n");
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_TRUE(run.Has("help \"K4EPATDB.CHM::/HIDD_PAGE_MPI.htm\"")) << run.Text();
    EXPECT_TRUE(run.Has("write PROFIBUS card(MPI) baudrate \"7\"")) << run.Text();
    EXPECT_EQ(run.lines.back(), "result 2");
    EXPECT_EQ(Value(device, "baudrate"), "7");
}

} // namespace
