// The parameter combo boxes on the test page: the choices they offer, the item they show for a
// stored value, what the store holds after OK, the rate filter of the bus profile and the profile
// application with its failure message.
#include "tests/panel/k4epmpix/controls/ControlsFixture.h"

#include "panel/k4epmpix/resource.h"

namespace controls_test {
namespace {

using Texts = std::vector<std::string>;

struct ComboCase {
    const char* param;
    const char* stored; // nullptr: missing
    int select;         // item the user picks, -1 none
    Texts items;
    const char* shown;
    const char* readResult;
    const char* after;
    Texts writes;
};

TEST_F(ControlsTest, AverageListShowsTheStoredChoiceAndWritesItWhenChosen) {
    const ComboCase cases[] = {
        // No item has the value: the first stands in for it; untouched, the store keeps its value.
        {"choice", "5", -1, {"one", "two", "three"}, "one", "5", "5", {}},
        // Chosen by the user, also the item that stood in, it is stored.
        {"choice", "5", 0, {"one", "two", "three"}, "one", "5", "1", {"write choice 1"}},
        {"choice", "5", 1, {"one", "two", "three"}, "one", "5", "2", {"write choice 2"}},
        {"choice", nullptr, -1, {"one", "two", "three"}, "one", "", kNone, {}},
        // Equal ignoring case: shown, and kept as stored.
        {"word", "abc", -1, {"letters", "a/b", ""}, "letters", "abc", "abc", {}},
        {"choice", "2", -1, {"one", "two", "three"}, "two", "2", "2", {}},
        {"choice", "2", 2, {"one", "two", "three"}, "two", "2", "3", {"write choice 3"}},
        // Two entries with one value: the first of them.
        {"twin", "7", -1, {"first seven", "second seven", "eight"}, "first seven", "7", "7", {}},
        // A parameter without choices: empty box, nothing written.
        {"unlisted", "9", -1, {}, kNone, "9", "9", {}},
    };
    for (const ComboCase& c : cases) {
        SCOPED_TRACE(std::string(c.param) + " stored " + (c.stored ? c.stored : "(missing)"));
        LogDeviceDelValue(kDevice, c.param);
        MakeDevice("L2", "*BARE");
        if (c.stored)
            Set(c.param, c.stored);
        ControlsSetup setup = Bind();
        setup.average = c.param;
        CControlsTestPage page(setup);
        Changes changes;
        std::vector<Step> steps{[&](CControlsTestPage& p) {
            EXPECT_EQ(Items(p.m_average), c.items);
            EXPECT_EQ(Selected(p.m_average), c.shown);
        }};
        if (c.select >= 0)
            steps.push_back(Select(IDC_TEST_AVERAGE, c.select));
        steps.push_back(Ok());
        EXPECT_EQ(Run(page, steps), IDOK);
        EXPECT_STREQ(page.m_sAverageRead, c.readResult);
        EXPECT_EQ(Get(c.param), c.after);
        EXPECT_EQ(changes.lines, c.writes);
    }
}

TEST_F(ControlsTest, EntriesSplitAtTheFirstSlash) {
    MakeDevice("L2", "*BARE");
    ControlsSetup setup = Bind();
    setup.average = "word";
    CControlsTestPage page(setup);
    EXPECT_EQ(Run(page, {[](CControlsTestPage& p) {
                             EXPECT_EQ(Values(p.m_average.m_list), (Texts{"ABC", "x", "plain"}));
                             EXPECT_EQ(Items(p.m_average), (Texts{"letters", "a/b", ""}));
                             // The page may add entries of its own; the index is the new item's.
                             EXPECT_EQ(p.m_average.AddEntry("255/USB"), 3);
                             EXPECT_EQ(p.m_average.SelectValue("usb"), -1);
                             EXPECT_EQ(p.m_average.SelectValue("255"), 3);
                             EXPECT_EQ(Selected(p.m_average), "USB");
                             EXPECT_EQ(p.m_average.SelectValue("nothing"), -1);
                             EXPECT_EQ(Selected(p.m_average), "USB");
                             p.m_average.Clear();
                             EXPECT_TRUE(Items(p.m_average).empty());
                             EXPECT_TRUE(p.m_average.m_list.IsEmpty());
                         },
                         Cancel()}),
              IDCANCEL);
}

TEST_F(ControlsTest, ReadValueShowsTheStoredValueAgainWithoutRebuildingTheChoices) {
    // The user picks "three"; then the store changes under the page and the page shows it again.
    // The combo box falls back to its first item, the list box keeps what it had.
    struct Case {
        bool list;
        const char* storedLater; // nullptr: deleted
        const char* shown;
    } const cases[] = {
        {false, "2", "two"}, {false, "9", "one"},  {false, nullptr, "one"},
        {true, "2", "two"},  {true, "9", "three"}, {true, nullptr, "three"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.list ? "list" : "combo") + ", later " +
                     (c.storedLater ? c.storedLater : "(deleted)"));
        MakeDevice("L2", "*BARE", {{"choice", "1"}});
        ControlsSetup setup = Bind();
        (c.list ? setup.list : setup.average) = "choice";
        CControlsTestPage page(setup);
        CWnd& box = c.list ? static_cast<CWnd&>(page.m_list) : static_cast<CWnd&>(page.m_average);
        EXPECT_EQ(Run(page, {Select(c.list ? IDC_TEST_LIST : IDC_TEST_AVERAGE, 2),
                             [&](CControlsTestPage& p) {
                                 if (c.storedLater)
                                     Set("choice", c.storedLater);
                                 else
                                     LogDeviceDelValue(kDevice, "choice");
                                 const CString sRead =
                                     c.list ? p.m_list.ReadValue() : p.m_average.ReadValue();
                                 EXPECT_STREQ(sRead, c.storedLater ? c.storedLater : "");
                                 EXPECT_EQ(Items(box), (Texts{"one", "two", "three"}));
                                 EXPECT_EQ(Selected(box), c.shown);
                             },
                             Cancel()}),
                  IDCANCEL);
    }
}

TEST_F(ControlsTest, SpecializedListTakesTheBoardsChoices) {
    MakeDevice("L2", "*CHK", {{"L4_TIMEOUT", "10"}});
    ControlsSetup setup = Bind();
    setup.average = "L4_TIMEOUT";
    setup.specialized = "L4_TIMEOUT";
    CControlsTestPage page(setup);
    Changes changes;
    EXPECT_EQ(Run(page, {[](CControlsTestPage& p) {
                             // The board allows only two of the global choices: both lists keep
                             // to them, each with its own texts.
                             EXPECT_EQ(Items(p.m_average), (Texts{"10 s", "30 s"}));
                             EXPECT_EQ(Items(p.m_specialized), (Texts{"10 s (card)", "30 s (card)"}));
                             EXPECT_EQ(Selected(p.m_specialized), "10 s (card)");
                         },
                         Select(IDC_TEST_SPECIALIZED, 1), Cancel()}),
              IDCANCEL);
    EXPECT_TRUE(changes.lines.empty());
    EXPECT_EQ(Get("L4_TIMEOUT"), "10");
}

struct RateCase {
    const char* busparam; // nullptr: missing
    const char* baudrate;
    Texts values;
    const char* shown;
    const char* after;
};

TEST_F(ControlsTest, BaudrateOffersTheRatesOfTheStoredBusProfile) {
    const RateCase cases[] = {
        {"user", "7", {"0", "1", "2", "7"}, "1.5 Mbit/s", "7"},
        {"USER", "0", {"0", "1", "2", "7"}, "9.6 kbit/s", "0"},
        {"3", "2", {"0", "1", "2", "7"}, "93.75 kbit/s", "2"},
        {"1", "7", {"1", "2", "7"}, "1.5 Mbit/s", "7"},
        // The stored rate is not one of the profile's: the first allowed rate stands in for it, and
        // an OK that did not touch the box keeps the stored one.
        {"1", "0", {"1", "2", "7"}, "19.2 kbit/s", "0"},
        {"STD", "7", {"1", "2", "7"}, "1.5 Mbit/s", "7"}, // an older name of profile 1
        {"2", "2", {"0", "2"}, "93.75 kbit/s", "2"},
        {"0", "1", {"0", "1", "2", "7"}, "19.2 kbit/s", "1"},
        // No profile stored: no set is confirmed, nothing is offered and nothing written.
        {nullptr, "1", {}, kNone, "1"},
    };
    for (const RateCase& c : cases) {
        SCOPED_TRACE(std::string("busparam ") + (c.busparam ? c.busparam : "(missing)") + ", baudrate " +
                     c.baudrate);
        LogDeviceDelValue(kDevice, "busparam");
        MakeDevice("L2", "*BARE", {{"baudrate", c.baudrate}});
        if (c.busparam)
            Set("busparam", c.busparam);
        ControlsSetup setup = Bind();
        setup.baudrate = true;
        CControlsTestPage page(setup);
        EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                                 EXPECT_EQ(Values(p.m_baudrate.m_list), c.values);
                                 EXPECT_EQ(Selected(p.m_baudrate), c.shown);
                                 EXPECT_STREQ(p.m_baudrate.m_sParamName, "baudrate");
                             },
                             Ok()}),
                  IDOK);
        EXPECT_STREQ(page.m_sBaudrateRead, c.baudrate);
        EXPECT_EQ(Get("baudrate"), c.after);
        EXPECT_EQ(Get("busparam"), c.busparam ? c.busparam : kNone);
    }
}

TEST_F(ControlsTest, WriteProfileAppliesTheSetOrShowsTheRegistryMessage) {
    struct Case {
        int select;          // item of busparam: 0 DP, 1 Standard, 2 Universal, 3 user-defined
        const char* failure; // a store failure switched on for the profile call
        bool message;
        const char* busparam;
        const char* tslot;
    } const cases[] = {
        {1, nullptr, false, "1", "600"},
        {0, nullptr, false, "0", "300"},
        {3, nullptr, false, "3", "50"},
        // Universal has no set for 1.5 Mbit/s: the store refuses, nothing is written.
        {2, nullptr, true, "0", "50"},
        {1, "KVCF_LogDeviceEnumSetProfile", true, "0", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.select) + (c.failure ? ", store fails" : ""));
        MakeDevice("L2", "*BARE", {{"baudrate", "7"}, {"busparam", "0"}, {"tslot", "50"}});
        K4StoreClearFailures();
        if (c.failure)
            K4StoreSetFailure(c.failure, kDevice, 5);
        const std::size_t nBoxes = m_host.MessageBoxes().size();
        ControlsSetup setup = Bind();
        setup.average = "busparam";
        setup.averageSelect = ControlsSetup::AverageSelect::WriteProfile;
        CControlsTestPage page(setup);
        Changes changes;
        // The profile is applied at once; Cancel keeps what was applied.
        HWND hCombo = nullptr;
        EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) { hCombo = p.m_average.GetSafeHwnd(); },
                             Select(IDC_TEST_AVERAGE, c.select), Cancel()}),
                  IDCANCEL);
        K4StoreClearFailures();
        EXPECT_EQ(Get("busparam"), c.busparam);
        EXPECT_EQ(Get("tslot"), c.tslot);
        const auto& boxes = m_host.MessageBoxes();
        ASSERT_EQ(boxes.size() - nBoxes, c.message ? 1u : 0u);
        if (c.message) {
            const afx::MessageBoxRecord& box = boxes.back();
            EXPECT_EQ(box.text, "The Windows Registry is defective.");
            EXPECT_EQ(box.caption, "Error");
            EXPECT_EQ(box.style, MB_ICONSTOP | MB_HELP);
            EXPECT_EQ(box.helpId, IDS_REGISTRY_DEFECTIVE);
            EXPECT_EQ(box.owner, hCombo);
            EXPECT_TRUE(changes.lines.empty());
        }
    }
}

} // namespace
} // namespace controls_test
