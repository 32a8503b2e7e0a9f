// The Qt UI host on the offscreen platform: scripts give the transcript of the headless host, the
// widgets show the model's state and their input reaches the model as the driver's actions,
// message box help reaches WinHelp, and messages posted from another thread arrive in order.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

#include "__src/k4string32x.h"
#include "platform/afx/AfxModuleState.h"
#include "platform/afx/CAnimateCtrl.h"
#include "platform/afx/CEdit.h"
#include "platform/afx/CSpinButtonCtrl.h"
#include "platform/afx/CStatic.h"
#include "platform/afx/CWaitCursor.h"
#include "platform/afx/CWinApp.h"
#include "platform/afx/Driver.h"
#include "platform/afx/WindowModel.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/qt/AnimationView.h"
#include "platform/qt/AviClip.h"
#include "platform/qt/HelpWindow.h"
#include "platform/qt/MessageBoxDialog.h"
#include "platform/qt/QtScenarioHost.h"
#include "platform/qt/QtUiHost.h"
#include "platform/qt/SpinArrows.h"
#include "tests/K4TestEnvironment.h"
#include "tests/scenarios/SampleDlg.h"
#include "tests/scenarios/SampleSheet.h"

namespace fs = std::filesystem;
using afx::Driver;
using afx::WindowModel;

namespace {

fs::path Source() {
    return k4test::sourceDir();
}

// Puts a Qt host of its own in place as the process's UI host for one test and restores the
// previous one afterwards. Tests hand their user actions to Steps, then call DoModal, whose loop
// runs them one by one; Widget leads from a control id to the Qt widget that shows it.
class QtHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = AfxGetUiHost();
        AfxSetUiHost(&m_host);
    }
    void TearDown() override {
        // The handler may still hold references to locals of the finished test body, so it goes
        // first, before anything else can run a loop.
        m_host.SetStepHandler({});
        AfxSetUiHost(m_previous);
        // No event loop runs between tests, so widgets given to deleteLater would stay until some
        // later test's loop. Delivering the deferred deletions here frees them while m_host still
        // exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    // Runs one action each time the loop waits for the user; after the last one the loop is on
    // its own (the actions end it).
    void Steps(std::vector<std::function<void()>> steps) {
        // The handler is kept in a std::function, which may be copied. With the list and the
        // position behind shared pointers all copies advance the same position, and the const call
        // operator can still change it.
        auto list = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<std::size_t>(0);
        m_host.SetStepHandler([list, next] {
            // False tells the host that there was nothing to do. The position is advanced before
            // the action is called, so an action that itself opens a modal loop continues with the
            // following action there and does not start itself again.
            if (*next >= list->size())
                return false;
            (*list)[(*next)++]();
            return true;
        });
    }

    // Finds the control through the driver and casts its widget to the class the test expects. A
    // missing control fails the test with the driver's reason; a widget of another class comes
    // back as nullptr from qobject_cast, so callers check where that could happen.
    template <typename W> W* Widget(int id) {
        std::string error;
        HWND h = Driver::Find(id, &error);
        EXPECT_NE(h, nullptr) << error;
        return qobject_cast<W*>(m_host.WidgetOf(h));
    }

    qthost::QtUiHost m_host;
    UiHost* m_previous = nullptr;
};

// --- scripts on both hosts ---

struct ScenarioFile {
    const char* script;
    const char* expected;
    // Opens the modal window and returns its result as an int. It gets the runner so that the
    // window's callbacks can add lines to the transcript.
    std::function<int(afx::scenario::ScenarioRunner&)> open;
};

// Plays one script against the given host and returns the transcript as text. The window is opened
// from inside Run, so the runner is already set up when the modal loop starts asking for actions.
std::string RunScript(const ScenarioFile& f, afx::scenario::ScenarioHost* host) {
    std::istringstream script(k4test::readFile(Source() / "tests" / "scenarios" / f.script));
    std::ostringstream transcript;
    afx::scenario::ScenarioRunner runner(script, transcript, host);
    runner.Run([&] { return f.open(runner); });
    return transcript.str();
}

// Each script runs twice and is compared twice: Qt against headless shows a difference between the
// hosts, and Qt against the stored transcript shows a change that both hosts would share.
TEST_F(QtHostTest, ScenarioFilesGiveTheHeadlessTranscript) {
    const std::vector<ScenarioFile> files = {
        {"sample.script", "sample.expected",
         [](afx::scenario::ScenarioRunner& runner) {
             // What the dialog commits goes into the transcript under SAMPLE, so the comparison
             // covers the committed values as well as what the script did.
             CSampleDlg dlg(
                 [&](const std::string& n, const std::string& v) { runner.Write("SAMPLE", n, v); });
             return static_cast<int>(dlg.DoModal());
         }},
        {"sheet.script", "sheet.expected",
         [](afx::scenario::ScenarioRunner&) {
             CSampleSheet sheet;
             return static_cast<int>(sheet.DoModal());
         }},
    };
    for (const ScenarioFile& f : files) {
        SCOPED_TRACE(f.script);
        const std::string headless = RunScript(f, nullptr); // the runner brings its headless host
        // The adapter is made anew for each file and is still alive when ScriptClock is checked
        // below, so the clock has to be given back when the run ends and not in the adapter's
        // destructor.
        qthost::QtScenarioHost adapter(m_host);
        const std::string qt = RunScript(f, &adapter);
        EXPECT_EQ(qt, headless);
        EXPECT_EQ(qt, k4test::readFile(Source() / "tests" / "scenarios" / f.expected));
        EXPECT_FALSE(m_host.ScriptClock()) << "the adapter gives the real clock back";
    }
}

// --- widgets ---

TEST_F(QtHostTest, DialogWidgetsMirrorTheTemplateAndTakeInput) {
    // Collects the name and value pairs in the order the dialog hands them over; the last check
    // compares the whole list, so a missing, extra or swapped pair fails.
    std::vector<std::pair<std::string, std::string>> committed;
    CSampleDlg dlg([&](const std::string& n, const std::string& v) { committed.emplace_back(n, v); });
    Steps({
        [&] {
            QWidget* window = m_host.WidgetOf(dlg.m_hWnd);
            // An ASSERT in a step returns from that lambda only. The modal loop and the following
            // steps go on, so later steps must not rely on what this one would have set up.
            ASSERT_NE(window, nullptr);
            EXPECT_TRUE(window->isVisible());
            EXPECT_EQ(window->windowTitle(), "Sample");
            // The template in units of the dialog font: 180 x 90 dialog units, a quarter of the
            // font's average letter width across and an eighth of its height down.
            const QFontMetrics fm(window->font());
            // Average letter width rounded to the nearest pixel in integer arithmetic: dividing by
            // 26 gives twice the average of the 52 letters, and adding 1 before halving rounds it.
            // With a total of 390 pixels, 390 / 26 is 15, and 16 / 2 gives 8 for an average of
            // 7.5.
            const int baseX =
                (fm.horizontalAdvance("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz") / 26 + 1) / 2;
            // With a base width of 8 the 180 units are 360 pixels. The tolerance of one pixel
            // covers the rounding of bases where the division leaves a fraction, such as 7, which
            // gives 315, or 9 units of height.
            EXPECT_NEAR(window->width(), 180 * baseX / 4.0, 1.0);
            EXPECT_NEAR(window->height(), 90 * fm.height() / 8.0, 1.0);
            EXPECT_EQ(window->font(), QApplication::font()) << "the desktop's font, as the program's windows";
            for (int id : {1001, 1002, 1004, IDOK})
                EXPECT_EQ(m_host.WidgetOf(Driver::Find(id))->geometry(), m_host.ScreenRect(Driver::Find(id)))
                    << id;
            // A label keeps the dialog's font and its whole height, umlaut dots included.
            CStatic rate;
            // The text is split after the two UTF-8 bytes of the umlaut because a hex escape takes
            // every hex digit that follows: written in one literal, the b of the next word would
            // become part of \x9c.
            ASSERT_TRUE(rate.Create(
                "\xc3\x9c"
                "bertragungsgeschwindigkeit:",
                WS_CHILD | WS_VISIBLE | SS_LEFT,
                CRect(afx::DluToPixelX(7), afx::DluToPixelY(60), afx::DluToPixelX(111), afx::DluToPixelY(68)),
                &dlg, 2003));
            auto* label = qobject_cast<QLabel*>(m_host.WidgetOf(rate.m_hWnd));
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->font(), window->font());
            EXPECT_GE(label->height(), label->fontMetrics().height());
            EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()), label->width()) << "on one line";
            auto* edit = Widget<QLineEdit>(1002);
            EXPECT_EQ(edit->text(), "42");
            EXPECT_FALSE(edit->isEnabled());
            EXPECT_TRUE(Widget<QPushButton>(IDOK)->isDefault());
            auto* combo = Widget<QComboBox>(1003);
            ASSERT_EQ(combo->count(), 3);
            EXPECT_EQ(combo->currentText(), "Alpha");
            // The user's click: the automatic check box changes, the dialog enables the field.
            Widget<QCheckBox>(1001)->click();
            // The model is read right after the click, without another pass of the loop: the click
            // has to reach it synchronously, and so does the dialog's answer, which enables the
            // field whose widget was fetched before.
            EXPECT_EQ(WindowModel::Instance().Find(Driver::Find(1001))->check, BST_CHECKED);
            EXPECT_TRUE(edit->isEnabled());
        },
        [&] {
            auto* edit = Widget<QLineEdit>(1002);
            edit->setFocus();
            // The field still holds 42. Selecting it all makes the typed 7 replace the text;
            // otherwise the digit would be added to it.
            edit->selectAll();
            QTest::keyClicks(edit, "7");
            EXPECT_EQ(WindowModel::Instance().Find(Driver::Find(1002))->text, "7");
            EXPECT_TRUE(WindowModel::Instance().Find(Driver::Find(1002))->modified);
            // One step down from the first entry, Alpha, gives index 1, which is why the dialog
            // commits Beta as its mode at the end.
            QTest::keyClick(Widget<QComboBox>(1003), Qt::Key_Down);
            EXPECT_EQ(WindowModel::Instance().Find(Driver::Find(1003))->curSel, 1);
        },
        [&] { Widget<QPushButton>(IDOK)->click(); },
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    const std::vector<std::pair<std::string, std::string>> want = {{"value", "7"}, {"mode", "Beta"}};
    EXPECT_EQ(committed, want);
}

TEST_F(QtHostTest, KeysAndTheCloseBoxEndTheDialogAsThePlatformsDo) {
    struct Case {
        const char* what;
        std::function<void(QWidget*)> act;
        // What DoModal has to return once the action has ended the dialog.
        int result;
    } cases[] = {
        {"Return presses the default button", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Return); }, IDOK},
        {"Escape is Cancel", [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); }, IDCANCEL},
        {"the close box is WM_CLOSE", [](QWidget* w) { w->close(); }, IDCANCEL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A dialog is used up by its ending, so each case opens its own; its commits are of no
        // interest here and go to an empty callback.
        CSampleDlg dlg([](const std::string&, const std::string&) {});
        Steps({[&] {
            QWidget* w = m_host.WidgetOf(dlg.m_hWnd);
            ASSERT_NE(w, nullptr);
            c.act(w);
        }});
        EXPECT_EQ(dlg.DoModal(), c.result);
    }
}

TEST_F(QtHostTest, SheetTabsFollowTheModelAndARefusingPageKeepsItsTab) {
    CSampleSheet sheet;
    // Declared outside the steps because the first one finds the tab bar and the second one uses
    // it again. It belongs to the sheet's window and is valid only while the sheet is open.
    QTabBar* tabs = nullptr;
    Steps({
        [&] {
            tabs = m_host.WidgetOf(sheet.m_hWnd)->findChild<QTabBar*>("sheet-tabs");
            ASSERT_NE(tabs, nullptr);
            ASSERT_EQ(tabs->count(), 2);
            EXPECT_EQ(tabs->tabText(0), "First");
            EXPECT_EQ(tabs->tabText(1), "Second");
            EXPECT_EQ(tabs->currentIndex(), 0);
            tabs->setCurrentIndex(1); // as a click on the tab does
            EXPECT_EQ(sheet.GetActiveIndex(), 1);
        },
        [&] {
            auto* name = Widget<QLineEdit>(1111);
            ASSERT_NE(name, nullptr);
            EXPECT_TRUE(name->isVisible());
            name->setFocus();
            // Emptying the name is what makes the page refuse to be left in the next lines.
            name->selectAll();
            QTest::keyClick(name, Qt::Key_Backspace);
            tabs->setCurrentIndex(0); // the page asks for a name (the box takes OK) and stays
            EXPECT_EQ(sheet.GetActiveIndex(), 1);
            // QTabBar moves to the new tab by itself before anyone can object. Checking the widget
            // besides the model shows that the host puts the tab back to 1 after the refusal.
            EXPECT_EQ(tabs->currentIndex(), 1);
        },
        [&] { Driver::Cancel(); },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

TEST_F(QtHostTest, MovedHiddenAndRenamedSheetButtonsShowInTheWidgets) {
    CSampleSheet sheet;
    Steps({
        [&] {
            HWND apply = ::GetDlgItem(sheet.m_hWnd, ID_APPLY_NOW);
            HWND help = ::GetDlgItem(sheet.m_hWnd, IDHELP);
            HWND cancel = ::GetDlgItem(sheet.m_hWnd, IDCANCEL);
            // Taken before the changes, as the place Help is expected to have afterwards.
            const QRect applyPlace = m_host.ScreenRect(apply);
            // What a sheet without Apply does: Help takes Apply's place, Cancel is renamed.
            ::ShowWindow(apply, SW_HIDE);
            // MoveWindow wants a width and a height while the model keeps edges, hence the
            // differences below: a left edge of 10 and a right edge of 85 give a width of 75.
            const RECT model = WindowModel::Instance().Find(apply)->rect;
            ::MoveWindow(help, model.left, model.top, model.right - model.left, model.bottom - model.top,
                         TRUE);
            ::SetWindowTextA(cancel, "Close");
            EXPECT_FALSE(m_host.WidgetOf(apply)->isVisible());
            EXPECT_EQ(m_host.WidgetOf(help)->geometry(), applyPlace);
            EXPECT_EQ(qobject_cast<QPushButton*>(m_host.WidgetOf(cancel))->text(), "Close");
        },
        [&] { qobject_cast<QPushButton*>(m_host.WidgetOf(::GetDlgItem(sheet.m_hWnd, IDOK)))->click(); },
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
}

TEST_F(QtHostTest, WaitCursorAndTheSessionManagersEndRequest) {
    {
        // The block bounds the life of the wait cursor: its constructor raises the depth to 1 and
        // its destructor at the closing brace brings it back to 0. After that Qt must have no
        // override cursor left at all, or the pointer would stay an hourglass.
        CWaitCursor wait;
        EXPECT_EQ(m_host.WaitCursorDepth(), 1);
        ASSERT_NE(QApplication::overrideCursor(), nullptr);
        EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    }
    EXPECT_EQ(m_host.WaitCursorDepth(), 0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    // The end request reaches the topmost window as WM_QUERYENDSESSION; a dialog lets it go.
    EXPECT_TRUE(m_host.QueryEndSession()) << "nothing open: nothing to ask";
    CSampleDlg dlg([](const std::string&, const std::string&) {});
    // Starts as false so that the test also fails when the step never runs. Asking does not close
    // the dialog, which is why a second step has to cancel it.
    bool allowed = false;
    Steps({
        [&] { allowed = m_host.QueryEndSession(); },
        [&] { Driver::Cancel(); },
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_TRUE(allowed);
}

TEST_F(QtHostTest, AnimationControlPlaysTheModulesClip) {
    CSampleDlg dlg([](const std::string&, const std::string&) {});
    CAnimateCtrl anim;
    AnimationView* view = nullptr;
    Steps({
        [&] {
            // The control is created while the dialog is already running, so the host has to make
            // a widget for a window added to a live parent.
            ASSERT_TRUE(anim.Create(WS_CHILD | WS_VISIBLE | ACS_CENTER, CRect(200, 10, 260, 40), &dlg, 2000));
            ASSERT_TRUE(anim.Open(150));
            view = dynamic_cast<AnimationView*>(m_host.WidgetOf(anim.m_hWnd));
            ASSERT_NE(view, nullptr);
            EXPECT_FALSE(view->Playing());
            // The range runs from frame 0 to the last one, and the second -1 repeats the clip
            // without end. Open alone must not start it, which the check before this line shows.
            ASSERT_TRUE(anim.Play(0, static_cast<UINT>(-1), static_cast<UINT>(-1)));
            EXPECT_TRUE(view->Playing());
            // The frames of the clip, on the clip's own rhythm.
            EXPECT_EQ(view->Interval(), 125);
            const QImage first = view->grab().toImage();
            // Moves one frame on by hand, so the two pictures can be compared without waiting for
            // the 125 ms timer.
            view->Advance();
            EXPECT_NE(view->grab().toImage(), first);
            anim.Stop();
            EXPECT_FALSE(view->Playing());
        },
        [&] { Driver::Cancel(); },
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// Every case starts with the control at position 5, puts its own text into the field, clicks one
// arrow and reads the field's widget. The table covers both directions, a reversed range, and an
// end with and without wrapping.
TEST_F(QtHostTest, SpinArrowsStepTheUpDownControlAsThePlatformDoes) {
    struct Case {
        const char* what;
        // The lower end may be the larger number. With 10 and 0 the up arrow moves toward the
        // upper end, 0, so 5 becomes 4.
        int lower, upper;
        // Style bits added to UDS_SETBUDDYINT when the control is created; 0 adds none.
        DWORD extra;
        const char* buddyText; // what the field shows before the press
        bool up;
        const char* after; // the field afterwards
    } cases[] = {
        {"up goes toward the upper end", 0, 10, 0, "5", true, "6"},
        {"a reversed range turns the arrows round", 10, 0, 0, "5", true, "4"},
        {"the field's number is where it starts", 0, 10, 0, "8", false, "7"},
        {"at the end it stays", 0, 10, 0, "10", true, "10"},
        {"wrapping starts again", 0, 10, UDS_WRAP, "10", true, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CSampleDlg dlg([](const std::string&, const std::string&) {});
        CEdit field;
        CSpinButtonCtrl spin;
        Steps({
            [&] {
                ASSERT_TRUE(
                    field.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(200, 10, 240, 30), &dlg, 2001));
                ASSERT_TRUE(spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | c.extra,
                                        CRect(240, 10, 256, 30), &dlg, 2002));
                spin.SetBuddy(&field);
                spin.SetRange32(c.lower, c.upper);
                // Must come before the text is set: with UDS_SETBUDDYINT setting the position
                // writes it into the field. In the case with 8 in the field the position stays 5,
                // and the down arrow has to give 7 from the text, not 4 from the position.
                spin.SetPos(5);
                field.SetWindowText(c.buddyText);
                auto* arrows = dynamic_cast<SpinArrows*>(m_host.WidgetOf(spin.m_hWnd));
                ASSERT_NE(arrows, nullptr);
                (c.up ? arrows->Up() : arrows->Down())->click();
                // Reads the Qt widget rather than the model, so the whole way is covered: arrow,
                // control, buddy text, and back to the screen.
                EXPECT_EQ(qobject_cast<QLineEdit*>(m_host.WidgetOf(field.m_hWnd))->text().toStdString(),
                          c.after);
            },
            [&] { Driver::Cancel(); },
        });
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    }
}

// --- message boxes and help ---

// Keys go to the active window, as the user's do.
QWindow* Active(QWidget* w) {
    // Activation takes effect only when the window system reports it, so the helper waits for that
    // before handing out the window. Keys sent to the QWindow then take the ordinary route to
    // whichever widget has the focus.
    w->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(w));
    return w->windowHandle();
}

bool EndsWith(const std::string& s, const std::string& end) {
    // The length is compared first because the sizes are unsigned: for a string of 3 and an end of
    // 5 characters the subtraction would wrap round to a huge position.
    return s.size() >= end.size() && s.compare(s.size() - end.size(), std::string::npos, end) == 0;
}

// Stands in for the module's application and only notes the help ids it is asked for, so no help
// window opens during the test.
class RecordingApp : public CWinApp {
public:
    void WinHelp(DWORD_PTR dwData, UINT nCmd) override { m_helps.push_back(dwData); }
    std::vector<DWORD_PTR> m_helps;
};

TEST_F(QtHostTest, MessageBoxHelpButtonReachesWinHelpAndTheBoxStays) {
    RecordingApp app;
    AFX_MODULE_STATE* state = AfxGetStaticModuleState();
    CWinApp* before = state->m_pCurrentWinApp;
    // The message box's help goes to the application in the module state, so the test's own is put
    // there. It lives on the stack, and the previous pointer has to be restored before the test
    // returns.
    state->m_pCurrentWinApp = &app;
    bool seen = false;
    // Called with the box while nMessageBox is still waiting for an answer. The observer has to
    // press OK itself, or the call below would not return.
    m_host.SetMessageBoxObserver([&](QWidget* box) {
        seen = true;
        EXPECT_EQ(box->windowTitle(), "Caption");
        EXPECT_EQ(box->findChild<QLabel*>("text")->text(), "Something to know");
        EXPECT_NE(box->findChild<QLabel*>("icon"), nullptr);
        QPushButton* help = nullptr;
        QPushButton* ok = nullptr;
        for (QPushButton* b : box->findChildren<QPushButton*>()) {
            if (b->text() == "Help")
                help = b;
            if (b->text() == "OK")
                ok = b;
        }
        ASSERT_NE(help, nullptr);
        ASSERT_NE(ok, nullptr);
        help->click();
        EXPECT_TRUE(box->isVisible());
        // One click gives one request with the id passed to nMessageBox. The same comparison after
        // the box has closed shows that OK did not ask for help again.
        EXPECT_EQ(app.m_helps, std::vector<DWORD_PTR>{4711});
        ok->click();
    });
    const int answer = nMessageBox(nullptr, "Something to know", "Caption", MB_OK | MB_ICONINFORMATION, 4711);
    m_host.SetMessageBoxObserver({});
    state->m_pCurrentWinApp = before;
    EXPECT_TRUE(seen);
    EXPECT_EQ(answer, IDOK);
    EXPECT_EQ(app.m_helps, std::vector<DWORD_PTR>{4711});
}

// A message box's Help as the module gives it: the application's help with the message's id, the
// help file's language from its name; the box asks for the system's language (0), which is the
// user's.
TEST_F(QtHostTest, MessageBoxHelpOpensTheMessagesTopicInBothLanguages) {
    ::setenv("K4_HELP_DIR", (Source() / "help").c_str(), 1);
    struct Case {
        const char* module; // the help file is named after it
        // Decides the words on the box's buttons, while the language of the topic follows from the
        // module's file name. In both cases the two agree.
        DWORD userLanguage;
        const char* helpText;
        const char* topic;
    } cases[] = {
        {"/opt/k4/lib/K4EPATDA.so", 0x0407, "Hilfe", "help/de/IDS_VALUE_TOO_LARGE.htm"},
        {"/opt/k4/lib/K4EPATDB.so", 0x0409, "Help", "help/en/IDS_VALUE_TOO_LARGE.htm"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        CWinApp app;
        // Gives the application the module path from which the help file's name is derived.
        app.SetCurrentHandles(nullptr, c.module);
        AFX_MODULE_STATE* state = AfxGetStaticModuleState();
        CWinApp* before = state->m_pCurrentWinApp;
        state->m_pCurrentWinApp = &app;
        m_host.SetUserLanguage(c.userLanguage);
        bool seen = false;
        m_host.SetMessageBoxObserver([&](QWidget* box) {
            seen = true;
            QPushButton* help = nullptr;
            for (QPushButton* b : box->findChildren<QPushButton*>())
                if (b->text() == c.helpText)
                    help = b;
            ASSERT_NE(help, nullptr) << "the Help button in the user's language";
            // Active waits until the box really has the keyboard, so F1 travels through the window
            // system as the user's key would.
            QTest::keyClick(Active(box), Qt::Key_F1); // F1 is the Help button
            auto* viewer = dynamic_cast<HelpWindow*>(m_host.HelpWidget());
            ASSERT_NE(viewer, nullptr);
            EXPECT_TRUE(EndsWith(viewer->Shown(), c.topic)) << viewer->Shown();
            EXPECT_TRUE(box->isVisible());
            // The help takes input while the box waits for its answer.
            QTest::keyClick(Active(viewer), Qt::Key_Escape);
            EXPECT_FALSE(viewer->isVisible());
            // The box has only OK and Help. Rejecting it still counts as OK, as the result of
            // nMessageBox shows, because a box without Cancel and with nothing but OK has no other
            // answer.
            qobject_cast<QDialog*>(box)->reject();
        });
        EXPECT_EQ(nMessageBox(nullptr, "Too large", "Warning", MB_OK | MB_ICONINFORMATION, 64), IDOK);
        m_host.SetMessageBoxObserver({});
        state->m_pCurrentWinApp = before;
        EXPECT_TRUE(seen);
    }
    m_host.CloseHelp();
    ::unsetenv("K4_HELP_DIR");
}

// Builds the dialog directly from a request, without a host or a modal loop, and checks the texts,
// the default button and the answer to Escape. The default button's number counts only the
// answering buttons: in Retry, Cancel, Help the third is Help, so Retry becomes the default.
TEST(MessageBoxDialog, ButtonsOfTheStyleInTheBoxsLanguage) {
    constexpr DWORD kGerman = 0x0407;
    constexpr DWORD kFrench = 0x040C;
    struct Case {
        UINT style;
        DWORD language;
        // The ampersands belong to the texts: they mark the letter that works with Alt.
        std::vector<std::string> texts; // in the platform's order of the style
        std::string defaultText;
    } cases[] = {
        {MB_OK, 0, {"OK"}, "OK"},
        {MB_YESNOCANCEL | MB_DEFBUTTON2 | MB_HELP, kGerman, {"&Ja", "&Nein", "Abbrechen", "Hilfe"}, "&Nein"},
        {MB_OKCANCEL | MB_DEFBUTTON3, kFrench, {"OK", "Annuler"}, "OK"}, // no third button: the first
        {MB_RETRYCANCEL | MB_HELP | MB_DEFBUTTON3, 0, {"&Retry", "Cancel", "Help"}, "&Retry"}, // never Help
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        MessageBoxRequest r;
        r.text = "t";
        r.caption = "c";
        r.style = c.style;
        // 0 leaves the language to the system; the cases with 0 expect the English words.
        r.languageId = c.language;
        MessageBoxDialog box(r, nullptr);
        std::vector<std::string> texts;
        std::string def;
        // ButtonsOf gives the ids in display order, Help included when the style asks for it, so
        // the collected texts can be compared with the table as a whole.
        for (int id : MessageBoxDialog::ButtonsOf(c.style)) {
            auto* b = qobject_cast<QPushButton*>(box.Button(id));
            ASSERT_NE(b, nullptr);
            texts.push_back(b->text().toStdString());
            // When no button is the default the string stays empty and the comparison below fails.
            if (b->isDefault())
                def = texts.back();
        }
        EXPECT_EQ(texts, c.texts);
        EXPECT_EQ(def, c.defaultText);
        // Escape answers Cancel when there is one.
        box.reject();
        // MB_OK is 0 and cannot be tested as a flag, so the button kind is masked out of the style
        // and compared. The mask also drops the help and default button bits.
        EXPECT_EQ(box.Answer(),
                  (c.style & MB_TYPEMASK) == MB_OK ? IDOK : (box.Button(IDCANCEL) ? IDCANCEL : 0));
    }
}

// The last letter of the file's name selects the language folder, as in K4EPATDA for de and
// K4EPATDB for en. The topic is either a file name or a decimal help id, and what cannot be
// resolved ends at the contents page.
TEST(HelpWindow, TopicsAndHelpContextsInTheHelpFilesLanguageElseTheContents) {
    ::setenv("K4_HELP_DIR", (Source() / "help").c_str(), 1);
    struct Case {
        const char* file;
        const char* topic;
        const char* shown; // the end of the topic file's path
    } cases[] = {
        {"/opt/k4/lib/K4EPATDA.CHM", "HIDD_PAGE_L2.htm", "help/de/HIDD_PAGE_L2.htm"},
        {"/opt/k4/lib/K4EPATDB.CHM", "HIDD_PAGE_PPI.htm", "help/en/HIDD_PAGE_PPI.htm"},
        {"/opt/k4/lib/K4EPATDC.CHM", "HIDD_PAGE_MPI.htm", "help/en/HIDD_PAGE_MPI.htm"}, // no French: English
        {"/opt/k4/lib/K4EPATDA.CHM", "64", "help/de/IDS_VALUE_TOO_LARGE.htm"},          // a message's help id
        {"/opt/k4/lib/K4EPATDB.CHM", "64", "help/en/IDS_VALUE_TOO_LARGE.htm"},
        {"/opt/k4/lib/K4EPATDB.CHM", "131278", "help/en/HIDD_PAGE_L2.htm"}, // 0x20000 + dialog 206
        {"/opt/k4/lib/K4EPATDA.CHM", "4711", "help/de/IDH_CONTENTS.htm"},   // no topic: the contents
        {"/opt/k4/lib/K4EPATDB.CHM", "", "help/en/IDH_CONTENTS.htm"},
        {"/opt/k4/lib/K4EPATDB.CHM", "NO_SUCH_TOPIC.htm", "help/en/IDH_CONTENTS.htm"},
        {"/opt/k4/lib/K4EPATDB.CHM", "../../../../etc/passwd", "help/en/IDH_CONTENTS.htm"}, // never outside
    };
    // One window serves all the cases, so each ShowTopic must also replace the topic and language
    // left by the case before.
    HelpWindow help;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " " + c.topic);
        help.ShowTopic(c.file, c.topic);
        EXPECT_TRUE(EndsWith(help.Shown(), c.shown)) << help.Shown();
        EXPECT_FALSE(help.Browser()->toPlainText().isEmpty());
    }
    // Every message the module shows has a topic of its own in both languages.
    for (const char* lang : {"en", "de"}) {
        for (unsigned long id : {61, 63, 64, 66, 67, 68, 69, 70, 100, 101, 103, 104, 106, 107}) {
            SCOPED_TRACE(std::string(lang) + " " + std::to_string(id));
            const fs::path folder = Source() / "help" / lang;
            const std::string topic = HelpWindow::TopicOfContext(folder.string(), id);
            // An empty name means that the id has no topic. Stopping here keeps the next check
            // from testing the folder itself.
            ASSERT_FALSE(topic.empty());
            EXPECT_TRUE(fs::is_regular_file(folder / topic));
        }
    }

    // The module's help "file" is a folder of topics beside it: its own topics come first; a
    // context whose topic file is missing opens its contents.
    const k4test::TempDir scratch("k4help");
    // Named like a help file but created as a directory, which is the form ShowTopic has to
    // recognise.
    const fs::path folder = scratch.path() / "K4EPATDB.CHM";
    fs::create_directories(folder);
    // The temporary stream is destroyed at the end of the statement, which closes the file, so its
    // content is on disk before ShowTopic reads it.
    std::ofstream(folder / "HIDD_PAGE_L2.htm") << "<html><title>Own</title><body>own topic</body></html>";
    std::ofstream(folder / "IDH_CONTENTS.htm")
        << "<html><title>Own contents</title><body>contents</body></html>";
    // The map takes ids in hexadecimal or decimal and skips the comment line. 0x3F is 63, so
    // asking for "63" below leads to the PROFIBUS page in this folder, and 65 names a file that is
    // not there.
    std::ofstream(folder / "context.map") << "# test\n 0x3F = HIDD_PAGE_L2.htm\n65 = MISSING.htm\n";
    help.ShowTopic(folder.string(), "HIDD_PAGE_L2.htm");
    EXPECT_EQ(help.Shown(), (folder / "HIDD_PAGE_L2.htm").string());
    EXPECT_TRUE(help.Browser()->toPlainText().contains("own topic"));
    EXPECT_EQ(help.windowTitle(), "Own - Help") << "the title follows the topic";
    // A German help file's own folder: the window's words are German too.
    const fs::path german = scratch.path() / "K4EPATDA.CHM";
    fs::create_directories(german);
    std::ofstream(german / "HIDD_PAGE_L2.htm") << "<html><title>Eigen</title><body>eigen</body></html>";
    help.ShowTopic(german.string(), "HIDD_PAGE_L2.htm");
    EXPECT_EQ(help.windowTitle().toStdString(), "Eigen - Hilfe");
    EXPECT_EQ(help.BackAction()->text().toStdString(), "Zurück");
    // The window last showed the German folder, so this also covers going back to another help
    // file in the same window.
    help.ShowTopic(folder.string(), "63");
    EXPECT_EQ(help.Shown(), (folder / "HIDD_PAGE_L2.htm").string());
    help.ShowTopic(folder.string(), "65");
    EXPECT_EQ(help.Shown(), (folder / "IDH_CONTENTS.htm").string());
    ::unsetenv("K4_HELP_DIR");
}

TEST(HelpWindow, BackForwardContentsAndEscapeAsAViewerHasThem) {
    ::setenv("K4_HELP_DIR", (Source() / "help").c_str(), 1);
    HelpWindow help;
    help.ShowTopic("/opt/k4/lib/K4EPATDA.CHM", "64");
    ASSERT_TRUE(help.isVisible());
    EXPECT_TRUE(help.windowTitle().startsWith(QString::fromUtf8("Wert zu groß")))
        << help.windowTitle().toStdString();
    EXPECT_EQ(help.BackAction()->text(), QString::fromUtf8("Zurück"));
    // The first topic has nothing before it, so Back must start out disabled.
    EXPECT_FALSE(help.BackAction()->isEnabled());
    help.ContentsAction()->trigger(); // the toolbar's Contents
    EXPECT_TRUE(help.Browser()->source().path().endsWith("de/IDH_CONTENTS.htm"));
    EXPECT_TRUE(help.windowTitle().startsWith(QString::fromUtf8("MPI-, PROFIBUS-")));
    // A link in the contents, then back twice and forward once.
    help.Browser()->setSource(QUrl("HIDD_PAGE_MPI.htm"));
    // The link was a bare file name. The browser resolves it against the page it is showing, so it
    // stays in the German folder.
    EXPECT_TRUE(help.Browser()->source().path().endsWith("HIDD_PAGE_MPI.htm"));
    ASSERT_TRUE(help.BackAction()->isEnabled());
    // The history is now the message's topic, the contents, the MPI page. Two steps back reach the
    // message's topic, and one step forward from there is the contents page, not the MPI page.
    help.BackAction()->trigger();
    help.BackAction()->trigger();
    EXPECT_TRUE(help.Browser()->source().path().endsWith("IDS_VALUE_TOO_LARGE.htm"));
    ASSERT_TRUE(help.ForwardAction()->isEnabled());
    help.ForwardAction()->trigger();
    EXPECT_TRUE(help.Browser()->source().path().endsWith("IDH_CONTENTS.htm"));
    // Whole on the screen, whatever its scale.
    const QRect screen = help.screen()->availableGeometry();
    // The frame geometry includes the title bar and borders, so these have to fit on the screen as
    // well.
    EXPECT_TRUE(screen.contains(help.frameGeometry()))
        << help.frameGeometry().height() << " " << screen.height();
    QTest::keyClick(Active(&help), Qt::Key_Escape);
    EXPECT_FALSE(help.isVisible());
    ::unsetenv("K4_HELP_DIR");
}

// The help beside a modal window takes the user's input: a key reaches it through the window
// system, which drops it for a window that a modal one blocks.
class HelpRecorder : public qthost::QtUiHost::Listener {
public:
    // Keeps the topics in the order of the requests; the file is not needed by the test.
    void OnHelp(const std::string& file, const std::string& topic) override { topics.push_back(topic); }
    std::vector<std::string> topics;
};

TEST_F(QtHostTest, HelpBesideAModalSheetTakesInputAndF1AsksForThePagesTopic) {
    CSampleSheet sheet;
    HelpRecorder recorder;
    // The host keeps a pointer to this local object, so it is taken back with nullptr before the
    // test returns.
    m_host.SetListener(&recorder);
    Steps({
        [&] {
            QWidget* window = m_host.WidgetOf(sheet.m_hWnd);
            ASSERT_NE(window, nullptr);
            // F1 on the page: what the Help button does, the first page's topic.
            QTest::keyClick(Active(window), Qt::Key_F1);
            // Comparing the whole list shows that one F1 gives exactly one request.
            ASSERT_EQ(recorder.topics, std::vector<std::string>{"page110.htm"});
            QWidget* help = m_host.HelpWidget();
            ASSERT_NE(help, nullptr);
            EXPECT_TRUE(help->isVisible());
            const QRect screen = help->screen()->availableGeometry();
            const QRect place = help->frameGeometry();
            EXPECT_TRUE(screen.contains(place))
                << place.x() << "," << place.y() << " " << place.width() << "x" << place.height() << " in "
                << screen.width() << "x" << screen.height();
            // The two can only stand side by side when both widths and 8 pixels between them fit.
            // A sheet of 470 and a help window of 532 need a screen at least 1010 wide; on a
            // narrower one an overlap is accepted.
            if (window->frameGeometry().width() + place.width() + 8 <= screen.width()) {
                EXPECT_FALSE(window->frameGeometry().intersects(place)) << "beside the sheet";
            }
            // A blocked window would not get this key, so the help closing on Escape is the proof
            // that the modal sheet lets it take input.
            QTest::keyClick(Active(help), Qt::Key_Escape);
            EXPECT_FALSE(help->isVisible()) << "the sheet's modality blocks the help window";
        },
        [&] {
            // F1 in a field of the second page: the second page's topic.
            QWidget* window = m_host.WidgetOf(sheet.m_hWnd);
            QTest::keyClick(Active(window), Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(sheet.GetActiveIndex(), 1);
            auto* name = Widget<QLineEdit>(1111);
            ASSERT_NE(name, nullptr);
            name->setFocus();
            // The key is sent to the window and not to the field, so it reaches the field through
            // the focus and has to be recognised from there. The list already holds the first
            // page's topic, hence the check of the last entry.
            QTest::keyClick(window->windowHandle(), Qt::Key_F1);
            EXPECT_EQ(recorder.topics.back(), "page111.htm");
        },
        [&] { Driver::Cancel(); },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
    m_host.SetListener(nullptr);
    m_host.CloseHelp();
}

TEST_F(QtHostTest, PageKeysSwitchPagesThroughTheModelAndAltTakesALabelsField) {
    CSampleSheet sheet;
    Steps({
        [&] {
            QWindow* window = Active(m_host.WidgetOf(sheet.m_hWnd));
            struct Key {
                Qt::Key key;
                Qt::KeyboardModifiers modifiers;
                // The page that must be active after the key. The keys build on one another, each
                // starting from the page the one before left: 0, 1, 0, 1, 0, 1. Changing the order
                // changes the expected numbers, and the last entry must end on page 1, which the
                // checks after the loop use.
                int page;
            } keys[] = {
                {Qt::Key_Tab, Qt::ControlModifier, 1},
                {Qt::Key_Tab, Qt::ControlModifier, 0}, // round the end
                {Qt::Key_PageDown, Qt::ControlModifier, 1},
                {Qt::Key_PageUp, Qt::ControlModifier, 0},
                {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 1},
            };
            for (const Key& k : keys) {
                // Qt reports Shift+Tab as a key of its own, Key_Backtab, so the backward step in
                // the table is not Key_Tab with Shift.
                QTest::keyClick(window, k.key, k.modifiers);
                EXPECT_EQ(sheet.GetActiveIndex(), k.page) << k.key;
                auto* tabs = m_host.WidgetOf(sheet.m_hWnd)->findChild<QTabBar*>("sheet-tabs");
                EXPECT_EQ(tabs->currentIndex(), k.page);
            }
            // The second page is active: its window exists, so the module set it up and showed it.
            auto* name = Widget<QLineEdit>(1111);
            ASSERT_NE(name, nullptr);
            EXPECT_TRUE(name->isVisible());
            // "&Name:" names its field: the letter is shown underlined and Alt+N goes there.
            QLabel* label = nullptr;
            // The search stays within the field's own page, so a label with the same text on
            // another page cannot be taken for it.
            for (QLabel* l : name->parentWidget()->findChildren<QLabel*>())
                if (l->text() == "&Name:")
                    label = l;
            ASSERT_NE(label, nullptr);
            EXPECT_EQ(label->buddy(), name);
            // Moves the focus away first; otherwise the field could already have it and the check
            // after Alt+N would prove nothing.
            Widget<QPushButton>(IDOK)->setFocus();
            QTest::keyClick(window, Qt::Key_N, Qt::AltModifier);
            EXPECT_EQ(QApplication::focusWidget(), name);
        },
        [&] {
            // The page that insists on a name keeps Ctrl+Tab from leaving it.
            auto* name = Widget<QLineEdit>(1111);
            // Clears the field so that the page refuses to be left, this time asked by a key
            // instead of a click on a tab.
            name->selectAll();
            QTest::keyClick(name, Qt::Key_Backspace);
            QTest::keyClick(m_host.WidgetOf(sheet.m_hWnd)->windowHandle(), Qt::Key_Tab, Qt::ControlModifier);
            EXPECT_EQ(sheet.GetActiveIndex(), 1);
        },
        [&] { Driver::Cancel(); },
    });
    EXPECT_EQ(sheet.DoModal(), IDCANCEL);
}

// Return goes to Cancel when that button has the focus, although OK is the default, so the dialog
// must end with IDCANCEL.
TEST_F(QtHostTest, ReturnPressesTheFocusedButtonAndTheDefaultOtherwise) {
    CSampleDlg dlg([](const std::string&, const std::string&) {});
    Steps({
        [&] {
            QWidget* window = m_host.WidgetOf(dlg.m_hWnd);
            auto* cancel = Widget<QPushButton>(IDCANCEL);
            auto* ok = Widget<QPushButton>(IDOK);
            EXPECT_TRUE(ok->isDefault());
            EXPECT_FALSE(cancel->isDefault()) << "the focused button is not drawn as the default one";
            QWindow* active = Active(window);
            // Gives the focus to the other button, so the first picture shows Cancel without it.
            // Both pictures are of the same button and differ only in the focus.
            ok->setFocus();
            const QImage unfocused = cancel->grab().toImage();
            cancel->setFocus();
            const QImage focused = cancel->grab().toImage();
            // The focus shows as a dotted line inside the button, in the text's colour: a mark
            // of its own, beside the default button's frame.
            const QRgb ink = cancel->palette().color(QPalette::ButtonText).rgb();
            auto marks = [&](const QImage& image) {
                int n = 0;
                // Counts the pixels in the text's colour along the row at height 4, where the
                // dotted line runs. Without the focus neither the caption nor the frame may put
                // that colour there, which the expected 0 checks.
                for (int x = 0; x < image.width(); ++x)
                    n += image.pixel(x, 4) == ink ? 1 : 0;
                return n;
            };
            EXPECT_EQ(marks(unfocused), 0);
            // A dotted line colours only some of the pixels in its row, so the limit is a quarter
            // of the width: more than 18 for a button 75 pixels wide.
            EXPECT_GT(marks(focused), cancel->width() / 4);
            QTest::keyClick(active, Qt::Key_Return);
        },
    });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
}

// --- posted messages and timers ---

constexpr UINT kCountMessage = 0x8064;
// Shared by the sender and the page: the page ends the sheet on the message with this number, so a
// lost message would leave the sheet open until the emergency timer.
constexpr int kPosts = 200;

// Notes the number carried by each message and closes its sheet after the last one. The list has
// no lock, so the handler has to run on the thread that runs the sheet, however the messages were
// posted.
class CCountingPage : public CPropertyPage {
public:
    CCountingPage() : CPropertyPage(IDD_SAMPLE_FIRST) {}
    LRESULT OnCount(WPARAM w, LPARAM) {
        m_seen.push_back(static_cast<int>(w));
        if (static_cast<int>(m_seen.size()) == kPosts)
            GetSheet()->EndDialog(IDOK);
        return 0;
    }
    std::vector<int> m_seen;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CCountingPage, CPropertyPage)
ON_MESSAGE(kCountMessage, OnCount)
END_MESSAGE_MAP()

TEST_F(QtHostTest, MessagesPostedFromAnotherThreadReachThePageInOrder) {
    CCountingPage page;
    CPropertySheet sheet("Counting");
    sheet.AddPage(&page);
    std::thread poster;
    // A timer of 0 fires in the first pass of the sheet's loop. Before DoModal the page has no
    // window, and the thread would have no target.
    QTimer::singleShot(0, [&] {
        HWND target = page.m_hWnd;
        ASSERT_NE(target, nullptr);
        // The handle is copied into the thread, which therefore never touches the page object.
        poster = std::thread([target] {
            for (int i = 0; i < kPosts; ++i)
                ::PostMessageA(target, kCountMessage, static_cast<WPARAM>(i), 0);
        });
    });
    // Not a timing check: only a way out should the messages never come.
    QTimer::singleShot(20000, [&] { sheet.EndDialog(-2); });
    // The emergency timer above ends the sheet with -2, so missing messages show up as a wrong
    // result instead of a test that hangs.
    const INT_PTR result = sheet.DoModal();
    // Joined before the checks because destroying a running std::thread ends the program. It is
    // not joinable when the assertion about the target stopped the start.
    if (poster.joinable())
        poster.join();
    EXPECT_EQ(result, IDOK);
    // The numbers 0 to 199 in sending order; comparing the whole list finds a lost, doubled or
    // overtaken message.
    std::vector<int> want(kPosts);
    for (int i = 0; i < kPosts; ++i)
        want[static_cast<std::size_t>(i)] = i;
    EXPECT_EQ(page.m_seen, want);
}

// Starts a window timer when the page is set up and closes the sheet on the third tick, so the
// test ends only if the loop really delivers timers.
class CTickingPage : public CPropertyPage {
public:
    CTickingPage() : CPropertyPage(IDD_SAMPLE_FIRST) {}
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        // Set in OnInitDialog because the timer belongs to the page's window, which does not exist
        // in the constructor.
        SetTimer(kTimer, 1);
        return TRUE;
    }
    afx_msg void OnTimer(UINT_PTR id) {
        // The id is tested first, so another timer's tick is not counted. The count equals 3 only
        // once, so the sheet is ended once.
        if (id == kTimer && ++m_ticks == 3) {
            // Without this a further tick could arrive while the sheet is closing, and the count
            // checked by the test would no longer be 3.
            KillTimer(kTimer);
            GetSheet()->EndDialog(IDOK);
        }
    }
    static constexpr UINT_PTR kTimer = 7;
    int m_ticks = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CTickingPage, CPropertyPage)
ON_WM_TIMER()
END_MESSAGE_MAP()

TEST_F(QtHostTest, WindowTimersRunOnTheQtEventLoop) {
    CTickingPage page;
    CPropertySheet sheet("Ticking");
    sheet.AddPage(&page);
    QTimer::singleShot(20000, [&] { sheet.EndDialog(-2); }); // only a way out, not a timing check
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(page.m_ticks, 3);
}

// Follows the tick counter of the sample sheet, shown in label 1102, with simulated time: 5000 ms
// slept and 3000 ms waited must give 5 and then 3 ticks, one for each second.
TEST_F(QtHostTest, ScriptClockFiresTimersInOrderAndSleepDeliversNothing) {
    CSampleSheet sheet;
    Steps({
        [&] {
            // Switched on before the Sleep, so the sleeping moves the script's clock and the ticks
            // can be counted exactly.
            m_host.SetScriptClock(true);
            ::Sleep(5000); // the thread sleeps: no timer fires meanwhile
            EXPECT_EQ(qobject_cast<QLabel*>(m_host.WidgetOf(Driver::Find(1102)))->text(), "0");
        },
        [&] {
            // Between two actions the loop ran: the five ticks that fell due came in a row.
            EXPECT_EQ(qobject_cast<QLabel*>(m_host.WidgetOf(Driver::Find(1102)))->text(), "5");
            // Unlike Sleep, Wait delivers the timers that fall due meanwhile, so the label goes
            // from 5 to 8 within this one action.
            m_host.Wait(3000);
            EXPECT_EQ(qobject_cast<QLabel*>(m_host.WidgetOf(Driver::Find(1102)))->text(), "8");
            // The sheet closes on the real clock again, as the host was before this test changed
            // it.
            m_host.SetScriptClock(false);
            Driver::Ok();
        },
    });
    EXPECT_EQ(sheet.DoModal(), IDOK);
}

// --- the clip ---

TEST(AviClip, ReadsTheSearchClipAndSurvivesDamage) {
    const std::string bytes = k4test::readFile(Source() / "resources" / "clips" / "search.avi");
    ASSERT_FALSE(bytes.empty());
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    AviClip clip = ReadAviClip(data, bytes.size());
    // The frames are indexed below, so a wrong count has to stop the test here.
    ASSERT_EQ(clip.frames.size(), 8u);
    EXPECT_EQ(clip.frames[0].size(), QSize(32, 16));
    EXPECT_EQ(clip.frameMs, 125);
    EXPECT_NE(clip.frames[0], clip.frames[1]) << "the dot moves";
    // Cut in the middle: fewer frames, nothing read past the end.
    AviClip cut = ReadAviClip(data, bytes.size() / 2);
    EXPECT_LT(cut.frames.size(), 8u);
    // The size field holds ff ff ff 7f, which is 2147483647 in little-endian order, while only 12
    // bytes are passed. The literal is split because the A of AVI is a hex digit and would
    // otherwise join the \x7f escape.
    EXPECT_TRUE(ReadAviClip(reinterpret_cast<const unsigned char*>("RIFF\xff\xff\xff\x7f"
                                                                   "AVI "),
                            12)
                    .frames.empty());
    // No data at all is valid input and gives a clip without frames.
    EXPECT_TRUE(ReadAviClip(nullptr, 0).frames.empty());
}

} // namespace

// Checks the placement as plain geometry, without opening a window, so screens of several sizes
// can be tried on one machine. The order of choice is a column beside the sheet, then the room
// below it, then a place over it.
TEST(HelpWindow, StandsOnThePartOfTheScreenTheSheetLeavesFree) {
    // The size the help would like and the smallest it accepts. A free strip narrower than 238
    // does not count as room beside the sheet.
    const QSize want(532, 510), least(238, 180);
    struct Case {
        QRect room, sheet;
        int width; // the help's width; 0: over the sheet, above its button row
    };
    // In the first case the sheet ends at 565 + 470 = 1035, which leaves 565 of 1600 pixels and
    // room for the full 532. In the second each side has 277, so the help shrinks to 270. In the
    // fourth the sides have only 100, but 580 are free below. In the last the sides have 20 and
    // the strip below 15.
    const Case cases[] = {
        {QRect(0, 0, 1600, 1000), QRect(565, 290, 470, 420), 532}, // room beside: the whole column
        {QRect(0, 0, 1024, 768), QRect(277, 159, 470, 450), 270},  // 1024x768: a narrower column
        {QRect(0, 0, 1024, 768), QRect(10, 40, 700, 450), 307},    // the right side only
        {QRect(0, 0, 800, 1000), QRect(100, 20, 600, 400), 532},   // below the sheet
        {QRect(0, 0, 640, 480), QRect(20, 15, 600, 450), 532},     // nowhere free
    };
    for (const Case& c : cases) {
        const QRect help = HelpWindow::besideWindow(c.sheet, c.room, want, least);
        SCOPED_TRACE(testing::Message() << c.room.width() << "x" << c.room.height() << " help " << help.x()
                                        << "," << help.y() << " " << help.width() << "x" << help.height());
        EXPECT_TRUE(c.room.contains(help));
        EXPECT_EQ(help.width(), c.width);
        EXPECT_GE(help.height(), least.height());
        // Only the last case has a room narrower than 800, and there the overlap cannot be
        // avoided. The sheet's bottom edge is at 15 + 450 - 1 = 464, so the help must end above
        // 414.
        if (c.room.width() >= 800)
            EXPECT_FALSE(help.intersects(c.sheet));
        else
            EXPECT_LT(help.bottom(), c.sheet.bottom() - 50) << "the sheet's OK, Cancel and Help stay free";
    }
}
