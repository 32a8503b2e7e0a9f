// The controls beside another program that writes the same device while the page is open: an
// untouched control keeps the other program's value, a control the user changed asks which of
// the two to keep when the other program changed it too, and nothing the user did not confirm is
// written.
#include "tests/panel/k4epmpix/controls/ControlsFixture.h"

#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"

namespace controls_test {
namespace {

enum class Family { Flag, Combo, List, Spin };

struct SharedCase {
    const char* name;
    Family family;
    const char* other; // what the other program stores after the page was bound
    bool change;       // the user changes the control (flag: click; lists: item "three"; spin: "7")
    int answer;        // to the question, 0: none expected
    const char* after;
};

TEST_F(ControlsTest, ControlsKeepWhatAnotherProgramStoredUnlessTheUserConfirmsHisOwn) {
    const SharedCase cases[] = {
        {"flag untouched", Family::Flag, "true", false, 0, "true"},
        // Both set the same value: nothing to ask, nothing to write.
        {"flag set alike", Family::Flag, "true", true, 0, "true"},
        {"combo untouched", Family::Combo, "2", false, 0, "2"},
        {"combo, other's kept", Family::Combo, "2", true, IDNO, "2"},
        {"combo, user's stored", Family::Combo, "2", true, IDYES, "3"},
        {"list untouched", Family::List, "2", false, 0, "2"},
        {"list, other's kept", Family::List, "2", true, IDNO, "2"},
        {"list, user's stored", Family::List, "2", true, IDYES, "3"},
        {"spin untouched", Family::Spin, "21", false, 0, "21"},
        {"spin, other's kept", Family::Spin, "21", true, IDNO, "21"},
        {"spin, user's stored", Family::Spin, "21", true, IDYES, "7"},
    };
    for (const SharedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Per family: the parameter, the member of the setup that binds it, the user's change.
        struct Binding {
            const char* param;
            std::string ControlsSetup::*member;
            Step change;
        };
        const Binding bindings[] = {
            {"flag", &ControlsSetup::flag, Click(IDC_TEST_FLAG)},
            {"choice", &ControlsSetup::average, Select(IDC_TEST_AVERAGE, 2)},
            {"choice", &ControlsSetup::list, Select(IDC_TEST_LIST, 2)},
            {"ts_adr", &ControlsSetup::spin, Type(IDC_TEST_SPIN_EDIT, "7")},
        };
        const Binding& b = bindings[static_cast<int>(c.family)];
        const char* param = b.param;
        MakeDevice("L2", "*BARE", {{"flag", "false"}, {"choice", "1"}, {"ts_adr", "3"}});
        ControlsSetup setup = Bind();
        setup.*b.member = param;
        CControlsTestPage page(setup);
        std::vector<Step> steps{[&](CControlsTestPage&) { Set(param, c.other); }};
        if (c.change)
            steps.push_back(b.change);
        steps.push_back(Ok());
        if (c.answer != 0)
            m_host.QueueAnswer(c.answer);
        const std::size_t nBoxes = m_host.MessageBoxes().size();
        Changes changes;
        EXPECT_EQ(Run(page, steps), IDOK);
        EXPECT_EQ(Get(param), c.after);
        const auto& boxes = m_host.MessageBoxes();
        ASSERT_EQ(boxes.size() - nBoxes, c.answer != 0 ? 1u : 0u);
        // The other program's write is the only change unless the user's value was confirmed.
        const std::vector<std::string> expected =
            std::string(c.after) == c.other
                ? std::vector<std::string>{std::string("write ") + param + " " + c.other}
                : std::vector<std::string>{std::string("write ") + param + " " + c.other,
                                           std::string("write ") + param + " " + c.after};
        EXPECT_EQ(changes.lines, expected);
        if (c.answer != 0) {
            const afx::MessageBoxRecord& box = boxes.back();
            EXPECT_EQ(box.caption, "Warning");
            EXPECT_EQ(box.helpId, IDS_VALUE_CHANGED_ELSEWHERE);
            // Yes and No, No the default: an unanswered box keeps the other program's value.
            EXPECT_EQ(box.style & (MB_YESNO | MB_DEFBUTTON2), MB_YESNO | MB_DEFBUTTON2);
        }
    }
}

TEST_F(ControlsTest, TheQuestionNamesTheFieldAndBothValues) {
    MakeDevice("L2", "*BARE", {{"ts_adr", "3"}});
    ControlsSetup setup = Bind();
    setup.spin = "ts_adr";
    CControlsTestPage page(setup);
    EXPECT_EQ(
        Run(page, {[](CControlsTestPage&) { Set("ts_adr", "21"); }, Type(IDC_TEST_SPIN_EDIT, "7"), Ok()}),
        IDOK);
    ASSERT_FALSE(m_host.MessageBoxes().empty());
    EXPECT_EQ(m_host.MessageBoxes().back().text,
              "While this sheet was open, another program changed 'Station address' from '3' to '21'. You "
              "chose '7'.\n\nDo you want to store your value? No keeps the value of the other program.");
    // Unanswered, the default keeps the other program's value.
    EXPECT_EQ(Get("ts_adr"), "21");
}

TEST_F(ControlsTest, DerivedValuesKeepAnotherProgramsValueUnlessThePageCallsForAnother) {
    // A value the page derives (a station time, ttr): written over what the page read; kept when
    // another program changed it and the page still derives what it did; asked about when both
    // changed it.
    struct Case {
        const char* name;
        const char* other; // nullptr: nobody else writes
        const char* derived;
        int answer;
        const char* after;
    } const cases[] = {
        {"nobody else", nullptr, "12", 0, "12"},
        {"another program, the page unchanged", "40", "11", 0, "40"},
        {"both, the other's kept", "40", "12", IDNO, "40"},
        {"both, the page's stored", "40", "12", IDYES, "12"},
        {"both alike", "12", "12", 0, "12"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeDevice("L2", "*BARE", {{"trdy", "11"}});
        CControlsTestPage page(Bind());
        k4param::DerivedValue trdy;
        if (c.answer != 0)
            m_host.QueueAnswer(c.answer);
        const std::size_t nBoxes = m_host.MessageBoxes().size();
        EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                                 trdy.Bind(kDevice, "trdy", "11");
                                 if (c.other)
                                     Set("trdy", c.other);
                                 trdy.Write(&p, kDevice, "trdy", c.derived, "Trdy");
                             },
                             Cancel()}),
                  IDCANCEL);
        EXPECT_EQ(Get("trdy"), c.after);
        EXPECT_EQ(m_host.MessageBoxes().size() - nBoxes, c.answer != 0 ? 1u : 0u);
    }
}

} // namespace
} // namespace controls_test
