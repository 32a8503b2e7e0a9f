// The PPI page as a user meets it: which network options the board, the modem and an open
// connection leave changeable, the driver that follows from them, the clicks on the options, the
// highest address as the limit of the station address, and what leaving and OK store.
#include <gtest/gtest.h>

#include "tests/panel/k4epmpix/pages/PpiFixture.h"

namespace pages_test {
namespace {

using Lines = std::vector<std::string>;

// "checked=N enabled=N" of a check box in the last dump.
std::string Box(const Transcript& t, int id) {
    const std::string line = t.Ctl(id);
    const auto at = [&](const char* key) {
        const std::size_t p = line.find(key);
        return p == std::string::npos ? std::string("?") : line.substr(p + std::string(key).size(), 1);
    };
    return at(" checked=") + "/" + at(" enabled=");
}

TEST_F(PpiPagesTest, OptionRulesFollowBoardModemAndStoredDriver) {
    struct Case {
        const char* name;
        const char* templ;
        std::initializer_list<std::pair<const char*, const char*>> values;
        const char* mm; // multi-master "checked/enabled" after activation
        const char* ap; // advanced PPI
        Lines writes;   // leaving the page and OK (activation writes nothing)
    };
    const Case cases[] = {
        {"cable with modem support: both off and fixed",
         "PC/PPI cable with modem(PPI)",
         {{"MultiMasterNetwork", "true"}, {"L4_FORCE_DPT", "true"}, {"L4DRIVER", "k4ppidpt"}},
         "0/0",
         "0/0",
         {Written("L4_FORCE_DPT", "false"), Written("MultiMasterNetwork", "false")}},
        {"PC adapter with modem: both off and fixed, the driver kept",
         "PC Adapter(PPI)",
         {{"UseModem", "true"},
          {"MultiMasterNetwork", "true"},
          {"L4_FORCE_DPT", "true"},
          {"L4DRIVER", "k4ppidpt"}},
         "0/0",
         "0/0",
         {Written("L4_FORCE_DPT", "false"), Written("MultiMasterNetwork", "false")}},
        {"PC adapter running advanced PPI: both on, multi-master fixed",
         "PC Adapter(PPI)",
         {{"L4_FORCE_DPT", "TRUE"}, {"L4DRIVER", "K4PPIDPT"}},
         "1/0",
         "1/1",
         // "TRUE" is "true" already, and "K4PPIDPT" the advanced driver: neither is written again.
         {Written("MultiMasterNetwork", "true")}},
        {"PC adapter with advanced PPI switched off: nothing forced",
         "PC Adapter(PPI)",
         {{"L4_FORCE_DPT", "false"}, {"L4DRIVER", "k4ppidpt"}},
         "0/1",
         "0/1",
         {}},
        {"PPI card: both on and fixed, advanced driver",
         "PPI card(PPI)",
         {{"L4_FORCE_DPT", "false"}, {"L4DRIVER", "k4ppimm"}},
         "1/0",
         "1/0",
         // The driver the rules chose is stored when the page is left, once.
         {Written("L4_FORCE_DPT", "true"), Written("L4DRIVER", "k4ppidpt")}},
        {"board without an advanced driver: advanced off and fixed, the driver never written",
         "PC/PPI cable(PPI)",
         {{"L4_FORCE_DPT", "true"}, {"L4DRIVER", "other"}},
         "1/0",
         "0/0",
         {Written("L4_FORCE_DPT", "false"), Written("MultiMasterNetwork", "true")}},
        {"multi-master cable on USB: as the PPI card",
         "PPI multi-master cable(PPI)",
         {{"Device", "255"}},
         "1/0",
         "1/0",
         {Written("L4_FORCE_DPT", "true"), Written("MultiMasterNetwork", "true"),
          Written("L4DRIVER", "k4ppidpt")}},
        {"multi-master cable on a serial port: multi-master fixed on, advanced free",
         "PPI multi-master cable(PPI)",
         {{"Device", "1"}},
         "1/0",
         "0/1",
         {Written("MultiMasterNetwork", "true")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDevice(c.templ, c.values);
        // The PPI card's sheet has no second page: OK alone leaves the page then.
        const Transcript t = RunSheet("dump\nok\n");
        ASSERT_EQ(t.exitCode, 0) << t.Text();
        EXPECT_EQ(Box(t, 1087), c.mm) << t.Text();
        EXPECT_EQ(Box(t, 1090), c.ap) << t.Text();
        Lines writes;
        for (const std::string& w : Writes(t))
            if (w.find(" ComPort ") == std::string::npos && w.find(" L4_TIMEOUT ") == std::string::npos &&
                w.find(" baudrate ") == std::string::npos && w.find(" highest_adr ") == std::string::npos)
                writes.push_back(w);
        EXPECT_EQ(writes, c.writes) << t.Text();
        EXPECT_TRUE(t.All("msgbox ").empty()) << t.Text();
    }
}

TEST_F(PpiPagesTest, ClickingTheOptionsChoosesTheDriverThatOkStores) {
    // Multi-master alone: the PPI driver; advanced PPI: its driver, with multi-master fixed on;
    // advanced off again frees multi-master on the PC adapter and keeps its driver.
    const char* clicks = "click 1087\nclick 1090\ndump\nclick 1090\ndump 1087\n";
    MakeDevice("PC Adapter(PPI)", {{"L4DRIVER", "k4ppi"}});
    Transcript t = RunSheet(std::string(clicks) + "cancel\n");
    EXPECT_TRUE(Shows(t.Find("ctl 1087 "), "enabled=0")) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1087), "checked=1"));
    EXPECT_TRUE(Shows(t.Ctl(1087), "enabled=1"));
    // Clicked and cancelled: the device keeps its driver and its options.
    EXPECT_EQ(Writes(t), Lines{}) << t.Text();
    EXPECT_EQ(Get("L4DRIVER"), "k4ppi");
    // Accepted: the options as they were left, and the driver they call for, once.
    MakeDevice("PC Adapter(PPI)", {{"L4DRIVER", "k4ppi"}});
    t = RunSheet(std::string(clicks) + "ok\n");
    EXPECT_EQ(Writes(t), (Lines{Written("MultiMasterNetwork", "true"), Written("L4DRIVER", "k4ppimm")}))
        << t.Text();
}

TEST_F(PpiPagesTest, AfterDefaultTheOptionRulesRunForTheValuesThePageNowHolds) {
    // The modem fixes both options off; the template has none: after Default both can be changed
    // at once, without leaving the page first.
    MakeDevice("PC Adapter(PPI)", {{"UseModem", "true"}});
    const Transcript t = RunSheet("dump\napply\ndump\ncancel\n");
    ASSERT_EQ(t.exitCode, 0) << t.Text();
    EXPECT_EQ(Box(t, 1087), "0/1") << t.Text();
    EXPECT_EQ(Box(t, 1090), "0/1") << t.Text();
    EXPECT_TRUE(Shows(t.Find("ctl 1087 "), "enabled=0")) << t.Text();
    EXPECT_TRUE(Shows(t.Find("ctl 1090 "), "enabled=0")) << t.Text();
    EXPECT_EQ(Get("UseModem"), "false");
}

TEST_F(PpiPagesTest, HighestAddressLimitsTheStationAddress) {
    MakeDevice("PPI card(PPI)");
    const Transcript t = RunSheet("select 1002 15\ntype 1044 20\nok\ntype 1044 15\nok\n");
    EXPECT_TRUE(t.Find("msgbox ").find("too large") != std::string::npos) << t.Text();
    EXPECT_EQ(Get("ts_adr"), "15");
    EXPECT_EQ(Get("highest_adr"), "15");
    EXPECT_EQ(t.lines.back(), "result 1");
}

TEST_F(PpiPagesTest, ANewRateIsStoredAtOnce) {
    MakeDevice("PPI card(PPI)");
    const Transcript t = RunSheet("select 1006 187.5 kbit/s\ncancel\n");
    EXPECT_EQ(Get("baudrate"), "3") << t.Text();
}

TEST_F(PpiPagesTest, ReadOnlySheetAppliesTheRulesAndWritesNothing) {
    struct Case {
        const char* templ;
        const char* entry;
        bool noPorts;
        const char* script;
    };
    // Each would store something if it could: the card its advanced driver, the PC adapter's
    // cable page USB (no serial port), the remote adapter's page USB at binding.
    const Case cases[] = {
        {"PPI card(PPI)", "OpenConnection", false, "dump\n"},
        {"PPI card(PPI)", "ConfiguredByXdb", false, "dump\n"},
        {"PC/PPI cable with modem(PPI)", "OpenConnection", true, "dump\ntab 1\ndump\ntab 0\n"},
        {"PC/QS adapter(MPI)", "ConfiguredByXdb", false, "dump\ntab 1\ndump\ntab 0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templ) + " " + c.entry);
        RemovePorts();
        if (!c.noPorts)
            AddTty("ttyS0");
        MakeDevice(c.templ, {{"L4DRIVER", "k4ppimm"}});
        SetNdi(c.entry, "true");
        const Transcript t = RunSheet(c.script);
        EXPECT_EQ(t.DeviceChanges(), Lines{}) << t.Text();
        EXPECT_EQ(Get("L4DRIVER"), "k4ppimm");
    }
}

// The read-only mode disables the options once; coming back to the page runs the rules again,
// which must not make them changeable in a sheet that only shows.
TEST_F(PpiPagesTest, ReadOnlySheetKeepsTheOptionsDisabledOnReturn) {
    MakeDevice("PC Adapter(PPI)");
    SetNdi("ConfiguredByXdb", "true");
    const Transcript t = RunSheet("tab 1\ntab 0\ndump\n");
    EXPECT_EQ(Box(t, 1087).substr(2), "0") << t.Text();
    EXPECT_EQ(Box(t, 1090).substr(2), "0") << t.Text();
    EXPECT_EQ(t.DeviceChanges(), Lines{}) << t.Text();
}

} // namespace
} // namespace pages_test
