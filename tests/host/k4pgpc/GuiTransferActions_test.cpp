// Export…, Import…, Duplicate…, Rename… and Check… in the k4pgpc window on the offscreen platform,
// driven through their dialogs as a user answers them (the file dialog's answer is given in its
// place), with the store on a fresh registry.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <QAction>
#include <QApplication>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>

#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiReportDialog.h"
#include "host/k4pgpc/GuiTransferActions.h"
#include "host/k4pgpc/K4pgpcCheck.h"
#include "host/k4pgpc/K4pgpcTransfer.h"
#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "tests/host/k4pgpc/GuiStoreFixture.h"
#include "tests/platform/qt/WhenModal.h"
#include "tests/K4TestEnvironment.h"

namespace {

using Entries = std::map<std::string, std::string>;

// What the store holds of a device: its values and entries, without the sheet's last page.
Entries Held(const std::string& device) {
    // A failed read is recorded with EXPECT, because ASSERT returns without a value and does not
    // compile in a function that returns a map.
    K4PgpcAccessPoint ap;
    std::string error;
    EXPECT_TRUE(K4PgpcTransfer::Read(device, ap, error)) << error;
    Entries all;
    // The prefixes keep a value and an entry of the same name apart. The map sorts its keys, so
    // two devices compare equal whatever order their values were read in. The device's name is
    // left out, so a copy can equal its source.
    for (const auto& [n, v] : ap.values)
        all["value " + n] = v;
    for (const auto& [n, v] : ap.ndi)
        all["ndi " + n] = v;
    return all;
}

// Triggers the action and reads the report dialog it opens: its summary, and its lines into `lines`.
QString Report(GuiDeviceList& window, GuiText action, QStringList& lines) {
    QString summary;
    // Cleared first, so that a list used for a second report does not keep the lines of the one
    // before.
    lines.clear();
    // The handler has to be in place before the trigger, because it answers the dialog while the
    // action is still running. It writes to this function's locals by reference.
    WhenModal<GuiReportDialog>([&](GuiReportDialog* report) {
        summary = report->Summary()->text();
        for (int i = 0; i < report->Lines()->count(); ++i)
            lines << report->Lines()->item(i)->text();
        report->CloseButton()->click();
    });
    window.Action(action)->trigger();
    return summary;
}

class GuiTransferActionsTest : public GuiStoreFixture {
protected:
    void SetUp() override {
        Enter("k4guitransfer");
        // Taken after Enter, which sets up the environment that names the folder.
        m_dir = m_env.dir().string();
    }
    void TearDown() override {
        // The chooser is static and outlives the test, while the lambdas the tests install refer
        // to their locals. Clearing it keeps a later test from calling one whose locals are gone.
        GuiTransferActions::SetFileChooser({});
        Leave();
    }

    std::string m_dir;
};

TEST_F(GuiTransferActionsTest, TheActionsStandInTheMenuAndTheContextMenu) {
    GuiDeviceList window(m_host, NoSheet());
    window.show();
    QMenu* menu = nullptr;
    // The menu is found by its English title, so this holds while the window shows its English
    // texts. Without a match the pointer stays null and the assertion below ends the test before
    // it is used.
    for (QAction* a : window.menuBar()->actions())
        if (a->text() == GuiTexts::Get(GuiText::MenuAccessPoint, 'B'))
            menu = a->menu();
    ASSERT_NE(menu, nullptr);
    for (GuiText id :
         {GuiText::Export, GuiText::Import, GuiText::Duplicate, GuiText::Rename, GuiText::Check}) {
        QAction* action = window.Action(id);
        ASSERT_NE(action, nullptr);
        // Both checks compare pointers: the menu and the context menu must hold the very action
        // that the window hands out, not a second one with the same text.
        EXPECT_TRUE(menu->actions().contains(action)) << action->text().toStdString();
        EXPECT_TRUE(window.ContextMenu()->actions().contains(action)) << action->text().toStdString();
    }
    EXPECT_EQ(window.Action(GuiText::Rename)->shortcut(), QKeySequence(Qt::Key_F2));
}

TEST_F(GuiTransferActionsTest, DuplicateMakesAnEqualDeviceAndAsksAgainForATakenName) {
    GuiDeviceList window(m_host, NoSheet());
    window.show();
    window.Select("PC Adapter(PPI)");
    // Set after the selection, so the duplicate has to carry what the store holds when the action
    // runs.
    ASSERT_EQ(LogDeviceSetValue("PC Adapter(PPI)", "ts_adr", "7"), 0);
    QString refusal, askedAgainWith;
    // Three dialogs follow one another: the name, the refusal, the name again. Each handler sets
    // up the next one before it closes its own dialog. The second name handler is set up inside
    // the message box, so that it is not used up on the first dialog, which has the same type.
    WhenModal<QInputDialog>([&](QInputDialog* first) {
        EXPECT_EQ(first->textValue(), "PC Adapter(PPI) (2)"); // a free name to start from
        // Differs from the existing "PC Adapter(MPI)" in case alone, and must still count as
        // taken.
        first->setTextValue("pc adapter(mpi)");
        WhenModal<QMessageBox>([&](QMessageBox* box) {
            refusal = box->text();
            WhenModal<QInputDialog>([&](QInputDialog* second) {
                askedAgainWith = second->textValue();
                second->setTextValue("PPI bench");
                second->accept();
            });
            box->accept();
        });
        first->accept();
    });
    window.Action(GuiText::Duplicate)->trigger();
    EXPECT_TRUE(refusal.contains("exists already")) << refusal.toStdString();
    EXPECT_EQ(askedAgainWith, "pc adapter(mpi)") << "what was typed stays";
    EXPECT_EQ(Held("PPI bench"), Held("PC Adapter(PPI)"));
    EXPECT_EQ(window.Selected(), "PPI bench");
}

// The steps build on each other: the exported file is what gets imported, and the imported device
// is what gets renamed.
TEST_F(GuiTransferActionsTest, ExportThenImportUnderAnotherNameAndRename) {
    GuiDeviceList window(m_host, NoSheet());
    window.show();
    window.Select("PC Adapter(MPI)");
    const std::string file = m_dir + "/mpi.json";
    QString proposed;
    GuiTransferActions::SetFileChooser([&](QWidget*, const QString&, bool save, const QString& proposal) {
        EXPECT_TRUE(save);
        proposed = proposal;
        return QString::fromStdString(file);
    });
    window.Action(GuiText::Export)->trigger();
    EXPECT_EQ(proposed, "PC Adapter(MPI).json");
    // The import below reads this file, so the test ends here without it.
    ASSERT_TRUE(std::filesystem::exists(file));

    // The file's name is taken: the user imports it under another one.
    GuiTransferActions::SetFileChooser([&](QWidget*, const QString&, bool save, const QString&) {
        // A save request would get an empty name, as from a cancelled dialog, so this chooser can
        // only serve the import.
        return save ? QString() : QString::fromStdString(file);
    });
    WhenModal<QMessageBox>([&](QMessageBox* box) {
        EXPECT_TRUE(box->text().contains("exists already")) << box->text().toStdString();
        WhenModal<QInputDialog>([&](QInputDialog* name) {
            name->setTextValue("MPI from file");
            name->accept();
        });
        // The button is known by its text, mnemonic mark included; if the text differs, nothing is
        // clicked. The name handler above comes first because the click leads on to the name
        // dialog.
        for (QAbstractButton* b : box->buttons())
            if (b->text() == "Import &as...")
                b->click();
    });
    window.Action(GuiText::Import)->trigger();
    EXPECT_EQ(Held("MPI from file"), Held("PC Adapter(MPI)"));
    EXPECT_EQ(window.Selected(), "MPI from file");

    // Kept before the rename, since the old name can no longer be read afterwards.
    const Entries before = Held("MPI from file");
    WhenModal<QInputDialog>([&](QInputDialog* name) {
        name->setTextValue("MPI line 2");
        name->accept();
    });
    window.Action(GuiText::Rename)->trigger();
    EXPECT_TRUE(K4PgpcTransfer::ExistingName("MPI from file").empty());
    EXPECT_EQ(Held("MPI line 2"), before);
    EXPECT_EQ(window.Selected(), "MPI line 2");
}

TEST_F(GuiTransferActionsTest, ImportShowsTheRefusedValuesInADialogAndWritesNothing) {
    K4PgpcAccessPoint ap;
    std::string error, text;
    ASSERT_TRUE(K4PgpcTransfer::Read("PC Adapter(PROFIBUS)", ap, error)) << error;
    ap.name = "Fast line";
    // A device read from the store is changed in this one value, so exactly one refused line is
    // expected. The loop takes references, so the change lands in the access point itself.
    for (auto& [n, v] : ap.values)
        if (n == "baudrate")
            v = "8";
    const std::string file = m_dir + "/fast.json";
    // Write fills the text that Save puts on disk, hence the order. Writing accepts the value "8";
    // it is the import that refuses it.
    ASSERT_TRUE(K4PgpcAccessPointFile::Write(ap, text, error) &&
                K4PgpcAccessPointFile::Save(file, text, error));

    GuiDeviceList window(m_host, NoSheet());
    window.show();
    GuiTransferActions::SetFileChooser(
        [&](QWidget*, const QString&, bool, const QString&) { return QString::fromStdString(file); });
    // The refusal in the window's language, the field named as the page labels it.
    const struct {
        // 'B' selects English and 'A' German. The texts are compared as the beginning of a line,
        // so the list of allowed choices may go on after them.
        char letter;
        const char* summary;
        const char* line;
    } languages[] = {
        {'B', "\"Fast line\" was not imported and nothing was written",
         "Transmission rate (baudrate) \"8\": not one of the choices for this network type and board"},
        {'A', "\"Fast line\" wurde nicht importiert, nichts wurde geschrieben",
         "Übertragungsgeschwindigkeit (baudrate) \"8\": keine der Auswahlen für diesen Netztyp und diese "
         "Schnittstelle: 0, 1,"},
    };
    // One window imports the same file twice. The second pass meets the same refusal because the
    // first left no "Fast line" in the store.
    for (const auto& language : languages) {
        SCOPED_TRACE(language.letter);
        window.SetLanguage(language.letter);
        QStringList lines;
        const QString summary = Report(window, GuiText::Import, lines);
        EXPECT_TRUE(summary.contains(QString::fromUtf8(language.summary))) << summary.toStdString();
        // Guards the access to the first line below.
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QString::fromUtf8(language.line))) << lines[0].toStdString();
        EXPECT_TRUE(K4PgpcTransfer::ExistingName("Fast line").empty());
    }
}

TEST_F(GuiTransferActionsTest, CheckShowsTheSameFindingsAsTheCommandLine) {
    // The finding asks for at least MaxTsdr + 15 = 75 bit times, so MaxTsdr is 60 here. 70 falls
    // short and gives one finding; the 100 set further down is enough and gives none.
    ASSERT_EQ(LogDeviceSetValue("PC Adapter(PROFIBUS)", "tslot", "70"), 0);
    K4PgpcCheckRules rules;
    K4PgpcCheckResult expected;
    std::string error;
    // The expected finding comes from running the check directly with the default rules, so the
    // window is measured against the check's own result.
    ASSERT_TRUE(rules.Load(K4PgpcCheckRules::DefaultPath(), error)) << error;
    ASSERT_TRUE(K4PgpcCheck::Run("PC Adapter(PROFIBUS)", rules, expected, error)) << error;
    ASSERT_EQ(expected.findings.size(), 1u);

    GuiDeviceList window(m_host, NoSheet());
    window.show();
    window.Select("PC Adapter(PROFIBUS)");
    QStringList lines;
    WhenModal<GuiReportDialog>([&](GuiReportDialog* report) {
        for (int i = 0; i < report->Lines()->count(); ++i)
            lines << report->Lines()->item(i)->text();
        report->CloseButton()->click();
    });
    window.Action(GuiText::Check)->trigger();
    // The command line's finding, with the field's label beside the parameter.
    EXPECT_EQ(lines, QStringList{QString::fromStdString(expected.findings[0].Line('B'))});
    // value(0) gives an empty string for an empty list, so a missing finding fails the test
    // instead of reading past the end.
    EXPECT_TRUE(lines.value(0).startsWith("Tslot (tslot) \"70\": the slot time must wait"))
        << lines.value(0).toStdString();

    window.SetLanguage('A');
    const QString german = Report(window, GuiText::Check, lines);
    EXPECT_TRUE(german.startsWith(QString::fromUtf8("1 Befund(e)"))) << german.toStdString();
    EXPECT_EQ(lines,
              QStringList{QString::fromUtf8(
                  "Tslot (tslot) \"70\": die Slotzeit muss auf die langsamste Antwort (max Tsdr) und 15 "
                  "Bitzeiten mehr warten: mindestens MaxTsdr + 15 = 75 Bitzeiten; tslot auf mindestens 75 "
                  "setzen, oder MaxTsdr senken")});
    // The last part expects the English summary again.
    window.SetLanguage('B');

    ASSERT_EQ(LogDeviceSetValue("PC Adapter(PROFIBUS)", "tslot", "100"), 0);
    QString summary;
    // Starts as true, so the test also fails if no report opens at all.
    bool listShown = true;
    WhenModal<GuiReportDialog>([&](GuiReportDialog* report) {
        summary = report->Summary()->text();
        // Read while the dialog is open: once it is closed, its widgets count as not visible and
        // the check would pass for a shown list too. This is why the shared Report helper does not
        // serve here.
        listShown = report->Lines()->isVisible();
        report->CloseButton()->click();
    });
    window.Action(GuiText::Check)->trigger();
    EXPECT_TRUE(summary.startsWith("Nothing found: \"PC Adapter(PROFIBUS)\" keeps the"))
        << summary.toStdString();
    EXPECT_FALSE(listShown);
}

} // namespace
