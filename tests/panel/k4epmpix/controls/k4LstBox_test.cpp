// The parameter list boxes on the test page: the plain list without fall-back selection, and the
// bus profile list with its profiles by rate, name translation and profile application.
#include "tests/panel/k4epmpix/controls/ControlsFixture.h"

#include "panel/k4epmpix/resource.h"

namespace controls_test {
namespace {

using Texts = std::vector<std::string>;

// Each row runs the page once from opening to OK. The values behind the items are 1, 2 and 3, so a
// stored "5" matches none and the list opens without a selection, yet picking item 0 from that
// state still writes "1".
TEST_F(ControlsTest, ListBoxSelectsOnlyAStoredValueAndWritesOnlyAChange) {
    struct Case {
        const char* stored;
        // Item index the user picks; -1 leaves the list untouched.
        int select;
        // Selection on opening, before the pick; kNone when no item matches.
        const char* shown;
        const char* after;
        // Store changes expected while the page runs. An empty list proves that OK wrote nothing,
        // which the final value alone could not show.
        Texts writes;
    } const cases[] = {
        // No match: no selection, and OK leaves the stored value alone.
        {"5", -1, kNone, "5", {}},
        {"2", -1, "two", "2", {}},
        {"2", 2, "two", "3", {"write choice 3"}},
        {"5", 0, kNone, "1", {"write choice 1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("stored ") + c.stored + ", select " + std::to_string(c.select));
        MakeDevice("L2", "*BARE", {{"choice", c.stored}});
        ControlsSetup setup = Bind();
        setup.list = "choice";
        CControlsTestPage page(setup);
        // Created after MakeDevice, so the seeding of "choice" is not among the recorded lines.
        Changes changes;
        // Has to be the first step: once the pick has run, the initial selection can no longer be
        // checked.
        std::vector<Step> steps{[&](CControlsTestPage& p) {
            EXPECT_EQ(Items(p.m_list), (Texts{"one", "two", "three"}));
            EXPECT_EQ(Selected(p.m_list), c.shown);
        }};
        if (c.select >= 0)
            steps.push_back(Select(IDC_TEST_LIST, c.select));
        steps.push_back(Ok());
        EXPECT_EQ(Run(page, steps), IDOK);
        // The read result is the stored text even when no item matches it, and the later pick does
        // not alter it.
        EXPECT_STREQ(page.m_sListRead, c.stored);
        EXPECT_EQ(Get("choice"), c.after);
        EXPECT_EQ(changes.lines, c.writes);
    }
}

// The offered profiles depend on both the network type and the stored rate, so each row seeds all
// three values. What is read and what is stored are checked apart: "STD" at rate 7 reads as "1"
// and selects "Standard", while the store still holds "STD" after OK.
TEST_F(ControlsTest, BusProfileListOffersTheProfilesOfTheStoredRate) {
    struct Case {
        const char* cpType;
        const char* baudrate; // nullptr: missing
        const char* busparam;
        Texts items;
        const char* shown;
        // The translated code, which may name a profile the list does not offer: "uni" at rate 7
        // reads as "2" with nothing selected.
        const char* readResult;
        const char* after;
        Texts writes;
    } const cases[] = {
        {"L2", "7", "STD", {"DP", "Standard", "User-defined"}, "Standard", "1", "STD", {}},
        {"L2", "7", "std", {"DP", "Standard", "User-defined"}, "Standard", "1", "std", {}},
        // Only the short names are taken from the store; the long one stays as it is, unselected.
        {"L2", "7", "Standard", {"DP", "Standard", "User-defined"}, kNone, "Standard", "Standard", {}},
        {"L2", "7", "uni", {"DP", "Standard", "User-defined"}, kNone, "2", "uni", {}},
        // An older name selects its profile; untouched, it stays as it is stored.
        {"L2", "0", "USER", {"DP", "Universal", "User-defined"}, "User-defined", "3", "USER", {}},
        {"L2", "0", "dp", {"DP", "Universal", "User-defined"}, "DP", "0", "dp", {}},
        // Profile 1 has no set for 9.6 kbit/s: not offered, so nothing is selected or written.
        {"L2", "0", "1", {"DP", "Universal", "User-defined"}, kNone, "1", "1", {}},
        {"L2", nullptr, "3", {"User-defined"}, "User-defined", "3", "3", {}},
        // Descriptors for 0, 1, 2 and 4: the search stops at the missing 3.
        {"GAP", "2", "2", {"DP", "Standard", "Universal"}, "Universal", "2", "2", {}},
        {"GAP", "2", "4", {"DP", "Standard", "Universal"}, kNone, "4", "4", {}},
        // A network without descriptors: an empty list that writes nothing.
        {"MPI", "2", "0", {}, kNone, "0", "0", {}},
    };
    int nDevice = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cpType) + ", baudrate " + (c.baudrate ? c.baudrate : "(missing)") +
                     ", busparam " + c.busparam);
        // A new device per row (PROFILE1, PROFILE2 and so on) keeps values of an earlier row out,
        // so a null baudrate is really missing.
        const std::string device = "PROFILE" + std::to_string(++nDevice);
        ASSERT_EQ(K4StoreCreateDevice(device.c_str()), 0);
        ASSERT_EQ(LogDeviceSetValue(device.c_str(), "CP_TYPE", c.cpType), 0);
        if (c.baudrate) {
            ASSERT_EQ(LogDeviceSetValue(device.c_str(), "baudrate", c.baudrate), 0);
        }
        ASSERT_EQ(LogDeviceSetValue(device.c_str(), "busparam", c.busparam), 0);
        ControlsSetup setup = Bind();
        setup.device = device;
        setup.profiles = true;
        CControlsTestPage page(setup);
        Changes changes;
        EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                                 EXPECT_EQ(Items(p.m_profiles), c.items);
                                 EXPECT_EQ(Selected(p.m_profiles), c.shown);
                             },
                             Ok()}),
                  IDOK);
        EXPECT_STREQ(page.m_sProfilesRead, c.readResult);
        std::string value;
        // Read from the row's own device; a failed read counts as kNone.
        EXPECT_EQ(LogDeviceGetValue(device.c_str(), "busparam", value) == 0 ? value : kNone, c.after);
        EXPECT_EQ(changes.lines, c.writes);
    }
}

// Codes pass through, and short and long names are translated regardless of case in the rows that
// vary it. Unknown text depends on its length: the single character "x" comes back unchanged,
// while "Fast", "12" and the empty string give "0". Unlike the read of a stored value, "Standard"
// is translated here.
TEST_F(ControlsTest, ProfileCodeOfNamesAndCodes) {
    const std::pair<const char*, const char*> cases[] = {
        {"Universal", "2"}, {"2", "2"},   {"Fast", "0"}, {"DP", "0"}, {"dp", "0"}, {"Standard", "1"},
        {"std", "1"},       {"UNI", "2"}, {"User", "3"}, {"x", "x"},  {"", "0"},   {"12", "0"},
    };
    // No page or window is needed for the translation.
    CParamListBox list;
    for (const auto& [profile, code] : cases)
        EXPECT_STREQ(list.ProfileCode(profile), code) << profile;
}

// The pick itself applies the profile, so the results must survive Cancel. Item 1 turns busparam
// "DP" into "1" and tslot 50 into 600; the user-defined item changes busparam alone.
TEST_F(ControlsTest, ChoosingAProfileAppliesItsSetOrShowsTheRegistryMessage) {
    struct Case {
        // Positions are not profile codes: Universal is not offered at this rate, so item 2 stores
        // "3".
        int select; // item: 0 DP, 1 Standard, 2 user-defined (rate 1.5 Mbit/s)
        bool fail;
        const char* busparam;
        const char* tslot;
    } const cases[] = {
        {1, false, "1", "600"},
        {0, false, "0", "300"},
        {2, false, "3", "50"},
        {1, true, "DP", "50"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("item " + std::to_string(c.select) + (c.fail ? ", store fails" : ""));
        MakeDevice("L2", "*BARE", {{"baudrate", "7"}, {"busparam", "DP"}, {"tslot", "50"}});
        K4StoreClearFailures();
        if (c.fail)
            K4StoreSetFailure("KVCF_LogDeviceEnumSetProfile", kDevice, 5);
        // The host keeps the boxes of earlier rows, so the check counts the difference.
        const std::size_t nBoxes = m_host.MessageBoxes().size();
        ControlsSetup setup = Bind();
        setup.profiles = true;
        CControlsTestPage page(setup);
        Changes changes;
        EXPECT_EQ(Run(page, {Select(IDC_TEST_PROFILES, c.select), Cancel()}), IDCANCEL);
        // Cleared before the ASSERT below, which may leave the test early and would otherwise
        // carry the failure into later tests.
        K4StoreClearFailures();
        EXPECT_EQ(Get("busparam"), c.busparam);
        EXPECT_EQ(Get("tslot"), c.tslot);
        ASSERT_EQ(m_host.MessageBoxes().size() - nBoxes, c.fail ? 1u : 0u);
        if (c.fail) {
            const afx::MessageBoxRecord& box = m_host.MessageBoxes().back();
            EXPECT_EQ(box.text, "The Windows Registry is defective.");
            EXPECT_EQ(box.caption, "Error");
            EXPECT_EQ(box.style, MB_ICONSTOP | MB_HELP);
            EXPECT_EQ(box.helpId, IDS_REGISTRY_DEFECTIVE);
            // A failed application leaves no partial write behind.
            EXPECT_TRUE(changes.lines.empty());
        }
    }
}

} // namespace
} // namespace controls_test
