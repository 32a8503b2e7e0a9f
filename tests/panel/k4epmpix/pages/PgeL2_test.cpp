// The PROFIBUS page driven as a user would in the main sheet: bindings, the forced user profile,
// profile and rate changes with the bus parameter sets they apply, the network configuration with
// the target rotation time, the bus parameter sheet, and exactly what OK writes.
#include <gtest/gtest.h>

#include <algorithm>

#include "panel/k4epmpix/ShtProps.h"
#include "tests/panel/k4epmpix/pages/PageFixture.h"

namespace pages_test {
namespace {

// The sheet of this template also has the local connection page, so the tests that switch tabs use
// it. Its board has no address check.
constexpr const char* kProfibus = "PC Adapter(PROFIBUS)";
// The board of this template supports the address check, and most of the tests below start from
// it.
constexpr const char* kCard = "PROFIBUS card(PROFIBUS)";

// The tests share one pattern: MakeDevice writes a known device, RunPage plays a script on the
// sheet, and the transcript is checked for control states and store changes. MakeDevice deletes
// the device first, so cases in a loop do not affect each other. Where RunPage is called again
// without it, the second run deliberately starts from what the first one stored.
class ProfibusPageTest : public PageTest {
protected:
    // The sheet is built inside the callback, when Run has already registered its store observer,
    // so writes made while the sheet is opening are recorded too. The exit code is that of the
    // script run; how the sheet was closed is in the "result" line, 1 for OK and 2 for Cancel.
    Transcript RunPage(const std::string& script) {
        return Run(script, [] {
            CPropSheetProperties sheet(kDevice, kDevice, nullptr, 0);
            return static_cast<int>(sheet.DoModal());
        });
    }
};

// The store's changes of a run without the sheet's own page index.
std::vector<std::string> PageChanges(const Transcript& t) {
    // Keeps the order of the changes, which several tests compare. The page index is left out
    // because it belongs to the sheet and says nothing about the page under test.
    std::vector<std::string> changes;
    for (const std::string& c : t.Changes())
        if (c.find("KVCF_Register#") == std::string::npos)
            changes.push_back(c);
    return changes;
}

// The spaces on both sides make the name match as a whole word: "ttr" is found in the line write T
// ttr "68" but not inside a longer name.
bool Mentions(const std::vector<std::string>& changes, const std::string& name) {
    for (const std::string& c : changes)
        if (c.find(" " + name + " ") != std::string::npos)
            return true;
    return false;
}

// The inputs of the network configuration and whether they are enabled.
constexpr int kNetConfig[] = {1051, 1049, 1050, 1046, 1055, 1056, 1054};

TEST_F(ProfibusPageTest, ProfilesWithoutNetworkConfigurationDisableItAndOkWritesNeitherModeNorTtr) {
    for (const char* profile : {"0", "3", "User"}) {
        SCOPED_TRACE(profile);
        MakeDevice(kCard, {{"busparam", profile}, {"DP_MODE", "false"}});
        const Transcript t = RunPage("dump\nok\n");
        EXPECT_EQ(t.exitCode, 0) << t.Text();
        EXPECT_TRUE(Shows(t.Ctl(1051), "enabled=0")) << t.Ctl(1051);
        EXPECT_TRUE(Shows(t.Ctl(1051), "checked=0")) << t.Ctl(1051);
        for (int id : kNetConfig)
            EXPECT_TRUE(Shows(t.Ctl(id), "enabled=0")) << t.Ctl(id);
        EXPECT_TRUE(Shows(t.Ctl(1092), "enabled=0")) << t.Ctl(1092);
        const std::vector<std::string> changes = PageChanges(t);
        EXPECT_FALSE(Mentions(changes, "DP_MODE")) << t.Text();
        EXPECT_FALSE(Mentions(changes, "subnet_typ")) << t.Text();
        EXPECT_FALSE(Mentions(changes, "ttr")) << t.Text();
        // Nothing was touched: OK writes none of the controls.
        EXPECT_EQ(changes, std::vector<std::string>{}) << t.Text();
    }
}

TEST_F(ProfibusPageTest, NetworkConfigurationGivesTheTargetRotationTime) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> values;
        const char* script;
        std::vector<std::string> tail; // the last changes of the run, in order (what is stored
                                       // already is not written again)
        const char* templ = kCard;
    };
    const Case cases[] = {
        {"Standard in DP mode: no configuration, the longest rotation time",
         {{"busparam", "1"}, {"DP_MODE", "true"}},
         "dump\nok\n",
         {Written("ttr", "max")}},
        {"Standard, 2 masters and 10 slaves",
         {{"busparam", "1"}, {"DP_MODE", "false"}},
         "dump\ntype 1049 2\ntype 1055 10\nok\n",
         {Written("n_master", "2"), Written("n_slaves", "10"), Written("subnet_typ", "0"),
          Written("ttr", "68")}},
        {"Universal at 187.5 kbit/s, 1 master and 5 slaves",
         {{"busparam", "2"}, {"DP_MODE", "false"}, {"n_master", "1"}, {"n_slaves", "5"}},
         "dump\nok\n",
         {Written("subnet_typ", "0"), Written("ttr", "32")}},
        {"Universal at 500 kbit/s, 3 masters and 20 slaves",
         {{"busparam", "2"}, {"DP_MODE", "false"}, {"baudrate", "4"}},
         "dump\ntype 1049 3\ntype 1055 20\nok\n",
         {Written("n_master", "3"), Written("n_slaves", "20"), Written("subnet_typ", "0"),
          Written("ttr", "28")}},
        {"Standard, the typed counts kept over a visit to the other page",
         {{"busparam", "1"}, {"DP_MODE", "false"}},
         "type 1049 2\ntype 1055 10\ntab 1\ntab 0\ndump\nok\n",
         {Written("n_master", "2"), Written("n_slaves", "10"), Written("subnet_typ", "0"),
          Written("ttr", "68")},
         kProfibus},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDevice(c.templ, c.values);
        SetNdi("KVCF_Register#", "0");
        const Transcript t = RunPage(c.script);
        EXPECT_EQ(t.exitCode, 0) << t.Text();
        const bool useConfig = Get("DP_MODE") == "false";
        EXPECT_TRUE(Shows(t.Ctl(1051), useConfig ? "checked=1" : "checked=0")) << t.Ctl(1051);
        EXPECT_TRUE(Shows(t.Ctl(1051), "enabled=1")) << t.Ctl(1051);
        EXPECT_TRUE(Shows(t.Ctl(1092), "enabled=1")) << t.Ctl(1092);
        for (int id : {1049, 1050, 1046, 1055, 1056, 1054})
            EXPECT_TRUE(Shows(t.Ctl(id), useConfig ? "enabled=1" : "enabled=0")) << t.Ctl(id);
        const std::vector<std::string> changes = PageChanges(t);
        ASSERT_GE(changes.size(), c.tail.size()) << t.Text();
        EXPECT_EQ(std::vector<std::string>(changes.end() - static_cast<std::ptrdiff_t>(c.tail.size()),
                                           changes.end()),
                  c.tail)
            << t.Text();
    }
}

TEST_F(ProfibusPageTest, TheCheckBoxSwitchesTheConfigurationAtOnce) {
    MakeDevice(kCard, {{"busparam", "1"}, {"DP_MODE", "true"}, {"n_master", "2"}, {"n_slaves", "10"}});
    // The script has no "ok", so every change found comes from the click itself. The stored counts
    // 2 and 10 give the same 68 as when they are typed.
    Transcript t = RunPage("click 1051\ndump\n");
    EXPECT_EQ(PageChanges(t), (std::vector<std::string>{Written("DP_MODE", "false"),
                                                        Written("subnet_typ", "0"), Written("ttr", "68")}))
        << t.Text();
    for (int id : {1049, 1050, 1046, 1055, 1056, 1054})
        EXPECT_TRUE(Shows(t.Ctl(id), "enabled=1")) << t.Ctl(id);
    // The device is not made anew: the box starts out checked from the first run, and the same
    // click now switches it off.
    t = RunPage("click 1051\ndump\n");
    EXPECT_EQ(PageChanges(t), (std::vector<std::string>{Written("DP_MODE", "true"),
                                                        Written("subnet_typ", "1"), Written("ttr", "max")}))
        << t.Text();
    for (int id : {1049, 1050, 1046, 1055, 1056, 1054})
        EXPECT_TRUE(Shows(t.Ctl(id), "enabled=0")) << t.Ctl(id);
}

TEST_F(ProfibusPageTest, MastersOutsideTheFormulaGiveMaxAndAreRefusedWhenLeaving) {
    // The bus parameter button stores the configuration before the sheet opens, unchecked.
    MakeDevice(kCard, {{"busparam", "1"}, {"DP_MODE", "false"}});
    // Each "cancel" or "ok" goes to the topmost sheet. Clicking 1001 opens the bus parameter
    // sheet, "cancel" closes only that one, and "ok" then reaches the main sheet with 0 masters
    // still typed in.
    const Transcript t = RunPage("type 1049 0\nclick 1001\ncancel\nok\ndump 1049\n");
    EXPECT_TRUE(t.Has(Written("ttr", "max"))) << t.Text();
    const std::vector<std::string> boxes = t.All("msgbox ");
    // Exactly one box: the button takes the impossible count silently, and only OK complains.
    ASSERT_EQ(boxes.size(), 1u) << t.Text();
    EXPECT_NE(boxes[0].find("The value of 'Masters:' is too small. It must lie within the range [1 - 127]."),
              std::string::npos)
        << boxes[0];
    EXPECT_TRUE(Shows(t.Ctl(1049), "focus=1")) << t.Ctl(1049);
    // The rotation time was computed from the typed 0, but the count itself must not reach the
    // store.
    EXPECT_FALSE(t.Has(Written("n_master", "0"))) << t.Text();
    // The refused OK left the sheet open, so the run ends with the Cancel result.
    EXPECT_EQ(t.lines.back(), "result 2");
}

TEST_F(ProfibusPageTest, AnotherProfileOverUserDefinedParametersAsksFirst) {
    MakeDevice(kCard, {{"busparam", "3"}});
    SetNdi("KVCF_Register#", "0");
    // The answer has to come before the step that raises the question, because the box appears
    // while "select" is still being carried out.
    Transcript t = RunPage("answer no\nselect 1007 Standard\ndump 1007\n");
    const std::vector<std::string> boxes = t.All("msgbox ");
    ASSERT_EQ(boxes.size(), 1u) << t.Text();
    // The part from " lang=" onwards is cut off, so the comparison covers the caption, text, style
    // and help number only.
    EXPECT_EQ(
        boxes[0].substr(0, boxes[0].find(" lang=")),
        "msgbox caption=\"Warning\" text=\"You are modifying the user-defined bus parameters which have been "
        "set.\\n\\nContinue? \" style=0x4024 help=68");
    // After No the list returns to user-defined, at index 3, instead of showing a profile that was
    // never applied.
    EXPECT_TRUE(Shows(t.Ctl(1007), "sel=3")) << t.Ctl(1007);
    EXPECT_TRUE(PageChanges(t).empty()) << t.Text();

    // The No of the first run wrote nothing, so the device still has busparam 3 and the same
    // question comes up again.
    t = RunPage("answer yes\nselect 1007 Standard\ndump 1007\n");
    ASSERT_EQ(t.All("msgbox ").size(), 1u) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1007), "sel=1")) << t.Ctl(1007);
    EXPECT_TRUE(t.Has(Written("tslot", "200"))) << t.Text();
    EXPECT_TRUE(t.Has(Written("busparam", "1"))) << t.Text();

    // Without user-defined parameters in effect nobody is asked.
    t = RunPage("select 1007 DP\n");
    // This run starts from the Standard profile that the Yes above has stored.
    EXPECT_TRUE(t.All("msgbox ").empty()) << t.Text();
    EXPECT_TRUE(t.Has(Written("busparam", "0"))) << t.Text();
}

TEST_F(ProfibusPageTest, BusParameterSheetDecidesWhetherUserDefinedParametersAreInEffect) {
    // Accepted with OK: in effect, the Default button comes on, another profile asks.
    MakeDevice(kCard, {{"busparam", "3"}, {"DP_MODE", "false"}});
    Transcript t = RunPage("click 1001\ntype 1025 2\nok\nanswer no\nselect 1007 DP\n");
    EXPECT_TRUE(t.Has("sheet \"Bus Profile User-defined\" pages=[\"Bus Parameters\"]")) << t.Text();
    EXPECT_TRUE(t.Has(Written("tqui", "2"))) << t.Text();
    EXPECT_EQ(t.All("msgbox ").size(), 1u) << t.Text();
    // Closed with Cancel: the parameters set before stay protected, another profile still asks
    // and No keeps them.
    MakeDevice(kCard, {{"busparam", "3"}, {"DP_MODE", "false"}});
    t = RunPage("dblclick 1007\ncancel\nanswer no\nselect 1007 DP\ndump 1007\n");
    EXPECT_TRUE(t.Has("sheet \"Bus Profile User-defined\" pages=[\"Bus Parameters\"]")) << t.Text();
    ASSERT_EQ(t.All("msgbox ").size(), 1u) << t.Text();
    EXPECT_NE(t.All("msgbox ")[0].find("help=68"), std::string::npos) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1007), "sel=3")) << t.Ctl(1007);
    EXPECT_FALSE(Mentions(PageChanges(t), "busparam")) << t.Text();
    // A set profile: the sheet only shows.
    MakeDevice(kCard, {{"busparam", "1"}});
    t = RunPage("click 1001\ndump 2\n");
    EXPECT_TRUE(t.Has("sheet \"Bus Profile Standard\" pages=[\"Bus Parameters\"]")) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(2), "text=\"&Close\"")) << t.Ctl(2);
}

TEST_F(ProfibusPageTest, NewRateReappliesTheProfileAtOnce) {
    MakeDevice(kCard, {{"busparam", "0"}});
    Transcript t = RunPage("select 1006 1.5 Mbit/s\ndump 1007\n");
    // Before any OK: the rate, then the DP set of 1.5 Mbit/s, then the times derived from it.
    std::vector<std::string> changes = PageChanges(t);
    ASSERT_FALSE(changes.empty()) << t.Text();
    // The rate must come first, since the parameter set written after it is chosen by profile and
    // rate together.
    EXPECT_EQ(changes.front(), Written("baudrate", "7"));
    // The DP set has tslot 300 at 1.5 Mbit/s; at the card's own rate it is 100, as the Default
    // test below shows.
    EXPECT_TRUE(t.Has(Written("tslot", "300"))) << t.Text();
    EXPECT_TRUE(t.Has(Written("MaxTsdr", "150"))) << t.Text();
    EXPECT_TRUE(t.Has(Written("tid2", "150"))) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1007), "sel=0")) << t.Ctl(1007);
    EXPECT_EQ(Get("tslot"), "300");

    // The rebuilt profile list follows the rate: Universal has no set for 3 Mbit/s.
    MakeDevice(kCard, {{"busparam", "0"}});
    t = RunPage("select 1006 3 Mbit/s\ndump 1007\n");
    // The selection in a dump is a position in this list. Without Universal, user-defined moves
    // from position 3 to 2, so position and stored busparam number agree only while all four
    // profiles are listed.
    EXPECT_TRUE(Shows(t.Ctl(1007), "items=[\"DP\",\"Standard\",\"User-defined\"]")) << t.Ctl(1007);

    // User-defined parameters stay what they are.
    MakeDevice(kCard, {{"busparam", "3"}, {"tslot", "777"}});
    t = RunPage("select 1006 1.5 Mbit/s\n");
    // The whole list is compared: only the rate may be written, and the odd slot time 777 shows
    // that no set was applied over it.
    EXPECT_EQ(PageChanges(t), std::vector<std::string>{Written("baudrate", "7")}) << t.Text();
    EXPECT_EQ(Get("tslot"), "777");
}

TEST_F(ProfibusPageTest, ASubnetForcesTheUserDefinedProfile) {
    // The profile is forced only when three things hold: a subnet number other than 0, DP_MODE
    // "false" in any case of letters, and neither of the two entries that make the sheet
    // read-only. Each row that is not forced breaks one of them.
    struct Case {
        const char* subnet;
        const char* dpMode;
        const char* entry; // Ndi entry set to "true"
        bool forced;
    } const cases[] = {
        {"5", "false", nullptr, true},           {"5", "FALSE", nullptr, true},
        {"0", "false", nullptr, false},          {"", "false", nullptr, false},
        {"5", "true", nullptr, false},           {"5", "", nullptr, false},
        {"5", "false", "OpenConnection", false}, {"5", "false", "ConfiguredByXdb", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.subnet) + "/" + c.dpMode + "/" + (c.entry ? c.entry : ""));
        MakeDevice(kCard, {{"busparam", "1"}, {"LOC_SUBNET_NB", c.subnet}, {"DP_MODE", c.dpMode}});
        if (c.entry != nullptr)
            SetNdi(c.entry, "true");
        // The dump stands before the selection, so it shows the profile the page opened with.
        const Transcript t = RunPage("dump 1007\nanswer no\nselect 1007 DP\n");
        // Forcing stores busparam 3 as the page opens, without OK. In the other rows the selection
        // of DP can only write 0, so a 3 cannot come from there.
        EXPECT_EQ(t.Has(Written("busparam", "3")), c.forced) << t.Text();
        if (c.entry != nullptr)
            continue; // read-only: the list cannot be used
        // Forced, the page starts with user-defined parameters in effect: another profile asks.
        EXPECT_TRUE(Shows(t.Ctl(1007), c.forced ? "sel=3" : "sel=1")) << t.Ctl(1007);
        EXPECT_EQ(t.All("msgbox ").size(), c.forced ? 1u : 0u) << t.Text();
    }
}

TEST_F(ProfibusPageTest, OnlyMasterTakesTheAddressCheckAway) {
    MakeDevice(kCard, {{"soft_entry", "yes"}, {"check_own_addr", "false"}});
    const Transcript t =
        RunPage("dump 1048\ndump 1109\nclick 1109\nclick 1048\ndump 1109\nclick 1048\ndump 1109\nok\n");
    const std::vector<std::string> states = t.All("ctl 1109 ");
    ASSERT_EQ(states.size(), 3u) << t.Text();
    EXPECT_TRUE(Shows(t.All("ctl 1048 ")[0], "checked=0")) << t.Text();
    EXPECT_TRUE(Shows(states[0], "enabled=1 visible=1 checked=0")) << states[0];
    EXPECT_TRUE(Shows(states[1], "enabled=0 visible=1 checked=0")) << states[1];
    EXPECT_TRUE(Shows(states[2], "enabled=1 visible=1 checked=0")) << states[2];
    // Clicked twice, the box is as it was bound: neither it nor the address check is written.
    EXPECT_FALSE(Mentions(PageChanges(t), "soft_entry")) << t.Text();
    EXPECT_FALSE(Mentions(PageChanges(t), "check_own_addr")) << t.Text();
    // A board without the address check hides the box.
    MakeDevice(kProfibus);
    EXPECT_TRUE(Shows(RunPage("dump 1109\n").Ctl(1109), "visible=0"));
}

TEST_F(ProfibusPageTest, HighestStationAddressLimitsTheAddress) {
    MakeDevice(kCard, {{"ts_adr", "40"}});
    // The stored address 40 lies above the newly chosen highest address 31, which becomes the
    // upper end of the range in the message.
    const Transcript t = RunPage("select 1002 31\ndump 1044\nok\n");
    const std::vector<std::string> boxes = t.All("msgbox ");
    ASSERT_GE(boxes.size(), 2u) << t.Text();
    EXPECT_EQ(boxes[0].substr(0, boxes[0].find(" lang=")),
              "msgbox caption=\"Warning\" text=\"The value of 'Address:' is too large. It must lie within "
              "the range "
              "[0 - 31].\\n\\nPlease modify your entry.\" style=0x4040 help=64");
    EXPECT_NE(boxes[1].find("caption=\"Error\""), std::string::npos) << boxes[1];
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"40\"")) << t.Ctl(1044);
    // The conflict blocks the whole page: the new highest address is not stored either.
    EXPECT_TRUE(PageChanges(t).empty()) << t.Text();
}

TEST_F(ProfibusPageTest, DefaultReappliesTheTemplatesProfile) {
    MakeDevice(kCard);
    // Control 12321 is the Default button. Selecting Standard first makes the device differ from
    // its template, so there is something to bring back.
    const Transcript t = RunPage("select 1007 Standard\nclick 12321\ndump 1007\n");
    // After the template is back, its profile's set is applied once more for the stored rate.
    const std::vector<std::string> changes = PageChanges(t);
    // The is_default entry marks the point where the template's values are back. Only later
    // changes count, because restoring the template may itself write the same values.
    const auto reset =
        std::find(changes.begin(), changes.end(), std::string("writendi T is_default \"true\""));
    // Without the marker, reset + 1 below would go past the end.
    ASSERT_NE(reset, changes.end()) << t.Text();
    const std::vector<std::string> after(reset + 1, changes.end());
    EXPECT_NE(std::find(after.begin(), after.end(), Written("busparam", "0")), after.end()) << t.Text();
    EXPECT_NE(std::find(after.begin(), after.end(), Written("tslot", "100")), after.end()) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1007), "sel=0")) << t.Ctl(1007);
}

TEST_F(ProfibusPageTest, ReadOnlySheetWritesNothing) {
    // Standard with DP_MODE "false" is the state in which the network configuration would normally
    // be enabled, so the disabled controls below must come from the read-only mode.
    MakeDevice(kProfibus, {{"busparam", "1"}, {"DP_MODE", "false"}});
    SetNdi("OpenConnection", "true");
    SetNdi("KVCF_Register#", "0");
    const Transcript t = RunPage("tab 1\ntab 0\ndump\ncancel\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    // This filter drops only the port and modem values. A write of the remembered page index would
    // still fail the check.
    EXPECT_TRUE(t.ChangesBesidesLocalConnection().empty()) << t.Text();
    // Coming back to the page does not enable what the read-only mode disabled.
    for (int id : {1044, 1048, 1075, 1006, 1002, 1007, 1001, 1051, 1049, 1050, 1055, 1056})
        EXPECT_TRUE(Shows(t.Ctl(id), "enabled=0")) << t.Ctl(id);
    EXPECT_EQ(t.lines.back(), "result 2");
}

TEST_F(ProfibusPageTest, GarbledStoredValuesShowAndCrashNothing) {
    // Each value is one the page cannot interpret, and the page has to open with all of them at
    // once.
    MakeDevice(kCard, {{"busparam", "9"},
                       {"baudrate", "zz"},
                       {"ts_adr", ""},
                       {"n_master", "abc"},
                       {"highest_adr", "x"},
                       {"DP_MODE", "maybe"},
                       {"LOC_SUBNET_NB", "-"}});
    const Transcript t = RunPage("dump\nok\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    // No profile matches: none selected, no network configuration, nothing written for them.
    EXPECT_TRUE(Shows(t.Ctl(1007), "sel=-1")) << t.Ctl(1007);
    EXPECT_TRUE(Shows(t.Ctl(1051), "enabled=0")) << t.Ctl(1051);
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"\"")) << t.Ctl(1044);
    const std::vector<std::string> changes = PageChanges(t);
    // OK leaves the unreadable values as they are instead of replacing them with defaults the user
    // never chose.
    for (const char* name : {"busparam", "n_master", "n_slaves", "DP_MODE", "ttr", "ts_adr"})
        EXPECT_FALSE(Mentions(changes, name)) << name << "\n" << t.Text();
    // OK is accepted: the unreadable master count is not checked while the network configuration
    // is disabled.
    EXPECT_EQ(t.lines.back(), "result 1");
}

TEST_F(ProfibusPageTest, OnlyWholeDecimalNumbersInRangeAreStored) {
    // Anything else in a field gets its range message with the focus on it, and nothing is
    // stored; the empty field counts as 0.
    struct Case {
        const char* name;
        const char* profile;
        const char* script;
        int field;         // the field that keeps the focus, 0: none refused
        const char* param; // checked in the store afterwards
        const char* after;
    } const cases[] = {
        {"address with letters", "1", "type 1044 12abc\nok\n", 1044, "ts_adr", "3"},
        {"address in hexadecimal", "1", "type 1044 0x10\nok\n", 1044, "ts_adr", "3"},
        {"address with a blank", "1", "type 1044 \" 7\"\nok\n", 1044, "ts_adr", "3"},
        {"masters in hexadecimal", "1", "type 1049 0x10\nok\n", 1049, "n_master", "2"},
        {"Tqui not a number", "3", "click 1001\ntype 1025 abc\nok\ncancel\n", 1025, "tqui", "0"},
        {"empty address", "1", "type 1044 \"\"\nok\n", 0, "ts_adr", "0"},
        {"address with leading zeros", "1", "type 1044 007\nok\n", 0, "ts_adr", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDevice(kCard, {{"busparam", c.profile},
                           {"DP_MODE", "false"},
                           {"ts_adr", "3"},
                           {"n_master", "2"},
                           {"tqui", "0"}});
        const Transcript t = RunPage(c.script);
        EXPECT_EQ(t.exitCode, 0) << t.Text();
        EXPECT_EQ(Get(c.param), c.after) << t.Text();
        if (c.field == 0) {
            EXPECT_TRUE(t.All("msgbox ").empty()) << t.Text();
            continue;
        }
        ASSERT_EQ(t.All("msgbox ").size(), 1u) << t.Text();
        EXPECT_NE(t.All("msgbox ")[0].find("too small"), std::string::npos) << t.Text();
        EXPECT_NE(t.All("msgbox ")[0].find("help=63"), std::string::npos) << t.Text();
        EXPECT_FALSE(Mentions(PageChanges(t), "ttr")) << t.Text();
    }
}

TEST_F(ProfibusPageTest, TheNetworkConfigurationKeepsTypedCountsAndAStorableTtr) {
    struct Case {
        const char* name;
        std::initializer_list<std::pair<const char*, const char*>> values;
        const char* script;
        const char* ttr;
    } const cases[] = {
        // Untick and tick: the counts typed before stay; ttr follows them (11000 x 3 + 37000 +
        // 1100 x 20 = 92000 bit times, 89 units of 1024).
        {"untick and tick",
         {{"busparam", "1"}, {"DP_MODE", "false"}},
         "type 1049 3\ntype 1055 20\nclick 1051\nclick 1051\nok\n",
         "89"},
        // Universal at 750 kbit/s with one master and no slave computes 0: the smallest ttr instead.
        {"below the smallest ttr",
         {{"busparam", "2"}, {"DP_MODE", "false"}, {"baudrate", "6"}},
         "type 1049 1\ntype 1055 0\nok\n",
         "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDevice(kCard, c.values);
        const Transcript t = RunPage(c.script);
        EXPECT_EQ(t.exitCode, 0) << t.Text();
        EXPECT_EQ(Get("ttr"), c.ttr) << t.Text();
        for (const std::string& change : PageChanges(t))
            EXPECT_EQ(change.find(" ttr \"0\""), std::string::npos) << t.Text();
    }
    // The stored minimum is one the bus parameter page takes without a word.
    Set("busparam", "3");
    const Transcript t = RunPage("click 1001\nok\n");
    EXPECT_TRUE(t.Has("sheet \"Bus Profile User-defined\" pages=[\"Bus Parameters\"]")) << t.Text();
    EXPECT_TRUE(t.All("msgbox ").empty()) << t.Text();
}

TEST_F(ProfibusPageTest, AProfileTheStoreCannotApplyLeavesTheFormerOneSelected) {
    MakeDevice(kCard, {{"busparam", "0"}});
    K4StoreSetFailure("KVCF_LogDeviceEnumSetProfile", kDevice, 1013);
    const Transcript t = RunPage("select 1007 Standard\ndump 1007\nok\n");
    K4StoreClearFailures();
    ASSERT_EQ(t.All("msgbox ").size(), 1u) << t.Text();
    EXPECT_NE(t.All("msgbox ")[0].find("help=67"), std::string::npos) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1007), "sel=0")) << t.Ctl(1007);
    EXPECT_FALSE(Mentions(PageChanges(t), "busparam")) << t.Text();
    EXPECT_EQ(Get("busparam"), "0");
}

TEST_F(ProfibusPageTest, StoredValuesTheBoxesDoNotOfferStayUnlessChosen) {
    // Universal has no set for 3 Mbit/s, and "abc" is no highest address: the boxes show their
    // first choice in their place, and an OK that did not touch them keeps what is stored.
    MakeDevice(kCard, {{"busparam", "2"}, {"baudrate", "8"}, {"highest_adr", "abc"}});
    Transcript t = RunPage("dump\nok\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1006), "sel=0")) << t.Ctl(1006);
    EXPECT_TRUE(Shows(t.Ctl(1002), "sel=0")) << t.Ctl(1002);
    EXPECT_EQ(Get("baudrate"), "8");
    EXPECT_EQ(Get("highest_adr"), "abc");
    EXPECT_FALSE(Mentions(PageChanges(t), "baudrate")) << t.Text();
    EXPECT_FALSE(Mentions(PageChanges(t), "highest_adr")) << t.Text();
    // Chosen, also the item that stood in, it is stored like any choice.
    t = RunPage("select 1002 #0\nok\n");
    EXPECT_EQ(Get("highest_adr"), "15") << t.Text();
}

TEST_F(ProfibusPageTest, AReadOnlySheetDoesNotAskToCorrectAnAddressAboveTheLimit) {
    MakeDevice(kCard, {{"ts_adr", "40"}, {"highest_adr", "31"}});
    SetNdi("OpenConnection", "true");
    const Transcript t = RunPage("dump 1044\ncancel\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    EXPECT_TRUE(t.All("msgbox ").empty()) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"40\" enabled=0")) << t.Ctl(1044);
    // Writable, the same device is warned about at once.
    SetNdi("OpenConnection", "false");
    EXPECT_EQ(RunPage("cancel\n").All("msgbox ").size(), 1u);
}

} // namespace
} // namespace pages_test
