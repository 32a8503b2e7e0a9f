// The parameter check boxes on the test page: what each box shows for a stored value and what the
// store holds after the user accepts the page.
#include "tests/panel/k4epmpix/controls/ControlsFixture.h"

#include <span>

namespace controls_test {
namespace {

// Runs the check boxes through tables of stored values and compares the state shown after binding,
// the value stored after the sheet closes and the exact list of store changes. Accept serves the
// plain and the inverse box, which differ only in parameter, control and expected rows; the
// address box has its own table because its board and soft_entry matter too. In each test that
// records changes, the recorder is created after the device is prepared, so the preparation is not
// counted.
struct CheckCase {
    const char* stored; // nullptr: the parameter is missing
    bool click;         // the user toggles the box before OK
    int shown;          // check state after binding
    const char* after;  // stored afterwards
    std::vector<std::string> writes;
};

// Binds the plain box to "flag" or the inverse box to "soft_entry" and accepts each case.
class CheckBoxTest : public ControlsTest {
protected:
    void Accept(std::span<const CheckCase> cases, bool bInvers) {
        const std::string param = bInvers ? "soft_entry" : "flag";
        for (const CheckCase& c : cases) {
            SCOPED_TRACE(std::string("stored ") + (c.stored ? c.stored : "(missing)") +
                         (c.click ? ", clicked" : ""));
            // All cases share one device, so the value left by the case before must go first.
            // Otherwise the nullptr row would find the "false" that the "yes" row stored and would
            // expect a write that never comes.
            LogDeviceDelValue(kDevice, param.c_str());
            MakeDevice("L2", "*BARE");
            if (c.stored)
                Set(param, c.stored);
            ControlsSetup setup = Bind();
            (bInvers ? setup.invers : setup.flag) = param;
            CControlsTestPage page(setup);
            CParamCheckBox& box = bInvers ? page.m_invers : page.m_flag;
            Changes changes;
            // The first step runs after OnInitDialog has bound the box and before a click or OK
            // can change it, so it sees the state that came from the stored value alone.
            std::vector<Step> steps{[&](CControlsTestPage&) { EXPECT_EQ(box.GetCheck(), c.shown); }};
            if (c.click)
                steps.push_back(Click(bInvers ? IDC_TEST_INVERS : IDC_TEST_FLAG));
            steps.push_back(Ok());
            EXPECT_EQ(Run(page, steps), IDOK);
            // The page keeps the result of Read from binding time, so it equals the shown state
            // even in rows where the user clicks afterwards.
            EXPECT_EQ(bInvers ? page.m_nInversRead : page.m_nFlagRead, c.shown);
            EXPECT_EQ(Get(param), c.after);
            EXPECT_EQ(changes.lines, c.writes);
        }
    }
};

TEST_F(CheckBoxTest, CheckBoxStoresTrueOrFalseOnlyWhenItChanged) {
    // A box nobody touched stores nothing, whatever text it stands for: the store keeps it.
    const CheckCase cases[] = {
        {"TRUE", false, BST_CHECKED, "TRUE", {}},
        {"true", true, BST_CHECKED, "false", {"write flag false"}},
        {"1", false, BST_UNCHECKED, "1", {}},
        {"1", true, BST_UNCHECKED, "true", {"write flag true"}},
        {"yes", false, BST_UNCHECKED, "yes", {}},
        {nullptr, false, BST_UNCHECKED, kNone, {}},
        {nullptr, true, BST_UNCHECKED, "true", {"write flag true"}},
        {"False", false, BST_UNCHECKED, "False", {}},
        {"False", true, BST_UNCHECKED, "true", {"write flag true"}},
    };
    Accept(cases, false);
}

TEST_F(CheckBoxTest, InverseBoxShowsYesUncheckedAndWritesItsDigitWhenChanged) {
    const CheckCase cases[] = {
        {"yes", false, BST_UNCHECKED, "yes", {}},
        {"YES", true, BST_UNCHECKED, "0", {"write soft_entry 0"}},
        // Its own digit for an unchecked box reads back unchecked; every other text is off.
        {"1", false, BST_UNCHECKED, "1", {}},
        {"1", true, BST_UNCHECKED, "0", {"write soft_entry 0"}},
        {"no", false, BST_CHECKED, "no", {}},
        {"2", true, BST_CHECKED, "1", {"write soft_entry 1"}},
        {"0", true, BST_CHECKED, "1", {"write soft_entry 1"}},
        {nullptr, false, BST_CHECKED, kNone, {}},
        {nullptr, true, BST_CHECKED, "1", {"write soft_entry 1"}},
    };
    Accept(cases, true);
}

TEST_F(ControlsTest, InverseBoxKeepsTheUsersChoiceAcrossOpenings) {
    // Checked by the user, the box stores "0" and comes back checked; left unchecked it keeps
    // "yes" and comes back unchecked.
    const struct {
        bool check;
        const char* stored;
        int next;
    } cases[] = {{true, "0", BST_CHECKED}, {false, "yes", BST_UNCHECKED}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.check ? "checked" : "unchecked");
        MakeDevice("L2", "*BARE", {{"soft_entry", "yes"}});
        ControlsSetup setup = Bind();
        setup.invers = "soft_entry";
        {
            CControlsTestPage page(setup);
            EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                                     if ((p.m_invers.GetCheck() == BST_CHECKED) != c.check) {
                                         EXPECT_EQ(afx::Driver::Click(IDC_TEST_INVERS), "");
                                     }
                                 },
                                 Ok()}),
                      IDOK);
        }
        EXPECT_EQ(Get("soft_entry"), c.stored);
        CControlsTestPage again(setup);
        EXPECT_EQ(Run(again, {Cancel()}), IDCANCEL);
        EXPECT_EQ(again.m_nInversRead, c.next);
    }
}

// Cancel does not reach OnOK, so the toggled box is dropped and the store keeps the original "yes"
// rather than a digit.
TEST_F(ControlsTest, InverseBoxWritesNothingOnCancel) {
    MakeDevice("L2", "*BARE", {{"soft_entry", "yes"}});
    ControlsSetup setup = Bind();
    setup.invers = "soft_entry";
    CControlsTestPage page(setup);
    Changes changes;
    EXPECT_EQ(Run(page, {Click(IDC_TEST_INVERS), Cancel()}), IDCANCEL);
    EXPECT_TRUE(changes.lines.empty());
    EXPECT_EQ(Get("soft_entry"), "yes");
}

struct AddrCase {
    const char* board; // nullptr: no DeviceID
    const char* softEntry;
    const char* stored;
    bool visible;
    bool enabled;
    int shown;
    // Kept apart from shown because a hidden or disabled box returns 1 from Read while its check
    // state is still BST_UNCHECKED.
    int readResult;
    const char* after;
    std::vector<std::string> writes;
};

TEST_F(ControlsTest, AddressCheckBoxFollowsTheBoardAndSoftEntry) {
    const AddrCase cases[] = {
        // Boards without the attribute, or with any text but "true": hidden, never written.
        {"*BARE", nullptr, "true", false, true, BST_UNCHECKED, 1, "true", {}},
        {"*CHKYES", nullptr, "true", false, true, BST_UNCHECKED, 1, "true", {}},
        {nullptr, nullptr, "true", false, true, BST_UNCHECKED, 1, "true", {}},
        {"*UNKNOWN", nullptr, "true", false, true, BST_UNCHECKED, 1, "true", {}},
        // Fixed: disabled, not read; nobody can change it, so nothing is written.
        {"*CHK", "NO", "true", true, false, BST_UNCHECKED, 1, "true", {}},
        {"*CHK", "no", "false", true, false, BST_UNCHECKED, 1, "false", {}},
        {"*CHK", "no", nullptr, true, false, BST_UNCHECKED, 1, kNone, {}},
        // Available and free: a plain check box. Only the word "no" fixes the check, not the
        // inverse box's digit "0".
        {"*CHK", "yes", "true", true, true, BST_CHECKED, BST_CHECKED, "true", {}},
        {"*CHK", "0", "true", true, true, BST_CHECKED, BST_CHECKED, "true", {}},
        {"*CHK", "2", nullptr, true, true, BST_UNCHECKED, BST_UNCHECKED, kNone, {}},
        {"*CHKUPPER", nullptr, "TRUE", true, true, BST_CHECKED, BST_CHECKED, "TRUE", {}},
        {"*CHKUPPER", "1", nullptr, true, true, BST_UNCHECKED, BST_UNCHECKED, kNone, {}},
    };
    int nDevice = 0;
    for (const AddrCase& c : cases) {
        SCOPED_TRACE(std::string("board ") + (c.board ? c.board : "(none)") + ", soft_entry " +
                     (c.softEntry ? c.softEntry : "(missing)") + ", stored " +
                     (c.stored ? c.stored : "(missing)"));
        // A fresh device per case: the board and soft_entry come and go.
        const std::string device = "ADDR" + std::to_string(++nDevice);
        ASSERT_EQ(K4StoreCreateDevice(device.c_str()), 0);
        auto set = [&](const char* name, const char* value) {
            if (value) {
                ASSERT_EQ(LogDeviceSetValue(device.c_str(), name, value), 0);
            }
        };
        set("CP_TYPE", "L2");
        set("DeviceID", c.board);
        set("soft_entry", c.softEntry);
        set("check_own_addr", c.stored);
        ControlsSetup setup = Bind();
        setup.device = device;
        setup.chkAddr = "check_own_addr";
        CControlsTestPage page(setup);
        Changes changes;
        EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                                 EXPECT_EQ(p.m_chkAddr.IsWindowVisible() != FALSE, c.visible);
                                 EXPECT_EQ(p.m_chkAddr.IsWindowEnabled() != FALSE, c.enabled);
                                 EXPECT_EQ(p.m_chkAddr.GetCheck(), c.shown);
                             },
                             Ok()}),
                  IDOK);
        EXPECT_EQ(page.m_nChkAddrRead, c.readResult);
        std::string value;
        EXPECT_EQ(LogDeviceGetValue(device.c_str(), "check_own_addr", value) == 0 ? value : kNone, c.after);
        EXPECT_EQ(changes.lines, c.writes);
    }
}

TEST_F(ControlsTest, AddressCheckBoxIsHiddenAgainWhenAcceptedWithoutSupport) {
    MakeDevice("L2", "*CHK", {{"check_own_addr", "true"}});
    ControlsSetup setup = Bind();
    setup.chkAddr = "check_own_addr";
    CControlsTestPage page(setup);
    Changes changes;
    EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                             EXPECT_TRUE(p.m_chkAddr.IsWindowVisible());
                             // The board loses the check while the page is open.
                             Set("DeviceID", "*BARE");
                             // Unchecked differs from the stored "true", so a visible box would
                             // write "false" here. That makes the missing write below proof that
                             // Write looked at the board again.
                             p.m_chkAddr.SetCheck(BST_UNCHECKED);
                             p.m_chkAddr.Write();
                             EXPECT_FALSE(p.m_chkAddr.IsWindowVisible());
                         },
                         Cancel()}),
              IDCANCEL);
    // The one recorded change is the step's own DeviceID. Closing with Cancel keeps OnOK from
    // calling Write a second time.
    EXPECT_EQ(changes.lines, std::vector<std::string>{"write DeviceID *BARE"});
    EXPECT_EQ(Get("check_own_addr"), "true");
}

} // namespace
} // namespace controls_test
