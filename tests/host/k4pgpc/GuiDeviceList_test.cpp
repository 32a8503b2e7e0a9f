// The main window of k4pgpc on the offscreen platform: the access points with network type and
// board alias, Properties opening the module's sheet over the waiting list, the list following the
// registry, the actions in menu, context menu and keys, adding with the reason for a refused name
// in the dialog, and both languages for the window and the next sheet.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QHeaderView>
#include <QLabel>
#include <QInputDialog>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QWindow>

#include "host/k4pgpc/GuiAddDialog.h"
#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiModule.h"
#include "host/k4pgpc/GuiWindowLook.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "platform/afx/Driver.h"
#include "platform/afx/WindowModel.h"
#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/HelpWindow.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Library.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "tests/host/k4pgpc/GuiStoreFixture.h"
#include "tests/platform/qt/WhenModal.h"

namespace {

// Drives the main window through mouse, keys and actions and compares what it shows with the store
// behind it. The fixture enters a store, sets the language and loads the module; a test then
// builds its own GuiDeviceList, with Opener or a small counting function as the callback that
// opens a sheet. Whatever blocks is answered by a handler armed beforehand: WhenModal for Qt
// dialogs, the host's step handler for the module's sheet. The language setting has to be written
// before a window is built, or be changed through SetLanguage.
constexpr char kProfibus[] = "PC Adapter(PROFIBUS)";

// Returns void because ASSERT_EQ needs that. A failure leaves only this helper, and the calling
// test goes on.
void SetLanguageSetting(const char* letter) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvant\\Norix", 0, nullptr, 0, KEY_WRITE,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The length 2 is one letter and its terminating zero, so the text passed in must be exactly
    // one character long.
    RegSetValueExA(key, "Language", 0, REG_SZ, reinterpret_cast<const BYTE*>(letter), 2);
    RegCloseKey(key);
}

class GuiDeviceListTest : public GuiStoreFixture {
protected:
    // The language is set before the module gets ready, so the tests start in English.
    void SetUp() override {
        Enter("k4guilist");
        SetLanguageSetting("B");
        std::string error;
        ASSERT_TRUE(m_module.Ready(&error)) << error;
    }
    void TearDown() override {
        // A test that stops early can leave a handler behind that refers to its local variables,
        // so it is dropped before anything else is taken down.
        m_host.SetStepHandler({});
        m_host.CloseHelp();
        // The module is unloaded while the store it works on is still in place.
        m_module.Unload();
        Leave();
    }
    std::function<int(HWND, const std::string&)> Opener() {
        // Captures the fixture, so a window holding this function must not outlive the test.
        return [this](HWND owner, const std::string& name) { return m_module.Open(owner, name, name); };
    }

    // Gets a function that loads the library instead of a loaded handle, so the module can be
    // loaded again after a change of language.
    GuiModule m_module{[] { return LoadLibraryA(K4EPMPIX_PATH); }};
};

// The Alt letter of a text ('&' before it; "&&" is an ampersand), 0 when it has none.
QChar AltLetter(const QString& text) {
    // Stops one short of the end, so a trailing '&' marks nothing. In "A && &B" the pair is
    // skipped as a whole and the result is 'b'.
    for (int i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        // Lower case, because Alt letters do not depend on case: "&Close" and "&copy" clash.
        return text[i + 1].toLower();
    }
    // A null character, which SharedAltLetters tests with isNull to skip the text.
    return QChar();
}

// The texts that one Alt press chooses among in a window: its menu bar's titles and the buttons,
// labels with a field and group boxes it shows; each menu is a scope of its own.
std::vector<QStringList> AltScopes(QWidget* window) {
    // Entry 0 is the window's own scope and always exists; menus are added behind it.
    std::vector<QStringList> scopes(1);
    for (QWidget* w : window->findChildren<QWidget*>()) {
        // isVisibleTo leaves out widgets that are hidden inside the window. The second test leaves
        // out children that are windows of their own, such as menus and dialogs, where Alt works
        // separately.
        if (!w->isVisibleTo(window) || w->window() != window)
            continue;
        // A label counts only with a buddy, since QLabel has no Alt letter without one.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            scopes[0] << b->text();
        else if (auto* l = qobject_cast<QLabel*>(w); l && l->buddy())
            scopes[0] << l->text();
    }
    if (auto* main = qobject_cast<QMainWindow*>(window)) {
        std::vector<QMenu*> menus;
        for (QAction* a : main->menuBar()->actions()) {
            scopes[0] << a->text();
            if (a->menu())
                menus.push_back(a->menu());
        }
        // Runs by index because submenus are appended to the vector during the loop, which would
        // invalidate iterators. Each submenu is reached later in the same loop and becomes a scope
        // of its own.
        for (std::size_t i = 0; i < menus.size(); ++i) {
            QStringList items;
            for (QAction* a : menus[i]->actions()) {
                items << a->text();
                if (a->menu())
                    menus.push_back(a->menu());
            }
            scopes.push_back(items);
        }
    }
    return scopes;
}

// "" when every Alt letter of every scope is there once, else the texts that share one.
std::string SharedAltLetters(QWidget* window) {
    std::string shared;
    for (const QStringList& scope : AltScopes(window)) {
        // Starts empty for each scope, so a menu entry may use the same letter as a button in the
        // window.
        std::map<QChar, QString> seen;
        for (const QString& t : scope) {
            const QChar c = AltLetter(t);
            if (c.isNull())
                continue;
            // The first text keeps the letter and later ones are reported against it: "&Close" and
            // "&Copy" give "&Close / &Copy; ". Three texts with one letter give two pairs.
            if (seen.count(c))
                shared += (seen[c] + " / " + t + "; ").toStdString();
            else
                seen[c] = t;
        }
    }
    return shared;
}

// Compares the whole name, with case, and gives nullptr when there is none. Look the row up again
// after the list may have been refilled, rather than keep the pointer.
QTreeWidgetItem* Row(QTreeWidget* list, const std::string& device) {
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        if (list->topLevelItem(i)->text(0).toStdString() == device)
            return list->topLevelItem(i);
    return nullptr;
}

TEST_F(GuiDeviceListTest, PropertiesOpensTheSheetOverTheWaitingListAndRefreshesIt) {
    // The checks inside the handler prove nothing if it never runs, so this flag is tested
    // afterwards.
    bool sheetRan = false;
    GuiDeviceList window(m_host, Opener());
    window.show();
    QTreeWidgetItem* row = Row(window.List(), kProfibus);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->text(1).toStdString(), "PROFIBUS (L2)");
    EXPECT_EQ(row->text(2).toStdString(), "PC adapter (*KVRB140)"); // the board by its alias

    window.Select(kProfibus);
    // Runs from within OpenProperties while the sheet is up, so it must be in place before that
    // call.
    m_host.SetStepHandler([&]() -> bool {
        sheetRan = true;
        HWND sheet = afx::Driver::TopModal();
        QWidget* w = m_host.WidgetOf(sheet);
        // EXPECT and a return take the place of ASSERT, which cannot be used in a function that
        // returns a value.
        EXPECT_NE(w, nullptr);
        if (!w)
            return false;
        // The list waits while its sheet runs: a click on another row does not reach it ...
        QTreeWidgetItem* other = Row(window.List(), "PC Adapter(MPI)");
        const QRect otherRow = window.List()->visualItemRect(other);
        const QPoint at = window.List()->viewport()->mapTo(&window, otherRow.center());
        // Sent to the window handle, not to the list widget: only this way does the click pass
        // through Qt's check for a blocking modal window. The position is therefore relative to
        // the window.
        QTest::mouseClick(window.windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(window.Selected(), kProfibus);
        // ... but it is not greyed out.
        EXPECT_TRUE(window.List()->isEnabled());
        EXPECT_TRUE(w->isVisible());
        EXPECT_TRUE(w->isEnabled());
        // Over its owner, modal to it alone.
        EXPECT_EQ(w->windowModality(), Qt::WindowModal);
        EXPECT_EQ(w->windowHandle()->transientParent(), window.windowHandle());
        EXPECT_TRUE(window.frameGeometry().contains(w->frameGeometry().center()));
        // Meanwhile another program changes the store: the list shows it when the sheet is done.
        LogDeviceSetValue(kProfibus, "CP_TYPE", "MPI");
        // Taken out before the cancel, so it does not run a second time while the sheet closes.
        m_host.SetStepHandler({});
        afx::Driver::Cancel();
        return true;
    });
    window.OpenProperties();
    EXPECT_TRUE(sheetRan);
    // Afterwards the list takes input again.
    QTreeWidgetItem* other = Row(window.List(), "PC Adapter(MPI)");
    // The same route as the click that was held back above, so it shows that the block has ended.
    QTest::mouseClick(
        window.windowHandle(), Qt::LeftButton, {},
        window.List()->viewport()->mapTo(&window, window.List()->visualItemRect(other).center()));
    EXPECT_EQ(window.Selected(), "PC Adapter(MPI)");
    window.Select(kProfibus);
    row = Row(window.List(), kProfibus);
    ASSERT_NE(row, nullptr);
    // The type written while the sheet was open has replaced PROFIBUS, so the list has read the
    // store again.
    EXPECT_EQ(row->text(1).toStdString(), "MPI (MPI)");
    EXPECT_EQ(window.Selected(), kProfibus) << "the selection stays on the device";
}

TEST_F(GuiDeviceListTest, ADeviceAddedByAnotherProcessAppearsWithoutAClick) {
    GuiDeviceList window(m_host, Opener());
    window.show();
    // The device must be missing at first, or the wait below would succeed without showing
    // anything.
    ASSERT_EQ(Row(window.List(), "Outside"), nullptr);
    // The quotes keep the shell from splitting the template's name at its blank and from reading
    // its parentheses.
    const std::string cmd =
        std::string("'") + K4PGPC_PATH + "' add Outside --template 'PC Adapter(MPI)' 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    // Not a timing check: the poll comes every second, the wait only ends a test that fails.
    EXPECT_TRUE(QTest::qWaitFor([&] { return Row(window.List(), "Outside") != nullptr; }, 15000));
    // F5 reads the list again at once, here after a change of this process.
    K4RegDelKey("SOFTWARE\\Korvant\\Norix\\LogDevices\\Outside");
    window.Action(GuiText::Refresh)->trigger();
    // Checked without a wait: the action has refilled the list by the time trigger returns.
    EXPECT_EQ(Row(window.List(), "Outside"), nullptr);
    EXPECT_EQ(window.Action(GuiText::Refresh)->shortcut(), QKeySequence(QKeySequence::Refresh));
}

TEST_F(GuiDeviceListTest, AddFromTemplateShowsWhyANameIsRefusedAndKeepsIt) {
    GuiDeviceList window(m_host, Opener());
    window.show();
    // The accepted name has to come last, because it closes the dialog and ends the loop.
    struct Attempt {
        const char* name;
        const char* reason; // a part of the line the dialog shows; nullptr: taken
    } attempts[] = {
        {"bad\\name", "backslash"},
        {"pc adapter(profibus)", "exists already"}, // names compare without case, as the store's
        {"", "Enter a name"},
        {"New MPI", nullptr},
    };
    std::vector<std::string> seen;
    WhenModal<GuiAddDialog>([&](GuiAddDialog* dialog) {
        for (const Attempt& a : attempts) {
            dialog->Name()->setText(QString::fromUtf8(a.name));
            dialog->OkButton()->click();
            if (!a.reason)
                break;
            seen.push_back(dialog->Error()->text().toStdString());
            EXPECT_TRUE(dialog->isVisible()) << a.name;
            EXPECT_TRUE(dialog->Error()->isVisible()) << a.name;
            EXPECT_TRUE(dialog->Error()->text().contains(a.reason)) << dialog->Error()->text().toStdString();
            EXPECT_EQ(dialog->Name()->text(), QString::fromUtf8(a.name)) << "what was typed stays";
        }
    });
    window.Action(GuiText::AddFromTemplate)->trigger();
    // One entry for each refused name; 0 would mean that the dialog never came up.
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_NE(Row(window.List(), "New MPI"), nullptr);
    EXPECT_EQ(window.Selected(), "New MPI");
    // The test picks no template, so the type comes from the one the dialog starts with.
    EXPECT_EQ(K4PgpcValueOf("New MPI", "CP_TYPE"), std::string("MPI"));
}

TEST_F(GuiDeviceListTest, ActionsInMenuContextMenuAndKeysAndColumnsSort) {
    int opened = 0;
    // Counts the calls and returns at once, so that opening the properties does not block this
    // test.
    GuiDeviceList window(m_host, [&](HWND, const std::string&) {
        ++opened;
        return IDCANCEL;
    });
    window.show();
    // The same actions in the menu and in the list's context menu.
    QStringList context;
    for (QAction* a : window.ContextMenu()->actions())
        context << a->text();
    // Fixes the order and the Alt letters as well as the texts, so a new or moved action has to be
    // entered here too.
    EXPECT_EQ(context, QStringList({"&Properties...", "Add from &template...", "Re&move", "E&xport...",
                                    "&Import...", "&Duplicate...", "Re&name...", "Chec&k...",
                                    "&Bus monitor...", "P&rint...", "Export PD&F..."}));
    QMenu* menu = nullptr;
    for (QAction* a : window.menuBar()->actions())
        if (a->text() == "&Access point")
            menu = a->menu();
    ASSERT_NE(menu, nullptr);
    // Compares pointers: both menus must hold the same action objects, which then share text,
    // shortcut and enabled state.
    EXPECT_EQ(menu->actions(), window.ContextMenu()->actions());

    // Sorted by name, and by another column on a click of its header.
    auto names = [&] {
        std::vector<std::string> v;
        for (int i = 0; i < window.List()->topLevelItemCount(); ++i)
            v.push_back(window.List()->topLevelItem(i)->text(0).toStdString());
        return v;
    };
    auto sorted = names();
    EXPECT_TRUE(std::is_sorted(sorted.begin(), sorted.end())) << sorted.front();
    // Has the effect of a header click without needing a mouse position. Read backwards, the names
    // must then be in ascending order.
    window.List()->header()->setSortIndicator(0, Qt::DescendingOrder);
    auto reversed = names();
    EXPECT_TRUE(std::is_sorted(reversed.rbegin(), reversed.rend()));
    int columns = 0;
    for (int c = 0; c < 3; ++c)
        columns += window.List()->columnWidth(c);
    EXPECT_EQ(window.List()->horizontalScrollBar()->isVisible(), false)
        << "the columns fit the window: " << columns << " in " << window.List()->viewport()->width() << " of "
        << window.width() << " screen " << window.screen()->availableGeometry().width();

    // Return on the list opens the properties; Delete asks before it removes (No keeps it).
    window.Select(kProfibus);
    // Keys go to the focus widget of the active window, so the test waits for activation before it
    // sends any.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.List()->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    EXPECT_EQ(opened, 1);
    QString question;
    // Armed before the key press, since the question opens inside keyClick and blocks there.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        question = box->text();
        box->button(QMessageBox::No)->click();
    });
    QTest::keyClick(window.windowHandle(), Qt::Key_Delete);
    EXPECT_TRUE(question.contains(kProfibus)) << question.toStdString();
    EXPECT_NE(Row(window.List(), kProfibus), nullptr);
    // Return on a focused button presses it.
    window.Button(GuiText::Properties)->setFocus();
    QTest::keyClick(window.windowHandle(), Qt::Key_Return);
    // Goes from 1 to 2 and not to 3: the key reaches the button alone, not the list as well.
    EXPECT_EQ(opened, 2);
}

TEST_F(GuiDeviceListTest, EachAltLetterOnceInTheWindowAndItsDialogsInBothLanguages) {
    for (const char* letter : {"B", "A"}) {
        SCOPED_TRACE(letter);
        // Comes before the window is built, which takes its texts from this setting.
        SetLanguageSetting(letter);
        GuiDeviceList window(m_host, Opener());
        window.show();
        EXPECT_EQ(SharedAltLetters(&window), "");
        // Rename and Remove below act on the selected row.
        window.Select(kProfibus);
        std::string add, rename, remove;
        WhenModal<GuiAddDialog>([&](GuiAddDialog* d) {
            // The added "-" tells a dialog without clashes from one that never opened: the first
            // gives "-", the second leaves the text empty.
            add = SharedAltLetters(d) + "-";
            d->reject();
        });
        window.Action(GuiText::AddFromTemplate)->trigger();
        WhenModal<QInputDialog>([&](QInputDialog* d) {
            rename = SharedAltLetters(d) + "-";
            d->reject();
        });
        window.Action(GuiText::Rename)->trigger();
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            remove = SharedAltLetters(box) + "-";
            // Answers No, so the device is still there for the second language.
            box->button(QMessageBox::No)->click();
        });
        window.Action(GuiText::Remove)->trigger();
        EXPECT_EQ(add, "-");
        EXPECT_EQ(rename, "-");
        EXPECT_EQ(remove, "-");
    }
}

TEST_F(GuiDeviceListTest, ShiftF10AndTheMenuKeyOpenTheContextMenuAtTheSelectedRow) {
    GuiDeviceList window(m_host, Opener());
    window.show();
    window.Select(kProfibus);
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    window.List()->setFocus();
    for (const auto& [key, modifiers] :
         {std::pair{Qt::Key_F10, Qt::ShiftModifier}, {Qt::Key_Menu, Qt::NoModifier}}) {
        // Sent straight to the list widget, which has to handle both keys itself.
        QTest::keyClick(window.List(), key, modifiers);
        EXPECT_TRUE(window.ContextMenu()->isVisible()) << key;
        EXPECT_TRUE(window.Action(GuiText::Remove)->isEnabled()) << "the selected row's actions";
        // Closed before the next round, or the menu left open by Shift+F10 would make the check
        // for the menu key pass.
        window.ContextMenu()->hide();
    }
}

TEST_F(GuiDeviceListTest, AddAndRenameShowTheirWholeTitleAndAddProposesAsDuplicateDoes) {
    EXPECT_FALSE(GuiProgramIcon().pixmap(32, 32).isNull()) << "the windows carry the program's icon";
    GuiDeviceList window(m_host, Opener());
    window.show();
    window.Select(kProfibus);
    QString proposed, template_;
    int addWidth = 0, addTitle = 0, renameWidth = 0, renameTitle = 0;
    WhenModal<GuiAddDialog>([&](GuiAddDialog* d) {
        // The proposed name is read after the template is chosen, because it is built from the
        // template's name.
        d->Templates()->setCurrentText(kProfibus);
        template_ = d->Templates()->currentText();
        proposed = d->Name()->text();
        addWidth = d->width();
        // Measured in the dialog's own font, which only approximates that of the title bar; the
        // checks below leave 100 pixels beyond it.
        addTitle = d->fontMetrics().horizontalAdvance(d->windowTitle());
        d->reject();
    });
    window.Action(GuiText::AddFromTemplate)->trigger();
    WhenModal<QInputDialog>([&](QInputDialog* d) {
        renameWidth = d->width();
        renameTitle = d->fontMetrics().horizontalAdvance(d->windowTitle());
        d->reject();
    });
    window.Action(GuiText::Rename)->trigger();
    EXPECT_EQ(template_, kProfibus);
    EXPECT_EQ(proposed.toStdString(), std::string(kProfibus) + " (2)") << "the template's device exists";
    EXPECT_GT(addWidth, addTitle + 100);
    EXPECT_GT(renameWidth, renameTitle + 100) << "room for the title beside the title bar's buttons";
}

TEST_F(GuiDeviceListTest, ColumnsShowAddressRateProfileAndWhyReadOnlyAndTheFilterKeepsMatchingRows) {
    // Each reason goes to a device of its own, so the last column shows one at a time, and the
    // PROFIBUS device, which gets neither, must stay blank there.
    ASSERT_EQ(KVCF_LogDeviceSetNdi("PC Adapter(MPI)", "OpenConnection", "true"), 0);
    ASSERT_EQ(KVCF_LogDeviceSetNdi("PC Adapter(PPI)", "ConfiguredByXdb", "true"), 0);
    // One row of texts per language. The rate differs in its decimal sign too: 187.5 in English,
    // 187,5 in German.
    struct Expected {
        const char* letter;
        const char* rateHeader;
        const char* rate;
        const char* profile;
        const char* connection;
        const char* xdb;
    };
    for (const Expected& e :
         {Expected{"B", "Transmission rate", "187.5 kbit/s", "DP", "open connection", "configured by XDB"},
          Expected{"A", "Übertragungsgeschwindigkeit", "187,5 kbit/s", "DP", "offene Verbindung",
                   "über XDB konfiguriert"}}) {
        SCOPED_TRACE(e.letter);
        SetLanguageSetting(e.letter);
        GuiDeviceList window(m_host, Opener());
        window.show();
        QTreeWidget* list = window.List();
        // Stops here if the number is off, since the checks below address columns by index up to
        // 6.
        ASSERT_EQ(list->columnCount(), 7);
        EXPECT_EQ(list->headerItem()->text(4).toStdString(), e.rateHeader);
        QTreeWidgetItem* profibus = Row(list, kProfibus);
        ASSERT_NE(profibus, nullptr);
        EXPECT_EQ(profibus->text(3).toStdString(), "0");
        EXPECT_EQ(profibus->text(4).toStdString(), e.rate);
        EXPECT_EQ(profibus->text(5).toStdString(), e.profile);
        EXPECT_EQ(profibus->text(6).toStdString(), "");
        EXPECT_EQ(Row(list, "PC Adapter(MPI)")->text(6).toStdString(), e.connection);
        EXPECT_EQ(Row(list, "PC Adapter(PPI)")->text(6).toStdString(), e.xdb);

        // Words of any column, in any case, each of them; the selection moves to a shown row.
        window.Select("PC Adapter(MPI)");
        // The words may match in different columns: "profibus" is found in the name and "dp" in
        // the profile "DP". The selected MPI row does not match and is hidden, which forces the
        // selection to move.
        window.Filter()->setText("profibus dp");
        std::vector<std::string> shown;
        // Filtered rows stay in the list and are only hidden, so the count alone does not tell
        // what is shown.
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            if (!list->topLevelItem(i)->isHidden())
                shown.push_back(list->topLevelItem(i)->text(0).toStdString());
        EXPECT_NE(std::find(shown.begin(), shown.end(), kProfibus), shown.end());
        EXPECT_EQ(std::find(shown.begin(), shown.end(), "PC Adapter(MPI)"), shown.end());
        EXPECT_FALSE(window.Selected().empty());
        EXPECT_FALSE(list->currentItem()->isHidden());
        window.Filter()->setText("no such access point");
        EXPECT_FALSE(window.Action(GuiText::Remove)->isEnabled()) << "nothing shown, nothing to act on";
        window.Filter()->clear();
        EXPECT_FALSE(Row(list, "PC Adapter(MPI)")->isHidden());
    }
}

TEST_F(GuiDeviceListTest, AnAccessPointWithoutPagesSaysSo) {
    K4StoreCreateDevice("Odd");
    LogDeviceSetValue("Odd", "CP_TYPE", "TOKENRING");
    LogDeviceSetValue("Odd", "DeviceID", "*NONE");
    GuiDeviceList window(m_host, Opener());
    window.show();
    window.Select("Odd");
    QString said;
    // Expects a message box in place of a sheet; its text must name the type, so the user sees
    // what the pages are missing for.
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        said = box->text();
        box->accept();
    });
    window.OpenProperties();
    EXPECT_TRUE(said.contains("no property pages")) << said.toStdString();
    EXPECT_TRUE(said.contains("TOKENRING"));
}

TEST_F(GuiDeviceListTest, GermanWindowAndTheLanguageSwitchReachesTheNextSheet) {
    SetLanguageSetting("A");
    std::string helpText;
    // Arms a handler for one sheet, which notes the text of its help button and cancels it, so it
    // is called before each OpenProperties. If the button is not found, helpText keeps its old
    // value, and the second check then fails on "Hilfe".
    auto sheetHelp = [&] {
        m_host.SetStepHandler([&]() -> bool {
            HWND sheet = afx::Driver::TopModal();
            if (afx::WindowState* s = afx::WindowModel::Instance().Find(::GetDlgItem(sheet, IDHELP)))
                helpText = s->text;
            m_host.SetStepHandler({});
            afx::Driver::Cancel();
            return true;
        });
    };
    GuiDeviceList window(m_host, Opener());
    window.show();
    EXPECT_EQ(window.windowTitle().toStdString(), "Zugangspunkte - k4pgpc");
    EXPECT_EQ(window.List()->headerItem()->text(0).toStdString(), "Zugangspunkt");
    EXPECT_EQ(window.Button(GuiText::Close)->text().toStdString(), "&Schließen");
    // The full id: sublanguage 1 in the bits from 0x0400 up, and primary language 7 for German.
    EXPECT_EQ(m_host.UserLanguage(), 0x0407u) << "message boxes asking for the system's language";
    window.Select(kProfibus);
    sheetHelp();
    window.OpenProperties();
    EXPECT_EQ(helpText, "Hilfe");

    window.SetLanguage('B');
    EXPECT_EQ(window.windowTitle().toStdString(), "Access points - k4pgpc");
    EXPECT_EQ(m_host.UserLanguage(), 0x0409u);
    sheetHelp();
    window.OpenProperties();
    EXPECT_EQ(helpText, "Help") << "the module was loaded again for the new language";
    // Starts as 0, so the check below cannot pass unless GetLanguage fills it in.
    char letter = 0;
    GetLanguage(letter);
    EXPECT_EQ(letter, 'B') << "the setting is the user's, for every program";
}

TEST_F(GuiDeviceListTest, F1OpensTheContentsAndTheHelpClosesWithTheWindow) {
    // Points the help at the pages in the source tree and has to be set before F1 asks for them.
    m_env.set("K4_HELP_DIR", k4test::sourceDir() + "/help");
    GuiDeviceList window(m_host, Opener());
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QTest::keyClick(window.windowHandle(), Qt::Key_F1);
    // Null both when no help is open and when the widget is of another type.
    auto* help = dynamic_cast<HelpWindow*>(m_host.HelpWidget());
    ASSERT_NE(help, nullptr);
    EXPECT_TRUE(help->isVisible());
    // Tests that the path ends in the page's name, which has 19 characters. The length check comes
    // first because an 18-character path without the name would pass: 18 - 19 wraps round to npos,
    // the value rfind gives when it finds nothing.
    EXPECT_TRUE(help->Shown().size() > 20 &&
                help->Shown().rfind("en/IDH_CONTENTS.htm") == help->Shown().size() - 19)
        << help->Shown();
    // The help does not keep the program alive: it closes with the list.
    EXPECT_FALSE(help->testAttribute(Qt::WA_QuitOnClose));
    window.close();
    EXPECT_FALSE(help->isVisible());
}

TEST_F(GuiDeviceListTest, TheWindowFitsTheScreenAndKeepsTheSizeTheUserGaveIt) {
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    {
        // The first window is closed and destroyed before the second is built, so the size can
        // only come from what was saved.
        GuiDeviceList window(m_host, Opener());
        window.show();
        EXPECT_LE(window.frameGeometry().width(), screen.width());
        EXPECT_LE(window.frameGeometry().height(), screen.height());
        window.resize(500, 300);
        window.close();
    }
    GuiDeviceList again(m_host, Opener());
    // The second window is never shown, so its constructor alone has to restore the size.
    EXPECT_EQ(again.size(), QSize(500, 300));
}

} // namespace
