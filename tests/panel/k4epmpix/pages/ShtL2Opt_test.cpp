// The bus parameter sheet as a user meets it: the button row for editing and for viewing, the
// derived times as they are typed, the ordering checks with their messages and focus, the Ttr row
// of DP mode, and exactly what OK and Close write.
#include <gtest/gtest.h>

#include "panel/k4epmpix/PgeL2Opt.h"
#include "panel/k4epmpix/ShtL2Opt.h"
#include "panel/k4epmpix/resource.h"
#include "tests/panel/k4epmpix/pages/PageFixture.h"

namespace pages_test {
namespace {

constexpr const char* kProfibus = "PC Adapter(PROFIBUS)";

// The sheet with its button row as OnInitDialog left it.
class ProbeSheet : public CPropSheetL2Options {
public:
    using CPropSheetL2Options::CPropSheetL2Options;
    BOOL OnInitDialog() override {
        const BOOL bResult = CPropSheetL2Options::OnInitDialog();
        for (int id : {IDC_SHEET_OK, IDC_SHEET_CANCEL, IDC_SHEET_DEFAULT, IDC_SHEET_HELP}) {
            CWnd* pButton = GetDlgItem(id);
            CRect rc;
            pButton->GetWindowRect(&rc);
            ScreenToClient(&rc);
            m_rects[id] = rc;
            m_visible[id] = (pButton->GetStyle() & WS_VISIBLE) != 0;
        }
        m_bCancelIsDefault = (GetDlgItem(IDC_SHEET_CANCEL)->GetStyle() & 0xF) == BS_DEFPUSHBUTTON;
        return bResult;
    }
    std::map<int, CRect> m_rects;
    std::map<int, bool> m_visible;
    bool m_bCancelIsDefault = false;
};

class BusParameterSheetTest : public PageTest {
protected:
    // Opens the sheet for kDevice under the script; m_modified gets what DoModalEx reported.
    Transcript RunSheet(const std::string& script) {
        m_modified = -1;
        m_result = -1;
        return Run(script, [this] {
            ProbeSheet sheet(kDevice, "Bus Profile Test", nullptr, 0);
            BOOL bModified = 2;
            m_result = static_cast<int>(sheet.DoModalEx(&bModified));
            m_modified = bModified;
            m_rects = sheet.m_rects;
            m_visible = sheet.m_visible;
            m_bCancelIsDefault = sheet.m_bCancelIsDefault;
            return m_result;
        });
    }

    int m_modified = -1;
    int m_result = -1;
    std::map<int, CRect> m_rects;
    std::map<int, bool> m_visible;
    bool m_bCancelIsDefault = false;
};

// The nine edits and their spin buttons.
constexpr int kEdits[] = {1013, 1019, 1016, 1022, 1025, 1028, 1031, 1049, 1055};
constexpr int kSpins[] = {1015, 1020, 1017, 1023, 1026, 1029, 1032, 1068, 1069};

TEST_F(BusParameterSheetTest, ViewerOffersCloseOnlyAndWritesNothing) {
    struct Case {
        const char* profile;
        const char* entry; // an Ndi entry set to "true", or nullptr
    } const cases[] = {
        {"1", nullptr},   {"0", nullptr},          {"2", nullptr},
        {"STD", nullptr}, {"3", "OpenConnection"}, {"User", "ConfiguredByXdb"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.profile) + " " + (c.entry ? c.entry : ""));
        MakeDevice(kProfibus, {{"busparam", c.profile}});
        if (c.entry != nullptr)
            SetNdi(c.entry, "TRUE");
        const Transcript t = RunSheet("dump\nspin 1026 5\n");
        // Spin buttons are disabled: the runner refuses to turn one.
        EXPECT_EQ(t.exitCode, afx::scenario::kRunError) << t.Text();
        EXPECT_NE(t.Find("error 2: "), "") << t.Text();
        EXPECT_TRUE(t.Changes().empty()) << t.Text();

        const Transcript closed = RunSheet("dump\ncancel\n");
        EXPECT_EQ(closed.exitCode, 0) << closed.Text();
        EXPECT_EQ(m_result, IDCANCEL);
        EXPECT_EQ(m_modified, FALSE);
        EXPECT_TRUE(closed.Changes().empty()) << closed.Text();
        EXPECT_TRUE(Shows(closed.Ctl(2), "text=\"&Close\" enabled=1 visible=1")) << closed.Ctl(2);
        EXPECT_TRUE(Shows(closed.Ctl(2), "focus=1")) << closed.Ctl(2);
        EXPECT_TRUE(Shows(closed.Ctl(9), "text=\"Help\" enabled=1 visible=1")) << closed.Ctl(9);
        EXPECT_FALSE(m_visible[IDC_SHEET_OK]);
        EXPECT_FALSE(m_visible[IDC_SHEET_DEFAULT]);
        EXPECT_TRUE(m_bCancelIsDefault);
        // Close takes OK's place at the left edge.
        EXPECT_EQ(m_rects[IDC_SHEET_CANCEL].left, 6);
        EXPECT_EQ(m_rects[IDC_SHEET_CANCEL].Width(), m_rects[IDC_SHEET_OK].Width());
        EXPECT_EQ(m_rects[IDC_SHEET_CANCEL].top, m_rects[IDC_SHEET_OK].top);
        for (int id : kEdits)
            EXPECT_TRUE(Shows(closed.Ctl(id), "readonly=1")) << closed.Ctl(id);
        for (int id : kSpins)
            EXPECT_TRUE(Shows(closed.Ctl(id), "enabled=0")) << closed.Ctl(id);
        EXPECT_TRUE(Shows(closed.Ctl(1013), "text=\"100\"")) << closed.Ctl(1013);
    }
}

TEST_F(BusParameterSheetTest, UserDefinedProfileEditsAndOkReportsModifiedEvenUnchanged) {
    MakeDevice(kProfibus, {{"busparam", "3"}, {"DP_MODE", "false"}});
    const Transcript t = RunSheet("dump\nok\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    EXPECT_EQ(m_result, IDOK);
    EXPECT_EQ(m_modified, TRUE);
    EXPECT_TRUE(m_visible[IDC_SHEET_OK]);
    EXPECT_TRUE(m_visible[IDC_SHEET_CANCEL]);
    EXPECT_FALSE(m_visible[IDC_SHEET_DEFAULT]);
    EXPECT_TRUE(m_visible[IDC_SHEET_HELP]);
    EXPECT_EQ(m_rects[IDC_SHEET_OK].left, 6);
    // Cancel in the place of the hidden Default button, Help where it was.
    EXPECT_EQ(m_rects[IDC_SHEET_CANCEL].left, m_rects[IDC_SHEET_DEFAULT].left);
    EXPECT_GT(m_rects[IDC_SHEET_HELP].left, m_rects[IDC_SHEET_CANCEL].right);
    for (int id : kEdits)
        EXPECT_TRUE(Shows(t.Ctl(id), "readonly=0")) << t.Ctl(id);
    // The DP set of 187.5 kbit/s as the template holds it; ttr 616 x 1024 bit times is 3364.2 ms.
    EXPECT_TRUE(Shows(t.Ctl(1013), "text=\"100\"")) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1049), "text=\"630784\"")) << t.Ctl(1049);
    EXPECT_TRUE(Shows(t.Ctl(1052), "text=\"3364.2\"")) << t.Ctl(1052);
    EXPECT_TRUE(Shows(t.Ctl(1040), "text=\"11\"")) << t.Ctl(1040);
    EXPECT_TRUE(Shows(t.Ctl(1043), "text=\"37\"")) << t.Ctl(1043);
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"60\"")) << t.Ctl(1044);
    // Nothing changed: no field is written, and the derived times are stored already.
    const std::vector<std::string> expected = {};
    EXPECT_EQ(t.Changes(), expected) << t.Text();
}

TEST_F(BusParameterSheetTest, TypedValuesAreWrittenInOrderWithTheDerivedTimes) {
    MakeDevice(kProfibus, {{"busparam", "3"}, {"DP_MODE", "false"}});
    const Transcript t =
        RunSheet("type 1013 300\ntype 1019 150\ntype 1016 12\ntype 1022 2\ntype 1025 1\n"
                 "type 1028 20\ntype 1031 3\ntype 1049 20480\ndump 1040\ndump 1043\ndump 1044\n"
                 "ok\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1040), "text=\"11\"")) << t.Ctl(1040);  // max(1 + 1, 12 - 1, 11)
    EXPECT_TRUE(Shows(t.Ctl(1043), "text=\"40\"")) << t.Ctl(1043);  // 1 + 2 x 2 + 35
    EXPECT_TRUE(Shows(t.Ctl(1044), "text=\"150\"")) << t.Ctl(1044); // Max Tsdr
    // Leaving the page stores the derived times that changed (Trdy is 11 still), then OK the nine
    // fields in their order.
    const std::vector<std::string> expected = {
        Written("tid1", "40"),    Written("tid2", "150"),
        Written("tslot", "300"),  Written("MaxTsdr", "150"),
        Written("MinTsdr", "12"), Written("tset", "2"),
        Written("tqui", "1"),     Written("tgap", "20"),
        Written("retries", "3"),  "writendi T KVCF_Display_ttr \"20480\"",
        Written("ttr", "20"),
    };
    EXPECT_EQ(t.Changes(), expected) << t.Text();
    EXPECT_EQ(m_modified, TRUE);
}

TEST_F(BusParameterSheetTest, OrderingChecksNameTheFieldsAndKeepTheSheetOnTheFaultyOne) {
    struct Case {
        const char* script;
        const char* text;
        int focus;
        UINT help;
    } const cases[] = {
        // Typing Tqui 20 shows Trdy 21 at once; 21 is more than Min Tsdr 11.
        {"type 1025 20\ndump 1040\nok\ndump\n",
         "The value of 'Trdy:' must be less than the value of 'Min Tsdr:'.\n\nPlease modify your entry.",
         1016, 69},
        {"type 1016 100\ntype 1019 60\nok\ndump\n",
         "The value of 'Min Tsdr:' must be less than or equal to the value of 'Max Tsdr:'.\n\nPlease modify "
         "your "
         "entry.",
         1019, 70},
        {"type 1019 101\ntype 1013 100\nok\ndump\n",
         "The value of 'Max Tsdr:' must be less than or equal to the value of 'Tslot:'.\n\nPlease modify "
         "your "
         "entry.",
         1013, 70},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        MakeDevice(kProfibus, {{"busparam", "3"}});
        const Transcript t = RunSheet(c.script);
        EXPECT_EQ(t.exitCode, 0) << t.Text();
        const std::vector<std::string> boxes = t.All("msgbox ");
        ASSERT_EQ(boxes.size(), 1u) << t.Text();
        // Information icon; the help id adds the Help button.
        EXPECT_EQ(boxes[0].substr(0, boxes[0].find(" lang=")),
                  "msgbox caption=\"Error\" text=" + afx::scenario::ScenarioRunner::Quote(c.text) +
                      " style=0x4040 help=" + std::to_string(c.help))
            << t.Text();
        EXPECT_TRUE(Shows(t.Ctl(c.focus), "focus=1")) << t.Ctl(c.focus);
        // The sheet stayed open until the script ended; what Cancel then does is nothing.
        EXPECT_EQ(m_result, IDCANCEL);
        EXPECT_EQ(m_modified, FALSE);
        EXPECT_TRUE(t.Changes().empty()) << t.Text();
    }
    MakeDevice(kProfibus, {{"busparam", "3"}});
    EXPECT_TRUE(Shows(RunSheet("type 1025 20\ndump 1040\n").Ctl(1040), "text=\"21\""));
}

TEST_F(BusParameterSheetTest, MaxTsdrMayEqualTslot) {
    MakeDevice(kProfibus, {{"busparam", "3"}});
    Transcript t = RunSheet("type 1019 100\nok\n");
    EXPECT_TRUE(t.All("msgbox ").empty()) << t.Text();
    EXPECT_EQ(m_result, IDOK);
    EXPECT_TRUE(t.Has(Written("MaxTsdr", "100"))) << t.Text();

    MakeDevice(kProfibus, {{"busparam", "3"}});
    t = RunSheet("type 1019 101\nok\n");
    ASSERT_EQ(t.All("msgbox ").size(), 1u) << t.Text();
    EXPECT_NE(t.All("msgbox ")[0].find("help=70"), std::string::npos);
    EXPECT_EQ(m_result, IDCANCEL);
}

TEST_F(BusParameterSheetTest, MillisecondsFollowTheStoredRate) {
    struct Case {
        const char* rate;
        const char* ms;
    } const cases[] = {{"3", "53.3"}, {"11", "0.8"}, {"9", ""}, {"", ""}, {"03", ""}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rate);
        MakeDevice(kProfibus, {{"busparam", "3"}, {"DP_MODE", "false"}, {"baudrate", c.rate}});
        const Transcript t = RunSheet("type 1049 10000\ndump 1052\n");
        EXPECT_TRUE(Shows(t.Ctl(1052), std::string("text=\"") + c.ms + "\"")) << t.Ctl(1052);
    }
}

TEST_F(BusParameterSheetTest, DpModeHidesTheTtrRowAndKeepsItsValue) {
    MakeDevice(kProfibus, {{"busparam", "3"}, {"DP_MODE", "TRUE"}});
    const Transcript t = RunSheet("dump\nok\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1048), "enabled=0 visible=0")) << t.Ctl(1048);
    for (int id : {1049, 1068, 1063, 1041, 1052, 1064})
        EXPECT_TRUE(Shows(t.Ctl(id), "visible=0")) << t.Ctl(id);
    // Hidden, bound all the same: the field holds the stored value, which nobody can change, so
    // OK keeps it.
    EXPECT_TRUE(Shows(t.Ctl(1049), "text=\"630784\"")) << t.Ctl(1049);
    for (const std::string& change : t.Changes())
        EXPECT_EQ(change.find("ttr"), std::string::npos) << change;
    EXPECT_EQ(m_modified, TRUE);
}

TEST_F(BusParameterSheetTest, StoredMaxOfTtrIsKeptUnlessTheUserTypesAnother) {
    // "max" is what the network configuration stores in DP mode; the field can only show it as 0.
    for (const char* dpMode : {"true", "false"}) {
        SCOPED_TRACE(dpMode);
        MakeDevice(kProfibus, {{"busparam", "3"}, {"DP_MODE", dpMode}, {"ttr", "max"}});
        const Transcript t = RunSheet("ok\n");
        EXPECT_TRUE(t.All("msgbox ").empty()) << t.Text();
        EXPECT_EQ(m_result, IDOK);
        for (const std::string& change : t.Changes())
            EXPECT_EQ(change.find("ttr"), std::string::npos) << change;
        EXPECT_EQ(Get("ttr"), "max");
    }
    MakeDevice(kProfibus, {{"busparam", "3"}, {"DP_MODE", "false"}, {"ttr", "max"}});
    Transcript t = RunSheet("type 1049 51200\nok\n");
    EXPECT_TRUE(t.Has(Written("ttr", "50"))) << t.Text();
    // Typed, the field is checked like any other.
    MakeDevice(kProfibus, {{"busparam", "3"}, {"DP_MODE", "false"}, {"ttr", "max"}});
    t = RunSheet("type 1049 5\nok\n");
    ASSERT_EQ(t.All("msgbox ").size(), 1u) << t.Text();
    EXPECT_NE(t.All("msgbox ")[0].find("help=63"), std::string::npos) << t.Text();
    EXPECT_EQ(Get("ttr"), "max");
}

TEST_F(BusParameterSheetTest, GarbledStoredValuesAreShownAndNotRewritten) {
    MakeDevice(kProfibus, {{"busparam", "3"},
                           {"DP_MODE", "false"},
                           {"tqui", "abc"},
                           {"ttr", ""},
                           {"DP_Watchdog", "x1"},
                           {"baudrate", "zz"}});
    const Transcript t = RunSheet("dump\nok\n");
    EXPECT_EQ(t.exitCode, 0) << t.Text();
    EXPECT_TRUE(Shows(t.Ctl(1025), "text=\"abc\"")) << t.Ctl(1025);
    EXPECT_TRUE(Shows(t.Ctl(1049), "text=\"0\"")) << t.Ctl(1049);
    EXPECT_TRUE(Shows(t.Ctl(1052), "text=\"\"")) << t.Ctl(1052);
    EXPECT_EQ(m_result, IDOK);
    for (const std::string& change : t.Changes()) {
        EXPECT_EQ(change.find(" tqui "), std::string::npos) << change;
        EXPECT_EQ(change.find("ttr"), std::string::npos) << change;
        EXPECT_EQ(change.find("DP_Watchdog"), std::string::npos) << change;
    }
    EXPECT_EQ(Get("tqui"), "abc");
    EXPECT_EQ(Get("ttr"), kMissing);
    EXPECT_EQ(Get("DP_Watchdog"), "x1");
}

TEST_F(BusParameterSheetTest, DoModalExTakesNoFlag) {
    MakeDevice(kProfibus, {{"busparam", "3"}});
    const Transcript t = Run("ok\n", [] {
        CPropSheetL2Options sheet(kDevice, "Bus Profile", nullptr, 0);
        return static_cast<int>(sheet.DoModalEx(nullptr));
    });
    EXPECT_EQ(t.lines.back(), "result 1") << t.Text();
}

} // namespace
} // namespace pages_test
