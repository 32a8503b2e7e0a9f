// The MPI page driven as a user would in the main sheet: the rate stored as soon as it is chosen,
// the writes when the page is left and on OK, the highest station address limiting the address,
// the replication device removed on Cancel, and a read-only sheet that writes and deletes nothing.
#include <gtest/gtest.h>

#include <memory>

#include "panel/k4epmpix/ShtProps.h"
#include "tests/panel/k4epmpix/pages/PageFixture.h"

namespace pages_test {
namespace {

constexpr const char* kAdapter = "PC Adapter(MPI)"; // the MPI page and the local connection page
constexpr const char* kCard = "PROFIBUS card(MPI)"; // the MPI page alone
constexpr const char* kReplication = "KVCF_TEMP_LOG_DEVICE____REPLICATION";

class MpiPageTest : public PageTest {
protected:
    Transcript RunPage(const std::string& script) {
        return Run(script, [] {
            CPropSheetProperties sheet(kDevice, kDevice, nullptr, 0);
            return static_cast<int>(sheet.DoModal());
        });
    }
    static void MakeReplicationDevice() {
        ASSERT_EQ(K4StoreCreateDevice(kReplication), 0);
        ASSERT_EQ(LogDeviceSetValue(kReplication, "CP_TYPE", "MPI"), 0);
    }
    static bool ReplicationDeviceExists() {
        std::string value;
        return LogDeviceGetValue(kReplication, "CP_TYPE", value) == 0;
    }
    // Another program that sets the address to 21 and the time-out to 30 s once, as soon as the
    // page has stored a new rate; returns the observer to remove.
    static int OtherProgramAfterTheRate() {
        auto bWritten = std::make_shared<bool>(false);
        return K4StoreAddObserver(
            [bWritten](K4StoreChange, const std::string&, const std::string& name, const std::string&) {
                if (name != "baudrate" || *bWritten)
                    return;
                *bWritten = true;
                LogDeviceSetValue(kDevice, "ts_adr", "21");
                LogDeviceSetValue(kDevice, "L4_TIMEOUT", "30");
            });
    }
};

// The writes of the MPI page's own parameters, in order.
std::vector<std::string> MpiWrites(const Transcript& t) {
    std::vector<std::string> writes;
    for (const std::string& c : t.Changes())
        for (const char* name : {"ts_adr", "soft_entry", "L4_TIMEOUT", "baudrate", "highest_adr"})
            if (c.rfind(std::string("write T ") + name + " ", 0) == 0)
                writes.push_back(c);
    return writes;
}

TEST_F(MpiPageTest, BindsTheStoredValues) {
    MakeDevice(kCard, {{"ts_adr", "5"}, {"soft_entry", "yes"}, {"L4_TIMEOUT", "30"}, {"baudrate", "7"}});
    SetNdi("KVCF_Register#", "0");
    const Transcript t = RunPage("dump\n");
    EXPECT_TRUE(t.Has("sheet \"T\" pages=[\"MPI\"]")) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"5\"")) << t.Ctl(1044);
    EXPECT_TRUE(Shows(t.Ctl(1048), "checked=0")) << t.Ctl(1048);
    EXPECT_TRUE(Shows(t.Ctl(1075), "text=\"30 s\"")) << t.Ctl(1075);
    EXPECT_TRUE(Shows(t.Ctl(1006), "text=\"1.5 Mbit/s\"")) << t.Ctl(1006);
    EXPECT_TRUE(Shows(t.Ctl(1006), "items=[\"19.2 kbit/s\",\"187.5 kbit/s\",\"1.5 Mbit/s\"]")) << t.Ctl(1006);
    EXPECT_TRUE(Shows(t.Ctl(1002), "text=\"31\"")) << t.Ctl(1002);
    EXPECT_TRUE(Shows(t.Ctl(1070), "text=\"Station Parameters\"")) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1071), "text=\"Network Parameters\"")) << t.Text();
    EXPECT_TRUE(t.Changes().empty()) << t.Text();
}

TEST_F(MpiPageTest, WhatAnotherProgramStoresWhileTheSheetIsOpenIsKept) {
    // Another program sets the address to 21 and the time-out to 30 s while the sheet is open (as
    // soon as the page has stored the new rate); the user changes the highest address, or the
    // address as well.
    struct Case {
        const char* name;
        const char* script;
        const char* address;
        const char* highest;
        std::size_t questions;
    } const cases[] = {
        {"the user changes another value", "select 1006 1.5 Mbit/s\nselect 1002 63\nok\n", "21", "63", 0},
        {"the user changes the address too, No", "select 1006 1.5 Mbit/s\ntype 1044 9\nanswer no\nok\n", "21",
         "31", 1},
        {"the user changes the address too, Yes", "select 1006 1.5 Mbit/s\ntype 1044 9\nanswer yes\nok\n",
         "9", "31", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDevice(kCard, {{"ts_adr", "3"}, {"L4_TIMEOUT", "10"}, {"highest_adr", "31"}});
        const int other = OtherProgramAfterTheRate();
        const Transcript t = RunPage(c.script);
        K4StoreRemoveObserver(other);
        EXPECT_EQ(t.lines.back(), "result 1") << t.Text();
        EXPECT_EQ(Get("ts_adr"), c.address) << t.Text();
        EXPECT_EQ(Get("L4_TIMEOUT"), "30") << t.Text();
        EXPECT_EQ(Get("baudrate"), "7") << t.Text();
        EXPECT_EQ(Get("highest_adr"), c.highest) << t.Text();
        const std::vector<std::string> questions = t.All("msgbox ");
        ASSERT_EQ(questions.size(), c.questions) << t.Text();
        if (c.questions != 0) {
            EXPECT_NE(questions[0].find("another program changed 'Address' from '3' to '21'. You chose '9'."),
                      std::string::npos)
                << questions[0];
            EXPECT_NE(questions[0].find("help=120"), std::string::npos) << questions[0];
        }
    }
}

TEST_F(MpiPageTest, BackOnThePageUntouchedFieldsShowWhatAnotherProgramStored) {
    MakeDevice(kAdapter, {{"ts_adr", "3"}, {"L4_TIMEOUT", "10"}});
    SetNdi("KVCF_Register#", "0");
    const int other = OtherProgramAfterTheRate();
    // The address typed by the user stays; the untouched time-out shows the other program's.
    const Transcript t = RunPage("type 1044 9\nselect 1006 1.5 Mbit/s\ntab 1\ntab 0\ndump 1044\ndump 1075\n");
    K4StoreRemoveObserver(other);
    EXPECT_TRUE(Shows(t.Ctl(1075), "text=\"30 s\"")) << t.Text();
    // Leaving the page stored the user's address (its question: unanswered, No keeps 21), and
    // the field shows what is kept.
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"21\"")) << t.Text();
    EXPECT_EQ(Get("ts_adr"), "21");
    EXPECT_EQ(Get("L4_TIMEOUT"), "30");
}

TEST_F(MpiPageTest, NewRateIsStoredTheMomentItIsChosen) {
    MakeDevice(kCard);
    const Transcript t = RunPage("select 1006 1.5 Mbit/s\ndump 12321\n");
    // The script ends with Cancel: the rate is in the store all the same (the store applies it as
    // a profile, then the combo box writes its value once more).
    const std::vector<std::string> writes = MpiWrites(t);
    ASSERT_FALSE(writes.empty()) << t.Text();
    for (const std::string& w : writes)
        EXPECT_EQ(w, Written("baudrate", "7")) << t.Text();
    EXPECT_EQ(Get("baudrate"), "7");
    EXPECT_TRUE(Shows(t.Ctl(12321), "enabled=1")) << t.Ctl(12321);
    EXPECT_EQ(t.lines.back(), "result 2");
}

TEST_F(MpiPageTest, LeavingThePageStoresItsValuesAndOkStoresThemAgain) {
    MakeDevice(kAdapter);
    SetNdi("KVCF_Register#", "0");
    Transcript t = RunPage("type 1044 7\nclick 1048\nselect 1075 3 s\nselect 1002 63\ntab 1\n");
    // The rate was not touched: it is not written.
    const std::vector<std::string> leave = {Written("ts_adr", "7"), Written("soft_entry", "1"),
                                            Written("L4_TIMEOUT", "3"), Written("highest_adr", "63")};
    EXPECT_EQ(MpiWrites(t), leave) << t.Text();
    EXPECT_EQ(Get("ts_adr"), "7");

    MakeDevice(kAdapter);
    t = RunPage("type 1044 9\nok\n");
    // OK leaves the page first (which stores the address) and then writes what changed since:
    // nothing more.
    std::vector<std::string> expected = {Written("ts_adr", "9")};
    EXPECT_EQ(MpiWrites(t), expected) << t.Text();
    EXPECT_EQ(t.lines.back(), "result 1");
}

TEST_F(MpiPageTest, HighestStationAddressBelowTheAddressWarnsAndLeavingIsRefused) {
    MakeDevice(kCard, {{"ts_adr", "40"}, {"highest_adr", "126"}});
    const Transcript t = RunPage("select 1002 31\ndump 1044\ndump 1047\nok\ndump 1044\n");
    const std::vector<std::string> boxes = t.All("msgbox ");
    ASSERT_EQ(boxes.size(), 2u) << t.Text();
    const std::string range = "The value of 'Address:' is too large. It must lie within the range [0 - 31].";
    EXPECT_NE(boxes[0].find("caption=\"Warning\" text=\"" + range), std::string::npos) << boxes[0];
    EXPECT_NE(boxes[1].find("caption=\"Error\" text=\"" + range), std::string::npos) << boxes[1];
    // The field keeps what it showed; the spin button stops at the new limit.
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"40\"")) << t.Ctl(1044);
    EXPECT_TRUE(Shows(t.Ctl(1044), "focus=1")) << t.Ctl(1044);
    EXPECT_TRUE(MpiWrites(t).empty()) << t.Text();
    EXPECT_EQ(t.lines.back(), "result 2");
}

TEST_F(MpiPageTest, CancelRemovesTheReplicationDevice) {
    MakeDevice(kCard);
    MakeReplicationDevice();
    Transcript t = RunPage("cancel\n");
    EXPECT_TRUE(t.Has(std::string("deletedevice ") + kReplication)) << t.Text();
    EXPECT_FALSE(ReplicationDeviceExists());
    // Asked whether the key exists or not.
    t = RunPage("cancel\n");
    EXPECT_EQ(t.lines.back(), "result 2") << t.Text();
    // OK leaves it.
    MakeReplicationDevice();
    t = RunPage("ok\n");
    EXPECT_TRUE(ReplicationDeviceExists());
}

TEST_F(MpiPageTest, ReadOnlySheetWithAnAddressAboveTheLimitWritesAndDeletesNothing) {
    MakeDevice(kAdapter, {{"ts_adr", "40"}, {"highest_adr", "31"}});
    SetNdi("OpenConnection", "true");
    SetNdi("KVCF_Register#", "0");
    MakeReplicationDevice();
    const Transcript t = RunPage("dump\ntab 1\ntab 0\ncancel\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    // The user could not act on a warning: the limit is set without one. The field is disabled
    // with everything else, and a disabled field holds the user nowhere.
    EXPECT_TRUE(t.All("msgbox ").empty()) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"40\" enabled=0")) << t.Ctl(1044);
    EXPECT_TRUE(Shows(t.Ctl(2), "text=\"&Close\"")) << t.Ctl(2);
    EXPECT_TRUE(t.ChangesBesidesLocalConnection().empty()) << t.Text();
    EXPECT_TRUE(ReplicationDeviceExists());
    EXPECT_EQ(t.lines.back(), "result 2");
}

// A sheet that only knows it must not write, with its fields left as they are.
class ReadOnlyFlagSheet : public CPropSheetProperties {
public:
    using CPropSheetProperties::CPropSheetProperties;
    BOOL OnInitDialog() override {
        const BOOL bResult = CPropSheetProperties::OnInitDialog();
        m_bReadOnly = TRUE;
        return bResult;
    }
};

TEST_F(MpiPageTest, TheAddressIsCheckedAlsoWhenNothingMayBeWritten) {
    MakeDevice(kAdapter, {{"ts_adr", "5"}, {"highest_adr", "31"}});
    SetNdi("KVCF_Register#", "0");
    MakeReplicationDevice();
    const Transcript t = Run("type 1044 40\ntab 1\ndump 1044\ntype 1044 7\ntab 1\ncancel\n", [] {
        ReadOnlyFlagSheet sheet(kDevice, kDevice, nullptr, 0);
        return static_cast<int>(sheet.DoModal());
    });
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    const std::vector<std::string> boxes = t.All("msgbox ");
    ASSERT_EQ(boxes.size(), 1u) << t.Text();
    EXPECT_NE(boxes[0].find("caption=\"Error\" text=\"The value of 'Address:' is too large."),
              std::string::npos)
        << boxes[0];
    EXPECT_TRUE(Shows(t.Ctl(1044), "focus=1")) << t.Ctl(1044);
    EXPECT_TRUE(t.Has("page 1 \"Local Connection\" active")) << t.Text();
    EXPECT_EQ(t.DeviceChanges(), std::vector<std::string>{}) << t.Text();
    EXPECT_TRUE(ReplicationDeviceExists());
}

TEST_F(MpiPageTest, ReadOnlySheetLeavesEveryValue) {
    MakeDevice(kAdapter);
    SetNdi("ConfiguredByXdb", "true");
    SetNdi("KVCF_Register#", "0");
    MakeReplicationDevice();
    const Transcript t = RunPage("tab 1\ntab 0\ncancel\n");
    EXPECT_TRUE(t.ChangesBesidesLocalConnection().empty()) << t.Text();
    EXPECT_TRUE(ReplicationDeviceExists());
}

} // namespace
} // namespace pages_test
