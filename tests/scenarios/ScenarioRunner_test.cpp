// The scenario runner on the headless host: a sample dialog driven by a script gives the whole
// expected transcript; faults at parse time and at run time end with "error LINE: ..." and exit 2.
#include "platform/afx/scenario/ScenarioRunner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <thread>

#include "platform/afx/afxwin.h"
#include "tests/K4TestEnvironment.h"
#include "tests/scenarios/SampleDlg.h"
#include "tests/scenarios/SampleSheet.h"

namespace afx::scenario {
namespace {

// Scripts and expected transcripts are looked up from the source folder, so the tests don't depend
// on the directory they are started in.
std::filesystem::path Here() {
    return std::filesystem::path(k4test::sourceDir()) / "tests" / "scenarios";
}

// Drops one trailing newline first; otherwise rfind would stop at that newline and the result
// would be empty. "a\nb\n" gives "b", and an empty text stays empty.
std::string LastLine(std::string text) {
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text.substr(text.rfind('\n') + 1); // npos + 1 is 0: a single line
}

// What one run leaves behind. The flag opened stays false when Run returns without calling its
// callback, which is how the tests tell a fault found while parsing from one met with the dialog
// on screen.
struct Outcome {
    int exitCode = -1;
    bool opened = false;
    std::string transcript;
};

// Runs the dialog that showModal(runner) shows under the script.
template <class ShowModal> Outcome RunDialog(const std::string& scriptText, ShowModal showModal) {
    Outcome o;
    std::istringstream script(scriptText);
    std::ostringstream transcript;
    ScenarioRunner runner(script, transcript);
    o.exitCode = runner.Run([&] {
        // Set before the dialog is shown, so a script that fails on its first command still counts
        // as opened.
        o.opened = true;
        return showModal(runner);
    });
    o.transcript = transcript.str();
    return o;
}

// Runs the sample dialog under the script; its committed values go to the transcript the way the
// host program connects the store's observer.
Outcome RunSample(const std::string& scriptText) {
    return RunDialog(scriptText, [](ScenarioRunner& runner) {
        // The dialog lives inside the callback and the runner outside it, so the reference held by
        // the commit function stays valid as long as the dialog does. A committed value ends up as
        // a line of the form: write SAMPLE name "value".
        CSampleDlg dlg(
            [&](const std::string& name, const std::string& value) { runner.Write("SAMPLE", name, value); });
        return static_cast<int>(dlg.DoModal());
    });
}

// A dialog with the actions the sample dialog lacks: a double-clicked list, a spin button with the
// buddy it found itself, a hidden button and a static that reports what was picked.
constexpr UINT IDD_PICK = 120;
constexpr int IDC_PICK_LIST = 1201;
// The edit that the spin button fills has id 1202. It gets no constant here because the class
// never touches it; the scripts dump it by number.
constexpr int IDC_PICK_SPIN = 1203;
constexpr int IDC_PICK_SHOWN = 1204;
constexpr int IDC_PICK_HIDDEN = 1205;

class CPickDlg : public CDialog {
public:
    CPickDlg() : CDialog(IDD_PICK) {}
    // The base class runs first, then the controls are filled. No list item is selected here, so
    // "dblclick 1201" as a first command fails until a script has selected something.
    BOOL OnInitDialog() override {
        CDialog::OnInitDialog();
        for (const char* item : {"Eins", "Zwei", "Drei"})
            static_cast<CListBox*>(GetDlgItem(IDC_PICK_LIST))->AddString(item);
        // The runner checks positions against this range: 31 is accepted, 32 is reported as
        // outside 0..31.
        static_cast<CSpinButtonCtrl*>(GetDlgItem(IDC_PICK_SPIN))->SetRange(0, 31);
        // The button exists but is hidden, so clicking it gives "is hidden" and not "no control".
        GetDlgItem(IDC_PICK_HIDDEN)->ShowWindow(SW_HIDE);
        return TRUE;
    }

protected:
    // Reads the picked text back from the list, not from the script, so the static shows the
    // item's own spelling. It relies on a current selection; the runner refuses a double click
    // without one.
    afx_msg void OnPicked() {
        CString item;
        CListBox* list = static_cast<CListBox*>(GetDlgItem(IDC_PICK_LIST));
        list->GetText(list->GetCurSel(), item);
        SetDlgItemText(IDC_PICK_SHOWN, "picked " + item);
    }
    DECLARE_MESSAGE_MAP()
};
// Connects the list's double-click notification to OnPicked. Without this entry the static 1204
// would never change and the dump in the test below would differ.
BEGIN_MESSAGE_MAP(CPickDlg, CDialog)
ON_LBN_DBLCLK(IDC_PICK_LIST, OnPicked)
END_MESSAGE_MAP()

Outcome RunPick(const std::string& scriptText) {
    return RunDialog(scriptText, [](ScenarioRunner&) {
        CPickDlg dlg;
        return static_cast<int>(dlg.DoModal());
    });
}

// Compares the whole transcript, so a change in the order or wording of any line fails here and
// needs sample.expected to be updated with it.
TEST(ScenarioRunner, SampleDialogTranscript) {
    Outcome o = RunSample(k4test::readFile(Here() / "sample.script"));
    EXPECT_EQ(o.exitCode, kRunOk);
    EXPECT_EQ(o.transcript, k4test::readFile(Here() / "sample.expected"));
}

TEST(ScenarioRunner, SampleSheetTranscript) {
    std::istringstream script(k4test::readFile(Here() / "sheet.script"));
    std::ostringstream transcript;
    ScenarioRunner runner(script, transcript);
    // The callback ignores the runner because the sheet reports nothing to it; all lines compared
    // below come from the runner's own view of the windows.
    int code = runner.Run([] {
        CSampleSheet sheet;
        return static_cast<int>(sheet.DoModal());
    });
    EXPECT_EQ(code, kRunOk);
    EXPECT_EQ(transcript.str(), k4test::readFile(Here() / "sheet.expected"));
}

// The script has no closing command, so the runner cancels the dialog itself: result 2 is
// IDCANCEL. No write line appears, since values are committed on OK.
TEST(ScenarioRunner, ScriptEndPressesCancel) {
    Outcome o = RunSample("click 1001\n");
    EXPECT_EQ(o.exitCode, kRunOk);
    EXPECT_EQ(o.transcript, "dialog 100 open\ndialog 100 close\nresult 2\n");
}

TEST(ScenarioRunner, FaultsStopTheRun) {
    struct Case {
        const char* script;
        const char* error; // the transcript's last line
        bool opened;
    } const cases[] = {
        {"click 1001\nbogus\n", "error 2: unknown command 'bogus'", false},
        {"click 1001\nclick\n", "error 2: click: missing control id", false},
        {"click 1001\nclick 999\n", "error 2: no control 999", true},
        {"\ntype 1002 12\n", "error 2: control 1002 is disabled", true},
        {"select 1003 Delta\n", "error 1: control 1003 has no item \"Delta\"", true},
        {"select 1003 #3\n", "error 1: control 1003 has no item #3", true},
        {"tab 1\n", "error 1: no property sheet is open", true},
        {"ok\ndump\n", "error 2: no window is open", true}, // the dialog is gone
        {"answer yes\nclick 1004\nok\nclick 1001\n", "error 4: no window is open", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Outcome o = RunSample(c.script);
        EXPECT_EQ(o.exitCode, kRunError);
        EXPECT_EQ(o.opened, c.opened);
        ASSERT_FALSE(o.transcript.empty());
        EXPECT_EQ(LastLine(o.transcript), c.error) << o.transcript;
        // A failed run has no result line, not even where "ok" had already closed the dialog
        // before the faulty command.
        EXPECT_EQ(o.transcript.find("result"), std::string::npos) << o.transcript;
        // A parse error writes nothing else at all; a run-time error nothing after itself.
        if (!c.opened) {
            EXPECT_EQ(o.transcript, std::string(c.error) + "\n");
        }
    }
}

TEST(ScenarioRunner, ListDoubleClickAndSpinWithItsOwnBuddy) {
    // "zwei" selects "Zwei", so item texts match regardless of case. The spin command is sent to
    // 1203 but its value shows up in edit 1202, which proves the buddy was found. The final "ok"
    // gives result 1, IDOK.
    Outcome o = RunPick("select 1201 zwei\ndblclick 1201\nspin 1203 31\ndump 1202\ndump 1204\nok\n");
    EXPECT_EQ(o.exitCode, kRunOk);
    EXPECT_EQ(o.transcript,
              "dialog 120 open\n"
              "ctl 1202 Edit text=\"31\" enabled=1 visible=1 checked=0 sel=-1 items=[] focus=0 readonly=0\n"
              "ctl 1204 Static text=\"picked Zwei\" enabled=1 visible=1 checked=0 sel=-1 items=[] focus=0 "
              "readonly=0\n"
              "dialog 120 close\n"
              "result 1\n");

    struct Case {
        const char* script;
        const char* error;
    } const faults[] = {
        {"dblclick 1201\n", "error 1: control 1201 has no selected item"},
        {"spin 1203 32\n", "error 1: position 32 is outside 0..31"},
        {"click 1205\n", "error 1: control 1205 is hidden"},
        {"click 1204\n", "error 1: control 1204 is not a button"},
        {"spin 1202 3\n", "error 1: control 1202 is not a spin button"},
        {"apply\n", "error 1: no property sheet is open"},
    };
    // Each fault gets a new dialog, so no selection or position carries over from the script
    // before.
    for (const Case& c : faults) {
        SCOPED_TRACE(c.script);
        Outcome f = RunPick(c.script);
        EXPECT_EQ(f.exitCode, kRunError);
        EXPECT_EQ(LastLine(f.transcript), c.error) << f.transcript;
    }
}

namespace {
// A one-page sheet whose option enables Apply; Apply commits the page and greys the button again.
class CApplyPage : public CPropertyPage {
public:
    // Borrows the first sample page's template, which supplies the option 1101, but handles it
    // with its own message map. The runner is kept by reference and must outlive the page.
    explicit CApplyPage(ScenarioRunner& runner) : CPropertyPage(IDD_SAMPLE_FIRST), m_runner(runner) {}
    // Runs for Apply and again for OK, which is why the expected transcript holds "committed"
    // twice.
    void OnOK() override { m_runner.Event("committed"); }

protected:
    afx_msg void OnOption() { SetModified(TRUE); }
    DECLARE_MESSAGE_MAP()

private:
    ScenarioRunner& m_runner;
};
BEGIN_MESSAGE_MAP(CApplyPage, CPropertyPage)
ON_BN_CLICKED(IDC_SAMPLE_OPTION, OnOption)
END_MESSAGE_MAP()
} // namespace

// The first script applies with nothing modified and meets a disabled button. The second clicks
// the option, which enables Apply, applies, and dumps 12321, the Apply button, to show enabled=0
// again.
TEST(ScenarioRunner, ApplyCommitsAndGreysTheButton) {
    std::istringstream script("apply\n");
    std::ostringstream transcript;
    ScenarioRunner runner(script, transcript);
    std::istringstream script2("click 1101\napply\ndump 12321\nok\n");
    std::ostringstream transcript2;
    ScenarioRunner runner2(script2, transcript2);
    auto open = [](ScenarioRunner& r) {
        // Captures the caller's runner through the reference parameter, so the callback remains
        // usable after open has returned.
        return [&r] {
            // Declared before the sheet so that it is destroyed after it; the sheet is given the
            // page's address.
            CApplyPage page(r);
            CPropertySheet sheet("Apply");
            sheet.AddPage(&page);
            return static_cast<int>(sheet.DoModal());
        };
    };
    EXPECT_EQ(runner.Run(open(runner)), kRunError);
    EXPECT_EQ(LastLine(transcript.str()), "error 1: control 12321 is disabled");
    EXPECT_EQ(runner2.Run(open(runner2)), kRunOk);
    EXPECT_EQ(
        transcript2.str(),
        "sheet \"Apply\" pages=[\"First\"]\n"
        "page 0 \"First\" active\n"
        "committed\n"
        "ctl 12321 Button text=\"&Apply\" enabled=0 visible=1 checked=0 sel=-1 items=[] focus=0 readonly=0\n"
        "committed\n"
        "result 1\n");
}

// The store's observers may report from any thread: every line arrives whole.
TEST(ScenarioRunner, EventsFromOtherThreadsStayWhole) {
    std::istringstream script("");
    std::ostringstream transcript;
    ScenarioRunner runner(script, transcript);
    // Parses the empty script without running it: the events are written with no window open.
    ASSERT_TRUE(runner.Parse());
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&runner, t] {
            for (int i = 0; i < 200; ++i)
                runner.WriteNdi("DEV" + std::to_string(t), "OpenConnection", "true");
        });
    // All writers must be finished before the transcript is read, as the string stream itself has
    // no locking.
    for (std::thread& t : threads)
        t.join();
    std::istringstream lines(transcript.str());
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
        ++count;
        EXPECT_EQ(line.rfind("writendi DEV", 0), 0u) << line;
        // "writendi DEV" is 12 characters and the thread number one more, so the rest starts at
        // 13. Ten or more threads would need two digits and break this offset.
        EXPECT_EQ(line.substr(13), " OpenConnection \"true\"") << line;
    }
    // 4 threads times 200 events. A lost line lowers the count, and one split by a stray newline
    // raises it.
    EXPECT_EQ(count, 800);
}

// Quotes and backslashes in a value gain a backslash, and a newline becomes the two characters \n,
// so one event stays on one line. Delete lines carry no value, and the text given to Event goes
// out as it is.
TEST(ScenarioRunner, StoreLinesQuoteTheirValues) {
    std::istringstream script("");
    std::ostringstream transcript;
    ScenarioRunner runner(script, transcript);
    runner.Write("PB1", "ts_adr", "a\"b\\c\n");
    runner.Delete("PB1", "ttr");
    runner.WriteNdi("PB1", "OpenConnection", "false");
    runner.DeleteNdi("PB1", "ConfiguredByXdb");
    runner.Event("custom line");
    EXPECT_EQ(transcript.str(), "write PB1 ts_adr \"a\\\"b\\\\c\\n\"\n"
                                "delete PB1 ttr\n"
                                "writendi PB1 OpenConnection \"false\"\n"
                                "deletendi PB1 ConfiguredByXdb\n"
                                "custom line\n");
}

} // namespace
} // namespace afx::scenario
