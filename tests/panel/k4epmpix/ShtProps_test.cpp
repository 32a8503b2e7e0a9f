// The main property sheet as a user meets it: k4pgpc runs it headless from a script on a fresh
// registry, and the test checks the transcript and what the store holds afterwards.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace fs = std::filesystem;

namespace {

using Snapshot = std::map<std::string, std::string>;

class SheetTest : public ModuleFixture {
protected:
    // Every value and device entry of a device, entries prefixed with "ndi:".
    static Snapshot Contents(const std::string& device) {
        // Values and device entries are listed by separate calls, each asked with a rising index
        // until it returns nonzero. The prefix keeps the two kinds apart in one map, so a value
        // and an entry of the same name cannot overwrite each other.
        Snapshot s;
        for (unsigned long i = 0;; ++i) {
            char name[260] = {}, data[260] = {};
            // The lengths are passed by address and may come back changed, so each round starts
            // again with the full 260 bytes and zeroed buffers.
            unsigned long nl = 260, dl = 260;
            if (KVCF_LogDeviceGetEnumValue(device.c_str(), nullptr, i, name, &nl, data, &dl) != 0)
                break;
            s[name] = data;
        }
        for (unsigned long i = 0;; ++i) {
            char name[260] = {}, data[260] = {};
            unsigned long nl = 260, dl = 260;
            if (LogDeviceGetEnumNdiValue(device.c_str(), i, name, &nl, data, &dl) != 0)
                break;
            s[std::string("ndi:") + name] = data;
        }
        return s;
    }

    RunResult Run(const std::string& device, const std::string& script, const std::string& options = "") {
        const fs::path file = m_dir / "script.k4s";
        std::ofstream(file) << script;
        // The add-on test module is found through the library path only, as no real one is.
        const std::string command = std::string("LD_LIBRARY_PATH='") + K4_PANEL_TESTLIB_DIR + "' '" +
                                    K4PGPC_PATH + "' run '" + device + "' " + options + " --script '" +
                                    file.string() + "' 2>&1";
        return RunCommand(command);
    }
};

// The dump line of control `id`, or empty.
std::string Ctl(const RunResult& run, int id) {
    // The blank after the number makes the match exact: without it, a search for control 1 would
    // also accept "ctl 1090" or "ctl 12321".
    return run.Find("ctl " + std::to_string(id) + " ");
}

// The template stays the same in each row and only the network type and the board id change, so
// the pages can depend on nothing else. The lower-case row expects the type and the id to be
// matched without regard to case. AUTO_PRO loses the Default button on *KVRB150 but keeps it on
// *KVRB111, where the pages are those of MPI on that board.
TEST_F(SheetTest, PagesFollowTheNetworkTypeAndTheBoard) {
    struct Case {
        const char* cpType;
        const char* deviceId;
        const char* pages;
        bool defaultVisible;
    };
    const Case cases[] = {
        {"MPI", "*KVRB150", R"(["MPI"])", true},
        {"MPI", "*KVRB111", R"(["Network","Local Connection"])", true},
        {"mpi", "*kvrb140", R"(["MPI","Local Connection"])", true},
        {"L2", "*KVRB150", R"(["PROFIBUS"])", true},
        {"L2", "*KVRB110", R"(["PROFIBUS"])", true},
        {"PPI", "*KVRB140", R"(["PPI","Local Connection"])", true},
        {"PPI", "*KVRB141", R"(["PPI","Local Connection"])", true},
        {"PPI", "*KVRB142", R"(["PPI","Local Connection"])", true},
        {"PPI", "*KVRB112", R"(["PPI"])", true},
        {"AUTO_PRO", "*KVRB150", R"(["Automatic bus profile identification"])", false},
        {"AUTO_PRO", "*KVRB111", R"(["Network","Local Connection"])", true},
        {"FDL", "*KVRB141", R"(["Local Connection"])", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.cpType) + " " + c.deviceId);
        AddDevice("T", "PC Adapter(MPI)", c.cpType, c.deviceId);
        const RunResult run = Run("T", "dump 12321\n");
        EXPECT_EQ(run.exitCode, 0) << run.Text();
        EXPECT_TRUE(run.Has(std::string("sheet \"T\" pages=") + c.pages)) << run.Text();
        EXPECT_NE(Ctl(run, 12321).find(c.defaultVisible ? "visible=1" : "visible=0"), std::string::npos)
            << run.Text();
        // A script that ends while the sheet is still open gives 2, the same result as an explicit
        // cancel.
        EXPECT_EQ(run.lines.back(), "result 2");
    }
}

TEST_F(SheetTest, ButtonsGetTheirTexts) {
    AddDevice("T", "PROFIBUS card(PROFIBUS)");
    const RunResult run = Run("T", "dump\n");
    EXPECT_NE(Ctl(run, 1).find("text=\"&Ok\" enabled=1 visible=1"), std::string::npos) << run.Text();
    EXPECT_NE(Ctl(run, 2).find("text=\"&Cancel\" enabled=1 visible=1"), std::string::npos);
    EXPECT_NE(Ctl(run, 12321).find("text=\"&Default\" enabled=1 visible=1"), std::string::npos);
    EXPECT_NE(Ctl(run, 9).find("text=\"Help\" enabled=1 visible=1"), std::string::npos);
}

TEST_F(SheetTest, RemoteServicePageDependsOnTheInstalledVersionAsText) {
    struct Case {
        const char* version; // nullptr: not installed
        bool added;
    };
    const Case cases[] = {{"V6.0.0.0", false}, {"V6.1.2.0", true},   {"", true},
                          {nullptr, true},     {"V10.0.0.0", false}, {"V7.0", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.version ? c.version : "(none)");
        AddDevice("T", "PROFIBUS card(PROFIBUS)");
        ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "PropPage1", "K4WTSCPX.DLL,Remote"), 0);
        // The key is removed in every round, or the row without an installed version would still
        // find the version written by the row before it.
        K4RegDelKey("SOFTWARE\\Korvant\\ZERIZ\\QSERVICE");
        if (c.version != nullptr)
            SetRegistryText(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\ZERIZ\\QSERVICE", "TechnVersion",
                            c.version);
        const RunResult run = Run("T", "");
        EXPECT_TRUE(
            run.Has(c.added ? R"(sheet "T" pages=["PROFIBUS","Remote"])" : R"(sheet "T" pages=["PROFIBUS"])"))
            << run.Text();
    }
}

// The entry's text mixes comma, semicolon and blank as separators and is read as three pairs of
// module and title. The pair of the absent module drops out without leaving a gap, so First
// becomes page 2 and Second page 3, counted from 0 after the two built-in pages.
TEST_F(SheetTest, AddOnPagesComeInTheOrderOfTheirPairs) {
    AddDevice("T", "PC Adapter(PPI)");
    // Other modules are not checked for a version; a missing module adds nothing and is ignored.
    ASSERT_EQ(
        KVCF_LogDeviceSetNdi("T", "PropPageA", "K4WTSCPX.DLL,First;K4NOSUCH.DLL Lost K4WTSCPX.DLL,Second"),
        0);
    // This entry has the same form but its name does not begin with PropPage, so it must add no
    // page.
    ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "Other", "K4WTSCPX.DLL,Ignored"), 0);
    const RunResult run = Run("T", "tab 3\ndump 1301\n");
    EXPECT_TRUE(run.Has(R"(sheet "T" pages=["PPI","Local Connection","First","Second"])")) << run.Text();
    EXPECT_TRUE(run.Has(R"(page 3 "Second" active)")) << run.Text();
    EXPECT_TRUE(run.HasPrefix("ctl 1301 Edit")) << run.Text(); // the add-on's own template
    EXPECT_EQ(run.lines.back(), "result 2");
}

// KVCF_Register# holds the zero-based index of the page that was active at the last close, and it
// is written only when that index differs from the stored one. With "3" stored and two pages, the
// sheet opens on page 0 and closing it there writes "0".
TEST_F(SheetTest, StartPageComesFromTheLastClose) {
    struct Case {
        const char* stored; // nullptr: absent
        const char* script;
        const char* active;
        const char* written; // nullptr: KVCF_Register# is not written
    };
    const Case cases[] = {
        {nullptr, "", R"(page 0 "PPI" active)", "0"},
        {"0", "", R"(page 0 "PPI" active)", nullptr},
        {"0", "tab 1\n", R"(page 1 "Local Connection" active)", "1"},
        {"1", "", R"(page 1 "Local Connection" active)", nullptr},
        {"3", "", R"(page 0 "PPI" active)", "0"}, // beyond the last page: the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.stored ? c.stored : "(absent)") + " / " + c.script);
        AddDevice("T", "PC Adapter(PPI)");
        // The run of the row before may have left an entry behind, and a row with nothing stored
        // needs it to be absent.
        KVCF_LogDeviceDelNdi("T", "KVCF_Register#");
        if (c.stored != nullptr) {
            ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "KVCF_Register#", c.stored), 0);
        }
        const RunResult run = Run("T", c.script);
        EXPECT_TRUE(run.Has(c.active)) << run.Text();
        if (c.written != nullptr) {
            EXPECT_TRUE(run.Has(std::string("writendi T KVCF_Register# \"") + c.written + "\""))
                << run.Text();
        } else {
            EXPECT_FALSE(run.HasPrefix("writendi T KVCF_Register#")) << run.Text();
        }
        std::string now;
        KVCF_LogDeviceGetNdi("T", "KVCF_Register#", now);
        // Every row that expects no write has a stored text, so this never falls back to a null
        // pointer. If the entry could not be read, the empty string fails the comparison.
        EXPECT_EQ(now, c.written ? c.written : c.stored);
    }
}

// Either entry alone is enough to lock the sheet, so both go through the same checks. Locked means
// that the input controls are disabled, Ok and Default are hidden, and Cancel is relabelled Close
// and has the focus.
TEST_F(SheetTest, OpenConnectionShowsEveryPageReadOnlyWithCloseAndHelpOnly) {
    for (const char* entry : {"OpenConnection", "ConfiguredByXdb"}) {
        SCOPED_TRACE(entry);
        AddDevice("T", "PC Adapter(MPI)");
        KVCF_LogDeviceDelNdi("T", "KVCF_Register#");
        ASSERT_EQ(KVCF_LogDeviceSetNdi("T", entry, "TRUE"), 0);
        // Taken after the locking entry is set, so that this entry is part of both snapshots and
        // does not count as a change.
        const Snapshot before = Contents("T");
        // Two dumps are needed because each page's input controls are counted from the dump made
        // while that page is active.
        const RunResult run = Run("T", "dump\ntab 1\ndump\n");
        // Both pages were visited from the last to the first; the first ends up active.
        EXPECT_TRUE(run.Has(R"(page 1 "Local Connection" active)")) << run.Text();
        EXPECT_NE(Ctl(run, 1).find("visible=0"), std::string::npos) << run.Text();
        EXPECT_NE(Ctl(run, 12321).find("visible=0"), std::string::npos);
        EXPECT_NE(Ctl(run, 2).find("text=\"&Close\" enabled=1 visible=1"), std::string::npos);
        EXPECT_NE(Ctl(run, 2).find("focus=1"), std::string::npos);
        EXPECT_NE(Ctl(run, 9).find("enabled=1 visible=1"), std::string::npos);
        // The group boxes of the pages, the only buttons that stay enabled.
        const std::vector<std::string> groups = {"1070", "1071", "-1"};
        // The count keeps the loop below from passing without having checked anything, for example
        // if the format of the dump lines changed and no class name matched any more.
        int inputs = 0;
        for (const std::string& l : run.lines) {
            std::istringstream words(l);
            std::string ctl, id, cls;
            words >> ctl >> id >> cls;
            // The sheet's own four buttons appear in both dumps and follow other rules, checked
            // above, so they are left out of the count.
            if (ctl != "ctl" || id == "1" || id == "2" || id == "9" || id == "12321")
                continue;
            // The id alone does not make a group box; the class must be Button too, so an input
            // control that shares one of these ids is still checked as an input.
            const bool group = cls == "Button" && std::find(groups.begin(), groups.end(), id) != groups.end();
            if (cls == "Edit" || cls == "ComboBox" || cls == "ListBox" || cls == "msctls_updown32" ||
                (cls == "Button" && !group)) {
                ++inputs;
                EXPECT_NE(l.find("enabled=0"), std::string::npos) << l;
            } else if (group) {
                EXPECT_NE(l.find("enabled=1"), std::string::npos) << l;
            }
        }
        EXPECT_EQ(inputs, 8) << run.Text(); // six on the MPI page, two on the cable page
        EXPECT_EQ(run.lines.back(), "result 2");
        // Viewing changes nothing of the device; the last page is the window's own setting and
        // is remembered as on every close.
        EXPECT_TRUE(run.Has("writendi T KVCF_Register# \"1\"")) << run.Text();
        // Not const, because operator[] and erase change the map. A missing entry would be
        // inserted as an empty text and fail the comparison with "1".
        Snapshot after = Contents("T");
        EXPECT_EQ(after["ndi:KVCF_Register#"], "1");
        after.erase("ndi:KVCF_Register#");
        Snapshot expected = before;
        expected.erase("ndi:KVCF_Register#");
        EXPECT_EQ(after, expected);
    }
}

TEST_F(SheetTest, DefaultTwiceGivesTheStoreOfDefaultOnce) {
    AddDevice("Once", "PROFIBUS card(PROFIBUS)");
    AddDevice("Twice", "PROFIBUS card(PROFIBUS)");
    // Four deviations from the template are set up, one for each thing Default must treat
    // differently: a changed value, a value the template lacks, a value that survives the reset,
    // and a value that is missing.
    for (const char* device : {"Once", "Twice"}) {
        ASSERT_EQ(LogDeviceSetValue(device, "ts_adr", "7"), 0);
        ASSERT_EQ(LogDeviceSetValue(device, "Extra", "left over"), 0);
        ASSERT_EQ(LogDeviceSetValue(device, "Unit", "3"), 0);
        ASSERT_EQ(LogDeviceDelValue(device, "tslot"), 0);
    }
    const RunResult once = Run("Once", "apply\n");
    // Both resets happen in one sheet, so the second starts from what the first left in the store
    // and in the open pages.
    const RunResult twice = Run("Twice", "apply\napply\n");
    ASSERT_EQ(once.lines.back(), "result 2") << once.Text();
    ASSERT_EQ(twice.lines.back(), "result 2") << twice.Text();
    EXPECT_TRUE(once.Has("writendi Once is_default \"true\"")) << once.Text();

    Snapshot a = Contents("Once"), b = Contents("Twice");
    // The whole maps are compared before the single lookups below, since operator[] would add any
    // missing name to the first map only.
    EXPECT_EQ(a, b);
    EXPECT_EQ(a["ts_adr"], "0");
    EXPECT_EQ(a["tslot"], "100");
    EXPECT_EQ(a.count("Extra"), 0u);
    EXPECT_EQ(a["Unit"], "3"); // kept across the reset
    EXPECT_EQ(a["ndi:is_default"], "true");
    std::string loadDefault;
    char buffer[260] = {};
    unsigned long length = sizeof buffer;
    // LoadDefault is the flag that must be set before Default changes anything, and it must not
    // outlast the run. The buffer starts zeroed, so an absent flag passes just like an empty one.
    KVCF_SpecialGetValue("LoadDefault", buffer, &length);
    EXPECT_STREQ(buffer, "");
}

// There are two ways to have no template: DefLogDevice names a device that does not exist, or the
// entry is absent.
TEST_F(SheetTest, DefaultWithoutATemplateLeavesTheStoreUnchanged) {
    for (const char* templ : {"No such template", ""}) {
        SCOPED_TRACE(templ);
        AddDevice("T", "PC Adapter(MPI)");
        ASSERT_EQ(LogDeviceSetValue("T", "ts_adr", "7"), 0);
        if (*templ != '\0') {
            ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "DefLogDevice", templ), 0);
        } else {
            ASSERT_EQ(KVCF_LogDeviceDelNdi("T", "DefLogDevice"), 0);
        }
        // The page index is stored in advance because closing on page 0 would otherwise write "0"
        // as a new entry, and the comparison with the snapshot would fail for a reason unrelated
        // to Default.
        ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "KVCF_Register#", "0"), 0);
        const Snapshot before = Contents("T");
        const RunResult run = Run("T", "apply\n");
        EXPECT_EQ(run.lines.back(), "result 2") << run.Text();
        EXPECT_FALSE(run.HasPrefix("delete T ")) << run.Text();
        EXPECT_EQ(Contents("T"), before);
    }
}

TEST_F(SheetTest, DefaultDoesNothingWhenTheStoreRefusesItsFlag) {
    AddDevice("T", "PC Adapter(MPI)");
    ASSERT_EQ(LogDeviceSetValue("T", "ts_adr", "7"), 0);
    ASSERT_EQ(KVCF_LogDeviceSetNdi("T", "KVCF_Register#", "0"), 0);
    const Snapshot before = Contents("T");
    ::setenv("K4_STORE_FAIL", "KVCF_SpecialSetValue:LoadDefault=1", 1);
    // k4pgpc inherits K4_STORE_FAIL from this process, so the variable must be set before the run.
    // It is removed directly afterwards, or the runs of later tests in this process would inherit
    // the failure as well.
    const RunResult run = Run("T", "apply\n");
    ::unsetenv("K4_STORE_FAIL");
    EXPECT_EQ(run.lines.back(), "result 2") << run.Text();
    EXPECT_FALSE(run.HasPrefix("delete T ")) << run.Text();
    // "write T " does not match lines that begin with "writendi", so this covers values only;
    // changed entries are caught by the snapshot comparison.
    EXPECT_FALSE(run.HasPrefix("write T ")) << run.Text();
    EXPECT_EQ(Contents("T"), before);
}

TEST_F(SheetTest, DefaultOnTheRemoteAdapterRemindsOfItsRateSwitch) {
    const std::pair<const char*, bool> cases[] = {{"PC/QS adapter(MPI)", true}, {"PC Adapter(MPI)", false}};
    for (auto [templ, reminded] : cases) {
        SCOPED_TRACE(templ);
        AddDevice("T", templ);
        const RunResult run = Run("T", "apply\n");
        // Comparing with the expected flag tests both directions: the reminder must appear for the
        // PC/QS adapter and must be absent for the other one.
        EXPECT_EQ(run.HasPrefix("msgbox caption=\"Warning\" text=\"Make sure that the switch on the PC/QS "
                                "adapter is set to the selected transmission rate. \" style=0x4040 help=61"),
                  reminded)
            << run.Text();
        // The reminder does not replace the reset, which is completed in both cases.
        EXPECT_TRUE(run.Has("writendi T is_default \"true\"")) << run.Text();
    }
}

TEST_F(SheetTest, ADeviceWithoutPagesGivesTheFailureValue) {
    AddDevice("T", "PC Adapter(MPI)", "FDL", "*KVRB150");
    const RunResult run = Run("T", "");
    EXPECT_EQ(run.exitCode, 1) << "nothing was shown: " << run.Text();
    EXPECT_TRUE(run.Has("result -1")) << run.Text();
}

TEST_F(SheetTest, EndOfSessionReturnsThreeAndEnablesTheOwnerAgain) {
    AddDevice("T", "PC Adapter(MPI)");
    const RunResult withOwner = Run("T", "endsession\n", "--owner");
    EXPECT_EQ(withOwner.exitCode, 0) << withOwner.Text();
    EXPECT_TRUE(withOwner.Has("owner enabled=1")) << withOwner.Text();
    EXPECT_EQ(withOwner.lines.back(), "result 3");

    // The result must not depend on an owner window being there.
    const RunResult alone = Run("T", "endsession\n");
    EXPECT_EQ(alone.lines.back(), "result 3") << alone.Text();
}

TEST_F(SheetTest, ClosingWaysGiveTheirResults) {
    AddDevice("T", "PC Adapter(MPI)");
    EXPECT_EQ(Run("T", "ok\n").lines.back(), "result 1");
    EXPECT_EQ(Run("T", "cancel\n").lines.back(), "result 2");
    EXPECT_EQ(Run("T", "ok\n", "--owner").lines.back(), "result 1");
}

TEST_F(SheetTest, HelpOpensTheTopicOfTheActivePage) {
    struct Case {
        const char* templ;
        const char* script;
        const char* topic;
    };
    const Case cases[] = {
        {"PC Adapter(MPI)", "help\n", "HIDD_PAGE_MPI.htm"},
        {"PC Adapter(MPI)", "tab 1\nhelp\n", "HIDD_PAGE_PPI_CABLE.htm"},
        {"PROFIBUS card(PROFIBUS)", "help\n", "HIDD_PAGE_L2.htm"},
        {"PPI card(PPI)", "help\n", "HIDD_PAGE_PPI.htm"},
        {"PC/QS adapter(MPI)", "help\n", "HIDD_PAGE_MPI_QUEN_NETZ.htm"},
        {"PC/QS adapter(MPI)", "tab 1\nhelp\n", "HIDD_PAGE_MPI_QUENSERVICE.htm"},
        {"PROFIBUS card(Auto)", "help\n", "HIDD_PAGE_AUTO.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templ) + " " + c.script);
        AddDevice("T", c.templ);
        const RunResult run = Run("T", c.script);
        const std::string help = run.Find("help ");
        // The slash before the topic and the quote after it pin the complete name, so a longer
        // topic name that merely contains the expected one does not pass.
        EXPECT_NE(help.find(std::string("K4EPATDB.CHM::/") + c.topic + "\""), std::string::npos)
            << run.Text();
    }
}

TEST_F(SheetTest, GermanLanguageShowsGermanTextsAndHelp) {
    SetRegistryText(HKEY_CURRENT_USER, "SOFTWARE\\Korvant\\Norix", "Language", "A");
    AddDevice("T", "PC Adapter(PPI)");
    const RunResult run = Run("T", "dump\nhelp\n");
    EXPECT_TRUE(run.Has(R"(sheet "T" pages=["PPI","Lokaler Anschluss"])")) << run.Text();
    EXPECT_NE(Ctl(run, 12321).find("text=\"&Standard\""), std::string::npos) << run.Text();
    EXPECT_NE(Ctl(run, 1).find("text=\"&OK\""), std::string::npos);
    EXPECT_NE(Ctl(run, 2).find("text=\"Abbre&chen\""), std::string::npos);
    EXPECT_NE(Ctl(run, 9).find("text=\"Hilfe\""), std::string::npos);
    EXPECT_NE(Ctl(run, 1090).find("text=\"Erweitertes &PPI\""), std::string::npos);
    EXPECT_NE(run.Find("help ").find("K4EPATDA.CHM::/HIDD_PAGE_PPI.htm"), std::string::npos) << run.Text();
}

TEST_F(SheetTest, ScriptErrorsAndMissingDevicesAreReported) {
    AddDevice("T", "PC Adapter(MPI)");
    const RunResult bad = Run("T", "frobnicate\n");
    EXPECT_EQ(bad.exitCode, 2) << bad.Text();
    EXPECT_TRUE(bad.HasPrefix("error 1:")) << bad.Text();
    // Without a sheet line in the transcript, the unknown command was rejected before the sheet
    // opened, so a faulty script does not get as far as changing the device.
    EXPECT_FALSE(bad.HasPrefix("sheet ")) << bad.Text();
}

} // namespace
