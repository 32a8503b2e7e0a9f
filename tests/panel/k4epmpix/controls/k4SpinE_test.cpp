// The parameter spin edit on the test page: descriptor attributes and the spin button, the shown
// value with the display multiplier, the range check with its messages, the write back in stored
// units, and a new upper limit while the page is open.
#include "tests/panel/k4epmpix/controls/ControlsFixture.h"

#include "panel/k4epmpix/resource.h"

namespace controls_test {
namespace {

using Texts = std::vector<std::string>;

// Expected text for an entry below the minimum. The range is passed in as it is shown, so for
// "scaled" it is "10 - 50000" (1 x 10 to 5000 x 10) and not the stored limits 1 to 5000.
std::string TooSmall(const std::string& range) {
    return "The value of 'Station address:' is too small. It must lie within the range [" + range +
           "].\n\nPlease modify your entry.";
}
// The same text serves two boxes: the error when the page is left and the warning when a new
// maximum falls below the entry. The tests tell those apart by the caption.
std::string TooLarge(const std::string& range) {
    return "The value of 'Station address:' is too large. It must lie within the range [" + range +
           "].\n\nPlease modify your entry.";
}

// Returns a std::string so that the comparisons with the literals in the case tables go by
// content, not by pointer.
std::string FieldText(const CWnd& wnd) {
    CString s;
    wnd.GetWindowText(s);
    return s.GetString();
}

// Opens the page once for each parameter, looks at the bound controls from inside the running page
// and cancels. The cases differ only in the descriptor behind the parameter name.
TEST_F(ControlsTest, SpinEditTakesItsDescriptor) {
    struct Case {
        const char* param;
        // min, max and step are in stored units. displayStep is step x multiplier: "stepped" has 2
        // x 3 = 6.
        LONG min, max, step, base, multiplier, displayStep;
        // The button's range is in shown units, and its two ends are treated differently. The
        // upper end is cut off at 32767, while the lower end wraps: for "wide" 5000 x 10 = 50000
        // becomes 32767, but 4000 x 10 = 40000 becomes 40000 - 65536 = -25536.
        int spinLower, spinUpper;
        UINT spinBase;
        // The increments are 1, 5 and 25 times the display step, so a display step of 6 gives 6,
        // 30 and 150.
        UINT accel[3];
    } const cases[] = {
        {"plain_int", 0, 32767, 1, 10, 1, 1, 0, 32767, 10, {1, 5, 25}},
        {"unlisted", 0, 32767, 1, 10, 1, 1, 0, 32767, 10, {1, 5, 25}},
        {"ts_adr", 0, 126, 1, 10, 1, 1, 0, 126, 10, {1, 5, 25}},
        // 5000 x 10 is beyond the spin button: it stops at 32767, the field does not.
        {"scaled", 1, 5000, 1, 10, 10, 10, 10, 32767, 10, {10, 50, 250}},
        // Base 40 is no base; the display step grows to step x multiplier.
        {"stepped", 0, 100, 2, 10, 3, 6, 0, 300, 10, {6, 30, 150}},
        {"hex", 0, 255, 1, 16, 1, 1, 0, 255, 16, {1, 5, 25}},
        // The limits go to the spin button as 16-bit values: 40000 arrives as -25536.
        {"wide", 4000, 5000, 1, 10, 10, 10, -25536, 32767, 10, {10, 50, 250}},
        // A multiplier of 0 would divide by zero when shown and written: it counts as 1.
        {"zero_mult", 0, 50, 1, 10, 1, 1, 0, 50, 10, {1, 5, 25}},
    };
    MakeDevice("L2", "*BARE");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.param);
        ControlsSetup setup = Bind();
        setup.spin = c.param;
        CControlsTestPage page(setup);
        EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                                 const CParamSpinEdit& e = p.m_spinEdit;
                                 EXPECT_EQ(e.m_nMin, c.min);
                                 EXPECT_EQ(e.m_nMax, c.max);
                                 EXPECT_EQ(e.m_nStep, c.step);
                                 EXPECT_EQ(e.m_nBase, c.base);
                                 EXPECT_EQ(e.m_nDisplayMultiplier, c.multiplier);
                                 EXPECT_EQ(e.m_nDisplayStep, c.displayStep);
                                 EXPECT_STREQ(e.m_sLabel, "Station address:");
                                 EXPECT_EQ(e.m_pSpin, &p.m_spin);
                                 int lower = 0, upper = 0;
                                 p.m_spin.GetRange32(lower, upper);
                                 EXPECT_EQ(lower, c.spinLower);
                                 EXPECT_EQ(upper, c.spinUpper);
                                 EXPECT_EQ(p.m_spin.GetBase(), c.spinBase);
                                 // Room for one entry more than expected, so that a longer table
                                 // shows up in the count.
                                 UDACCEL accel[4];
                                 // The loop below reads three entries, so a wrong count has to
                                 // leave the step before it.
                                 ASSERT_EQ(p.m_spin.GetAccel(4, accel), 3u);
                                 for (int i = 0; i < 3; ++i) {
                                     EXPECT_EQ(accel[i].nSec, static_cast<UINT>(2 * i));
                                     EXPECT_EQ(accel[i].nInc, c.accel[i]);
                                 }
                             },
                             Cancel()}),
                  IDCANCEL);
        // Even the unlisted parameter, the unusable base and the zero multiplier are taken without
        // a message.
        EXPECT_TRUE(m_host.MessageBoxes().empty());
    }
}

// A parameter that is not an integer brings up one message box, but the binding goes on: the
// stored "12" is shown and the maximum is the 32767 that an unlisted parameter gets too.
TEST_F(ControlsTest, SpinEditOfAnotherTypeTellsTheDeveloperAndBindsAsInteger) {
    MakeDevice("L2", "*BARE", {{"text_param", "12"}});
    ControlsSetup setup = Bind();
    setup.spin = "text_param";
    CControlsTestPage page(setup);
    // The field has a window only while the page runs, so its handle is kept here for the owner
    // check afterwards.
    HWND hEdit = nullptr;
    EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                             hEdit = p.m_spinEdit.GetSafeHwnd();
                             EXPECT_EQ(FieldText(p.m_spinEdit), "12");
                             EXPECT_EQ(p.m_spinEdit.m_nMax, 32767);
                         },
                         Cancel()}),
              IDCANCEL);
    ASSERT_EQ(m_host.MessageBoxes().size(), 1u);
    const afx::MessageBoxRecord& box = m_host.MessageBoxes().front();
    EXPECT_EQ(box.text,
              "Für den Entwickler:\n\nDie Klasse 'CParamSpinEdit' verträgt in dieser Form nur Int-Params !");
    EXPECT_EQ(box.caption, "Fehler");
    EXPECT_EQ(box.style, MB_ICONSTOP);
    EXPECT_EQ(box.owner, hEdit);
}

// With multiplier 1 the stored text is shown untouched, so "0x1f" stays as it is and a missing
// value leaves the field empty. With another multiplier the value is calculated, and a missing one
// shows "0". A display entry replaces the product only if it leads back to the stored value with
// the remainder dropped: 57 / 10 gives 5 and matches, 53 / 10 gives 5 and does not match a stored
// 6.
TEST_F(ControlsTest, SpinEditShowsTheStoredValueScaled) {
    struct Case {
        const char* param;
        const char* stored;  // nullptr: missing
        const char* display; // the display entry, nullptr: none
        const char* shown;
    } const cases[] = {
        {"ts_adr", "17", nullptr, "17"},  {"ts_adr", nullptr, nullptr, ""},
        {"ts_adr", "0x1f", "99", "0x1f"}, // multiplier 1: as stored, the display entry is not asked
        {"scaled", "5", nullptr, "50"},   {"scaled", nullptr, nullptr, "0"},
        {"scaled", "5", "57", "57"}, // the entry still stands for the stored value
        {"scaled", "6", "53", "60"}, // it no longer does
        {"zero_mult", "7", "3", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.param) + " stored " + (c.stored ? c.stored : "(missing)") + " display " +
                     (c.display ? c.display : "(none)"));
        // The cases reuse parameter names on one device, so the value and the display entry of the
        // case before must go first. Otherwise the "missing" cases could find a leftover.
        LogDeviceDelValue(kDevice, c.param);
        KVCF_LogDeviceDelNdi(kDevice, (std::string("KVCF_Display_") + c.param).c_str());
        MakeDevice("L2", "*BARE");
        if (c.stored)
            Set(c.param, c.stored);
        if (c.display) {
            ASSERT_EQ(
                KVCF_LogDeviceSetNdi(kDevice, (std::string("KVCF_Display_") + c.param).c_str(), c.display),
                0);
        }
        ControlsSetup setup = Bind();
        setup.spin = c.param;
        CControlsTestPage page(setup);
        // Created after the test's own writes, so that the list holds just what opening and
        // cancelling the page causes.
        Changes changes;
        EXPECT_EQ(Run(page, {[&](CControlsTestPage& p) {
                                 EXPECT_EQ(FieldText(p.m_spinEdit), c.shown);
                                 // Filling the field from code must not count as an edit, because
                                 // an unmodified field is not written back.
                                 EXPECT_FALSE(p.m_spinEdit.GetModify());
                             },
                             Cancel()}),
                  IDCANCEL);
        EXPECT_STREQ(page.m_sSpinRead, c.shown);
        EXPECT_TRUE(changes.lines.empty());
    }
}

// An empty message also decides how the run is scripted and which result and box count are
// expected, so it has to go together with K4_SPIN_VALID.
struct ValidateCase {
    const char* param;
    const char* typed;
    int result;
    std::string message; // empty: none, the page is accepted
    const char* after;   // stored afterwards
};

// Types an entry and presses OK. The check is made in shown units before any rounding: for
// "scaled" a 5 is refused although rounding up would store a valid 1, and 50001 is refused against
// 50000. Leading zeros do not mean octal, so "010" is stored as 10 and not 8. For text that is no
// number the leading digits choose the message: 500 in "500x" is above 126, 12 in "12abc" is not.
TEST_F(ControlsTest, SpinEditValidatesTheEntryWhenLeavingThePage) {
    const ValidateCase cases[] = {
        {"ts_adr", "127", K4_SPIN_TOO_LARGE, TooLarge("0 - 126"), "3"},
        {"ts_adr", "126", K4_SPIN_VALID, "", "126"},
        // The empty field counts as 0 and stores "0"; leading zeros are the number's.
        {"ts_adr", "", K4_SPIN_VALID, "", "0"},
        {"ts_adr", "010", K4_SPIN_VALID, "", "10"},
        {"ts_adr", "0200", K4_SPIN_TOO_LARGE, TooLarge("0 - 126"), "3"},
        {"ts_adr", "-1", K4_SPIN_TOO_SMALL, TooSmall("0 - 126"), "3"},
        // Anything but a whole decimal number is refused with the range message and not stored:
        // "too large" when its leading digits are beyond the maximum already.
        {"ts_adr", "12abc", K4_SPIN_TOO_SMALL, TooSmall("0 - 126"), "3"},
        {"ts_adr", "0x10", K4_SPIN_TOO_SMALL, TooSmall("0 - 126"), "3"},
        {"ts_adr", " 7", K4_SPIN_TOO_SMALL, TooSmall("0 - 126"), "3"},
        {"ts_adr", "+7", K4_SPIN_TOO_SMALL, TooSmall("0 - 126"), "3"},
        {"ts_adr", "- 1", K4_SPIN_TOO_SMALL, TooSmall("0 - 126"), "3"},
        {"ts_adr", "500x", K4_SPIN_TOO_LARGE, TooLarge("0 - 126"), "3"},
        // A long number never wraps into the range.
        {"ts_adr", "-4294967295", K4_SPIN_TOO_SMALL, TooSmall("0 - 126"), "3"},
        {"ts_adr", "4294967296", K4_SPIN_TOO_LARGE, TooLarge("0 - 126"), "3"},
        {"ts_adr", "99999999999999999999", K4_SPIN_TOO_LARGE, TooLarge("0 - 126"), "3"},
        // Shown units: multiplier 10 on 1 to 5000.
        {"scaled", "5", K4_SPIN_TOO_SMALL, TooSmall("10 - 50000"), "3"},
        {"scaled", "abc", K4_SPIN_TOO_SMALL, TooSmall("10 - 50000"), "3"},
        {"scaled", "50000", K4_SPIN_VALID, "", "5000"},
        {"scaled", "50001", K4_SPIN_TOO_LARGE, TooLarge("10 - 50000"), "3"},
    };
    for (const ValidateCase& c : cases) {
        SCOPED_TRACE(std::string(c.param) + " typed '" + c.typed + "'");
        // Each case starts from 3, so a refused entry can be recognised by the 3 that is still
        // stored.
        MakeDevice("L2", "*BARE", {{c.param, "3"}});
        // The host keeps its records through the whole loop, so each case counts from here.
        const std::size_t nBoxes = m_host.MessageBoxes().size();
        ControlsSetup setup = Bind();
        setup.spin = c.param;
        CControlsTestPage page(setup);
        HWND hEdit = nullptr;
        std::vector<Step> steps{Type(IDC_TEST_SPIN_EDIT, c.typed), Ok()};
        if (!c.message.empty()) {
            // Still on the page: the focus is on the field with its whole text selected.
            steps.push_back([&](CControlsTestPage& p) {
                hEdit = p.m_spinEdit.GetSafeHwnd();
                EXPECT_EQ(afx::WindowModel::Instance().Focus(), hEdit);
                int start = -1, end = -1;
                p.m_spinEdit.GetSel(start, end);
                EXPECT_EQ(start, 0);
                EXPECT_EQ(end, static_cast<int>(std::string(c.typed).size()));
            });
            // A refused OK leaves the page open, so the script needs another way to end it.
            steps.push_back(Cancel());
        }
        EXPECT_EQ(Run(page, steps), c.message.empty() ? IDOK : IDCANCEL);
        EXPECT_EQ(page.m_nValidateResult, c.result);
        EXPECT_EQ(Get(c.param), c.after);
        const auto& boxes = m_host.MessageBoxes();
        // Must hold before boxes.back() is used below.
        ASSERT_EQ(boxes.size() - nBoxes, c.message.empty() ? 0u : 1u);
        if (!c.message.empty()) {
            const afx::MessageBoxRecord& box = boxes.back();
            EXPECT_EQ(box.text, c.message);
            EXPECT_EQ(box.caption, "Error");
            EXPECT_EQ(box.style, MB_ICONINFORMATION | MB_HELP);
            EXPECT_EQ(box.helpId, c.result == K4_SPIN_TOO_SMALL ? IDS_VALUE_TOO_SMALL : IDS_VALUE_TOO_LARGE);
            EXPECT_EQ(box.owner, hEdit);
        }
    }
}

// 127 is beyond the maximum of 126, yet a field the user cannot reach must not keep the page open:
// Validate reports it as valid without a box, and OK stores the 127.
TEST_F(ControlsTest, DisabledOrHiddenSpinEditIsNeverReported) {
    for (const bool bHide : {false, true}) {
        SCOPED_TRACE(bHide ? "hidden" : "disabled");
        MakeDevice("L2", "*BARE", {{"ts_adr", "3"}});
        ControlsSetup setup = Bind();
        setup.spin = "ts_adr";
        CControlsTestPage page(setup);
        // The entry is typed first, while the field can still be used, and the field is disabled
        // or hidden just before OK.
        EXPECT_EQ(Run(page, {Type(IDC_TEST_SPIN_EDIT, "127"),
                             [&](CControlsTestPage& p) {
                                 if (bHide)
                                     p.m_spinEdit.ShowWindow(SW_HIDE);
                                 else
                                     p.m_spinEdit.EnableWindow(FALSE);
                             },
                             Ok()}),
                  IDOK);
        EXPECT_EQ(page.m_nValidateResult, K4_SPIN_VALID);
        EXPECT_TRUE(m_host.MessageBoxes().empty());
        // Write never refuses: the page decides by validating first.
        EXPECT_EQ(Get("ts_adr"), "127");
    }
}

// The shown number is divided by the multiplier and rounded up: 53, 59 and 60 all store 6, while
// 50 stores 5. The typed text itself goes to the display entry.
TEST_F(ControlsTest, SpinEditWritesStoredUnitsRoundedUpAndKeepsWhatWasTyped) {
    struct Case {
        const char* typed; // nullptr: the user does not type
        const char* after;
        // The whole list is compared, so the order counts too: the display entry is written before
        // the value.
        Texts writes;
        // This is the field's edit flag, not a sign that something was written: retyping 50 sets
        // it although the list stays empty.
        BOOL modified;
    } const cases[] = {
        // Typed as it was shown: nothing changed, nothing is written.
        {"50", "5", {}, TRUE},
        {"53", "6", {"writendi KVCF_Display_scaled 53", "write scaled 6"}, TRUE},
        {"59", "6", {"writendi KVCF_Display_scaled 59", "write scaled 6"}, TRUE},
        {"60", "6", {"writendi KVCF_Display_scaled 60", "write scaled 6"}, TRUE},
        // Untouched: nothing is written, not even the display entry.
        {nullptr, "5", {}, FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(not typed)");
        // A 53 left by the case before would still stand for the stored 5, since 53 / 10 gives 5,
        // and the field would open with 53 instead of 50.
        KVCF_LogDeviceDelNdi(kDevice, "KVCF_Display_scaled");
        MakeDevice("L2", "*BARE", {{"scaled", "5"}});
        ControlsSetup setup = Bind();
        setup.spin = "scaled";
        CControlsTestPage page(setup);
        Changes changes;
        std::vector<Step> steps;
        if (c.typed)
            steps.push_back(Type(IDC_TEST_SPIN_EDIT, c.typed));
        steps.push_back(Ok());
        EXPECT_EQ(Run(page, steps), IDOK);
        EXPECT_EQ(Get("scaled"), c.after);
        EXPECT_EQ(changes.lines, c.writes);
        EXPECT_EQ(page.m_bSpinModified, c.modified);
    }
}

// Reads leading blanks, a sign and digits up to the first other character: "12abc" gives 12 and
// "0x10" gives 0. The result is in shown units and is not held to the parameter's range, so -8
// comes back although the minimum is 0.
TEST_F(ControlsTest, GetValueReadsTheFieldAsA32BitDecimal) {
    // Unlike Validate, GetValue knows no other base; beyond 32 bits it stops at the limit.
    const std::pair<const char*, LONG> cases[] = {
        {"53", 53},
        {"", 0},
        {"abc", 0},
        {"12abc", 12},
        {" 7", 7},
        {"-8", -8},
        {"0x10", 0},
        {"010", 10},
        {"99999999999", 2147483647},
        {"-99999999999", -2147483647 - 1},
    };
    MakeDevice("L2", "*BARE", {{"ts_adr", "3"}});
    ControlsSetup setup = Bind();
    setup.spin = "ts_adr";
    CControlsTestPage page(setup);
    std::vector<Step> steps;
    // The steps run later, inside Run, so each one carries its own copy of the text and the
    // expected value.
    for (const auto& [typed, value] : cases)
        steps.push_back([typed, value](CControlsTestPage& p) {
            p.m_spinEdit.SetWindowText(typed);
            EXPECT_EQ(p.m_spinEdit.GetValue(), value) << typed;
        });
    // The last text is far below the minimum, so OK would be refused here.
    steps.push_back(Cancel());
    EXPECT_EQ(Run(page, steps), IDCANCEL);
}

// The edit is neither bound to a parameter nor given a window, so both calls must manage without a
// handle and without a message.
TEST_F(ControlsTest, SpinEditWithoutItsWindowReadsZeroAndIsValid) {
    // A page may ask before its window is made (or after it is gone).
    CParamSpinEdit edit;
    EXPECT_EQ(edit.GetValue(), 0);
    EXPECT_EQ(edit.Validate(), K4_SPIN_VALID);
    EXPECT_TRUE(m_host.MessageBoxes().empty());
}

// 53 is stored as 6 and stays in the display entry. On the next opening 53 / 10 gives 5, which
// does not match the 6, so the field shows 6 x 10 = 60 and not the typed 53.
TEST_F(ControlsTest, TypedValueComesBackRoundedOnTheNextOpening) {
    MakeDevice("L2", "*BARE", {{"scaled", "5"}});
    ControlsSetup setup = Bind();
    setup.spin = "scaled";
    CControlsTestPage first(setup);
    EXPECT_EQ(Run(first, {[](CControlsTestPage& p) { EXPECT_EQ(FieldText(p.m_spinEdit), "50"); },
                          Type(IDC_TEST_SPIN_EDIT, "53"),
                          [](CControlsTestPage& p) { EXPECT_EQ(p.m_spinEdit.GetValue(), 53); }, Ok()}),
              IDOK);
    EXPECT_EQ(Get("scaled"), "6");
    EXPECT_EQ(GetNdi("KVCF_Display_scaled"), "53");
    // A new page object, so what it shows can come only from the stored values.
    CControlsTestPage second(setup);
    EXPECT_EQ(Run(second, {[](CControlsTestPage& p) { EXPECT_EQ(FieldText(p.m_spinEdit), "60"); }, Cancel()}),
              IDCANCEL);
    EXPECT_STREQ(second.m_sSpinRead, "60");
}

// Types 40, then selects entry 1 of the other parameter, which makes 31 the new maximum. With the
// spin button this warns at once, and OK is refused afterwards. Without it the limit stays at 126
// and 40 is stored.
TEST_F(ControlsTest, NewMaximumWarnsAboutTheShownValueWithoutCorrectingIt) {
    // The new limit comes with the spin button; a field without one keeps its maximum of 126.
    const struct {
        bool withButton;
        LONG max;
        bool warned;
        int validate;
    } cases[] = {{true, 31, true, K4_SPIN_TOO_LARGE}, {false, 126, false, K4_SPIN_VALID}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withButton ? "with spin button" : "without spin button");
        MakeDevice("L2", "*BARE", {{"ts_adr", "12"}, {"highest_adr", "126"}});
        const std::size_t nBoxes = m_host.MessageBoxes().size();
        ControlsSetup setup = Bind();
        setup.spin = "ts_adr";
        setup.spinWithButton = c.withButton;
        setup.average = "highest_adr";
        setup.averageSelect = ControlsSetup::AverageSelect::SetMax;
        CControlsTestPage page(setup);
        std::vector<Step> steps{Type(IDC_TEST_SPIN_EDIT, "40"), Select(IDC_TEST_AVERAGE, 1),
                                [&](CControlsTestPage& p) {
                                    EXPECT_EQ(p.m_spinEdit.m_nMax, c.max);
                                    EXPECT_EQ(FieldText(p.m_spinEdit), "40");
                                    // The warning leaves the text and its edit flag alone, so the
                                    // entry still counts as the user's when OK is pressed.
                                    EXPECT_TRUE(p.m_spinEdit.GetModify());
                                    if (c.withButton) {
                                        EXPECT_EQ(afx::WindowModel::Instance().Focus(),
                                                  p.m_spinEdit.GetSafeHwnd());
                                        int lower = -1, upper = -1;
                                        p.m_spin.GetRange32(lower, upper);
                                        EXPECT_EQ(upper, 31);
                                    }
                                    // An empty limit changes nothing.
                                    p.m_spinEdit.SetMax("");
                                    // Holds for both cases: 31 stays 31, and 126 stays 126.
                                    EXPECT_EQ(p.m_spinEdit.m_nMax, c.max);
                                },
                                Ok()};
        if (c.validate != K4_SPIN_VALID)
            steps.push_back(Cancel());
        EXPECT_EQ(Run(page, steps), c.validate == K4_SPIN_VALID ? IDOK : IDCANCEL);
        EXPECT_EQ(page.m_nValidateResult, c.validate);
        // After the refusal the page is cancelled, so the old 12 is still stored.
        EXPECT_EQ(Get("ts_adr"), c.validate == K4_SPIN_VALID ? "40" : "12");
        const auto& boxes = m_host.MessageBoxes();
        if (!c.warned) {
            EXPECT_EQ(boxes.size(), nBoxes);
            continue;
        }
        // The first box is the warning from the selection, the second the error from OK. Both give
        // the new range, 0 to 31.
        ASSERT_EQ(boxes.size() - nBoxes, 2u);
        EXPECT_EQ(boxes[nBoxes].text, TooLarge("0 - 31"));
        EXPECT_EQ(boxes[nBoxes].caption, "Warning");
        EXPECT_EQ(boxes[nBoxes].style, MB_ICONINFORMATION | MB_HELP);
        EXPECT_EQ(boxes[nBoxes].helpId, IDS_VALUE_TOO_LARGE);
        EXPECT_EQ(boxes[nBoxes + 1].text, TooLarge("0 - 31"));
        EXPECT_EQ(boxes[nBoxes + 1].caption, "Error");
    }
}

// Entry 0 makes 15 the new maximum. The shown 12 lies within it, so neither the selection nor OK
// brings up a box.
TEST_F(ControlsTest, NewMaximumAboveTheShownValueIsQuiet) {
    MakeDevice("L2", "*BARE", {{"ts_adr", "12"}, {"highest_adr", "126"}});
    ControlsSetup setup = Bind();
    setup.spin = "ts_adr";
    setup.average = "highest_adr";
    setup.averageSelect = ControlsSetup::AverageSelect::SetMax;
    CControlsTestPage page(setup);
    EXPECT_EQ(Run(page, {Select(IDC_TEST_AVERAGE, 0), Ok()}), IDOK);
    EXPECT_TRUE(m_host.MessageBoxes().empty());
    // The limit is a member of the control object, so it can still be read after the page has
    // closed.
    EXPECT_EQ(page.m_spinEdit.m_nMax, 15);
    EXPECT_EQ(Get("ts_adr"), "12");
    // OK stores the selected limit, while the station address that nobody edited keeps its value.
    EXPECT_EQ(Get("highest_adr"), "15");
}

} // namespace
} // namespace controls_test
