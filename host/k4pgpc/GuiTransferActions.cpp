// GuiTransferActions: each action asks what it needs in a dialog over the window, does its work in
// one call of K4PgpcTransfer or K4PgpcCheck, and shows a refusal in the window, never on a terminal.
// A name the store refuses is asked for again with what the user typed.
#include "host/k4pgpc/GuiTransferActions.h"

#include <cctype>
#include <functional>
#include <string>

#include <QFileDialog>
#include <QInputDialog>
#include <QKeySequence>
#include <QMessageBox>
#include <QPushButton>

#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiReportDialog.h"
#include "host/k4pgpc/GuiWindowLook.h"
#include "host/k4pgpc/K4pgpcCheck.h"
#include "host/k4pgpc/K4pgpcTransfer.h"

namespace {

using Text = GuiTransferActions::Text;

// Carries out export, import, duplicate, rename and check for the access point window, from the
// question to the user up to the report of the outcome. Apart from Import, the actions start from
// the selected access point and return silently when there is none. The work is done by transfer,
// file and check calls that hand back an error text or a list of refused values. New names pass
// through AskName, whose callback performs the action itself, and a change that succeeds ends in
// Done, which reloads the list and selects the name. The one state kept between calls is the file
// chooser, shared by the whole process.
struct Row {
    Text id;
    const char* en;
    const char* de;
};

// "%1" and "%2" are filled by QString::arg: the access point or file, then a figure or a reason
// (the reasons and findings come in the window's language too).
constexpr Row kRows[] = {
    {Text::ExportTitle, "Export access point", "Zugangspunkt exportieren"},
    {Text::ImportTitle, "Import access point", "Zugangspunkt importieren"},
    {Text::FileFilter, "Access point files (*.json);;All files (*)",
     "Zugangspunkt-Dateien (*.json);;Alle Dateien (*)"},
    {Text::ExportFailed, "\"%1\" was not exported: %2.", "\"%1\" wurde nicht exportiert: %2."},
    {Text::ImportFailed, "The file \"%1\" was not imported: %2.",
     "Die Datei \"%1\" wurde nicht importiert: %2."},
    {Text::ImportExists,
     "An access point named \"%1\" exists already. Replace it with the one of the file, or import the file "
     "under another name?",
     "Ein Zugangspunkt mit dem Namen \"%1\" existiert bereits. Soll er durch den aus der Datei ersetzt oder "
     "die "
     "Datei unter einem anderen Namen importiert werden?"},
    {Text::Replace, "&Replace", "&Ersetzen"},
    {Text::ImportAs, "Import &as...", "Importieren &als..."},
    {Text::ImportAsName, "&Name of the imported access point:", "&Name des importierten Zugangspunkts:"},
    {Text::ImportRefused,
     "\"%1\" was not imported and nothing was written: the parameter store refused %2 of its values for its "
     "network type and interface.",
     "\"%1\" wurde nicht importiert, nichts wurde geschrieben: der Parameterspeicher hat %2 seiner Werte für "
     "seinen Netztyp und seine Schnittstelle abgelehnt."},
    {Text::NotDone, "\"%1\": %2.", "\"%1\": %2."},
    {Text::DuplicateTitle, "Duplicate access point", "Zugangspunkt duplizieren"},
    {Text::DuplicateName, "&Name of the copy of \"%1\":", "&Name der Kopie von \"%1\":"},
    {Text::RenameTitle, "Rename access point", "Zugangspunkt umbenennen"},
    {Text::RenameName, "&New name of \"%1\":", "&Neuer Name von \"%1\":"},
    {Text::CheckTitle, "Check of \"%1\"", "Prüfung von \"%1\""},
    {Text::CheckNothing, "Nothing found: \"%1\" keeps the %2 bus rules that apply to it.",
     "Nichts gefunden: \"%1\" hält die %2 Busregeln ein, die für ihn gelten."},
    {Text::CheckNoRule, "Nothing to check: no bus rule applies to the network type %2 of \"%1\".",
     "Nichts zu prüfen: für den Netztyp %2 von \"%1\" gilt keine Busregel."},
    {Text::CheckFound,
     "%1 finding(s) for \"%2\". Each line names the parameter, its value, the rule, the bound and what to "
     "change.",
     "%1 Befund(e) für \"%2\". Jede Zeile nennt den Parameter, seinen Wert, die Regel, die Grenze und was zu "
     "ändern ist."},
    {Text::CheckFailed, "The check could not run: %1.", "Die Prüfung konnte nicht laufen: %1."},
};

// Reads the bytes as UTF-8. toStdString gives UTF-8 back, so a valid name survives the way through
// a dialog unchanged.
QString Of(const std::string& text) {
    return QString::fromStdString(text);
}

// Asks the window for its language at each call, so a dialog opened after a language change has
// the new texts.
QString Tr(const GuiDeviceList& window, Text id) {
    return GuiTransferActions::Get(id, window.Language());
}

// The same for the texts kept in GuiTexts, here the OK, Cancel and Close buttons.
QString Base(const GuiDeviceList& window, GuiText id) {
    return GuiTexts::Get(id, window.Language());
}

// Blocks until the box is closed. The button text is set by hand so that it follows the window's
// language letter and not Qt's own translation.
void Tell(GuiDeviceList& window, const QString& message) {
    QMessageBox box(QMessageBox::Warning, window.windowTitle(), message, QMessageBox::Ok, &window);
    box.button(QMessageBox::Ok)->setText(Base(window, GuiText::Ok));
    box.exec();
}

// Asks for a name until `apply` takes it (empty answer) or the user cancels; a refusal is shown and
// the name asked again with what was typed. Returns the name taken, or empty.
std::string AskName(GuiDeviceList& window, const QString& title, const QString& label,
                    const QString& proposal, const std::function<QString(const std::string&)>& apply) {
    // Lives outside the loop because the dialog is built anew in each round and has to show the
    // last input again.
    QString typed = proposal;
    for (;;) {
        QInputDialog dialog(&window);
        dialog.setWindowTitle(title);
        // Has to follow setWindowTitle, since it measures the title the dialog has at that moment.
        GuiMakeRoomForTitle(&dialog);
        dialog.setLabelText(label);
        dialog.setTextValue(typed);
        dialog.setOkButtonText(Base(window, GuiText::Ok));
        dialog.setCancelButtonText(Base(window, GuiText::Cancel));
        if (dialog.exec() != QDialog::Accepted)
            return std::string();
        typed = dialog.textValue();
        const std::string name = typed.trimmed().toStdString();
        // This call does the work, it does not merely test the name. An empty answer means "stop
        // asking", which can also mean that the callback has reported a failure itself.
        const QString refusal = apply(name);
        if (refusal.isEmpty())
            return name;
        Tell(window, refusal);
    }
}

// Refused values take precedence over result.message: with refusals the text gives their number,
// without them it gives the message.
QString ResultText(const GuiDeviceList& window, const std::string& name, const K4PgpcTransferResult& result) {
    if (!result.refusals.empty())
        return Tr(window, Text::ImportRefused).arg(Of(name)).arg(result.refusals.size());
    return Tr(window, Text::NotDone).arg(Of(name), Of(result.message));
}

// Shows one line per refused value under the summary of ResultText, and returns when the user has
// closed the dialog.
void ShowRefusals(GuiDeviceList& window, const std::string& name, const K4PgpcTransferResult& result) {
    QStringList lines;
    for (const K4PgpcRefusal& r : result.refusals)
        lines << Of(r.Line(window.Language()));
    GuiReportDialog report(&window, Tr(window, Text::ImportTitle), ResultText(window, name, result), lines,
                           Base(window, GuiText::Close));
    report.exec();
}

QString AskFile(QWidget* parent, const QString& title, bool save, const QString& proposal,
                const QString& filter) {
    QFileDialog dialog(parent, title, QString(), filter);
    // Keeps to Qt's own dialog instead of the desktop's.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // For reading, the file has to exist; for writing, a new name may be typed.
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    if (save) {
        // Added only to a name typed without a suffix: "line1" becomes "line1.json", while
        // "line1.txt" stays.
        dialog.setDefaultSuffix("json");
        dialog.selectFile(proposal);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

// Returns a reference so that SetFileChooser can replace the function in place. It is created
// empty at the first call, and empty means that the file dialog is used.
GuiTransferActions::FileChooser& Chooser() {
    static GuiTransferActions::FileChooser chooser;
    return chooser;
}

// Export and Import both get their path here, so a chooser that has been set answers for both. It
// is not given the file filter.
QString ChooseFile(GuiDeviceList& window, const QString& title, bool save, const QString& proposal) {
    if (Chooser())
        return Chooser()(&window, title, save, proposal);
    return AskFile(&window, title, save, proposal, Tr(window, Text::FileFilter));
}

// Refresh comes first, so that a name made a moment ago can be in the list when Select looks for
// it.
void Done(GuiDeviceList& window, const std::string& name) {
    window.Refresh();
    window.Select(name);
}

} // namespace

// Follows the rule of GuiTexts::Get: 'A' or 'a' gives German, any other letter English, and an id
// without a row an empty string.
QString GuiTransferActions::Get(Text id, char letter) {
    const bool german = std::toupper(static_cast<unsigned char>(letter)) == 'A';
    for (const Row& row : kRows)
        if (row.id == id)
            return QString::fromUtf8(german ? row.de : row.en);
    return QString();
}

// Replaces the chooser for the whole process, not for one window; an empty function brings the
// file dialog back.
void GuiTransferActions::SetFileChooser(FileChooser chooser) {
    Chooser() = std::move(chooser);
}

void GuiTransferActions::Add(GuiDeviceList& window) {
    // The actions keep this pointer, so the window has to outlive them.
    GuiDeviceList* w = &window;
    window.AddDeviceAction({GuiText::Export, QKeySequence(), true, false, [w] { Export(*w); }});
    // The third value is false only here: Import is the one handler that does not read the
    // window's selection.
    window.AddDeviceAction({GuiText::Import, QKeySequence(), false, false, [w] { Import(*w); }});
    window.AddDeviceAction({GuiText::Duplicate, QKeySequence(), true, false, [w] { Duplicate(*w); }});
    window.AddDeviceAction({GuiText::Rename, QKeySequence(Qt::Key_F2), true, false, [w] { Rename(*w); }});
    window.AddDeviceAction({GuiText::Check, QKeySequence(), true, false, [w] { Check(*w); }});
}

void GuiTransferActions::Export(GuiDeviceList& window) {
    const std::string device = window.Selected();
    if (device.empty())
        return;
    QString proposal = Of(device);
    proposal.replace('/', '_'); // a file name, not a path
    const std::string path =
        ChooseFile(window, Tr(window, Text::ExportTitle), true, proposal + ".json").toStdString();
    if (path.empty())
        return;
    K4PgpcAccessPoint ap;
    std::string error, text;
    // The order matters: Read fills `ap`, Write turns it into text, and Save touches the disk
    // last, so a failure in the first two leaves no file behind. The first step that fails ends
    // the chain and its error is the one shown. Success is silent.
    if (!K4PgpcTransfer::Read(device, ap, error) || !K4PgpcAccessPointFile::Write(ap, text, error) ||
        !K4PgpcAccessPointFile::Save(path, text, error))
        Tell(window, Tr(window, Text::ExportFailed).arg(Of(device), Of(error)));
}

void GuiTransferActions::Import(GuiDeviceList& window) {
    const std::string path =
        ChooseFile(window, Tr(window, Text::ImportTitle), false, QString()).toStdString();
    if (path.empty())
        return;
    std::string text, error;
    K4PgpcAccessPoint ap;
    // The file is loaded and parsed before any question is asked, so a faulty file is reported at
    // once and the store has not been asked to change anything.
    if (!K4PgpcAccessPointFile::Load(path, text, error) || !K4PgpcAccessPointFile::Read(text, ap, error)) {
        Tell(window, Tr(window, Text::ImportFailed).arg(Of(path), Of(error)));
        return;
    }
    // Shows refused values itself. Callers therefore report only a failure without refusals, or
    // the user would be told twice.
    const auto importAs = [&](const std::string& name, bool replace) -> K4PgpcTransferResult {
        K4PgpcTransferResult result = K4PgpcTransfer::Import(ap, name, replace);
        if (!result.refusals.empty())
            ShowRefusals(window, name, result);
        return result;
    };
    // Imports under a name the user types. Used when the file carries no name and when its name is
    // taken but must not be replaced.
    const auto askAnotherName = [&] {
        const std::string taken =
            AskName(window, Tr(window, Text::ImportTitle), Tr(window, Text::ImportAsName),
                    Of(K4PgpcTransfer::FreeName(ap.name.empty() ? "Access point" : ap.name)),
                    [&](const std::string& name) -> QString {
                        // Replace stays false: the user has agreed to a new name, not to
                        // overwriting whatever bears it.
                        const K4PgpcTransferResult r = importAs(name, false);
                        // Refused values are shown already; asking again would not help.
                        if (r.ok || !r.refusals.empty())
                            return QString();
                        return ResultText(window, name, r);
                    });
        // AskName also returns a name when its values were refused, so the store is asked whether
        // the access point is really there before it is selected.
        if (!taken.empty() && !K4PgpcTransfer::ExistingName(taken).empty())
            Done(window, taken);
    };
    const std::string existing = ap.name.empty() ? std::string() : K4PgpcTransfer::ExistingName(ap.name);
    // Without a name in the file there is nothing to compare or to propose for replacement, so the
    // user has to give one.
    if (ap.name.empty()) {
        askAnotherName();
        return;
    }
    if (!existing.empty()) {
        QMessageBox box(QMessageBox::Question, Tr(window, Text::ImportTitle),
                        Tr(window, Text::ImportExists).arg(Of(existing)), QMessageBox::NoButton, &window);
        QPushButton* replace = box.addButton(Tr(window, Text::Replace), QMessageBox::DestructiveRole);
        QPushButton* other = box.addButton(Tr(window, Text::ImportAs), QMessageBox::AcceptRole);
        box.addButton(Base(window, GuiText::Cancel), QMessageBox::RejectRole);
        // The Enter key leads to another name, not to the button that overwrites.
        box.setDefaultButton(other);
        box.exec();
        if (box.clickedButton() == other) {
            askAnotherName();
            return;
        }
        // Cancel and closing the box both end here; only an explicit Replace goes on.
        if (box.clickedButton() != replace)
            return;
    }
    // A name that exists gets here only after the user chose Replace, so the flag is true exactly
    // when that consent was given or, for a free name, false.
    const K4PgpcTransferResult result = importAs(ap.name, !existing.empty());
    // Three outcomes: done, refused values that importAs has already shown, or a plain failure
    // whose message is shown now.
    if (result.ok)
        Done(window, ap.name);
    else if (result.refusals.empty())
        Tell(window, ResultText(window, ap.name, result));
}

void GuiTransferActions::Duplicate(GuiDeviceList& window) {
    const std::string device = window.Selected();
    if (device.empty())
        return;
    const std::string made =
        AskName(window, Tr(window, Text::DuplicateTitle), Tr(window, Text::DuplicateName).arg(Of(device)),
                Of(K4PgpcTransfer::FreeName(device)), [&](const std::string& name) -> QString {
                    const K4PgpcTransferResult r = K4PgpcTransfer::Duplicate(device, name);
                    if (r.ok)
                        return QString();
                    // Refused values depend on the access point copied, not on the name typed.
                    // They are listed once, and the empty answer ends the asking.
                    if (!r.refusals.empty()) {
                        ShowRefusals(window, name, r);
                        return QString();
                    }
                    return ResultText(window, name, r);
                });
    // The name alone does not prove success, because refused values end AskName with a name too.
    if (!made.empty() && !K4PgpcTransfer::ExistingName(made).empty())
        Done(window, made);
}

void GuiTransferActions::Rename(GuiDeviceList& window) {
    const std::string device = window.Selected();
    if (device.empty())
        return;
    const std::string renamed =
        AskName(window, Tr(window, Text::RenameTitle), Tr(window, Text::RenameName).arg(Of(device)),
                Of(device), [&](const std::string& name) -> QString {
                    // Compared exactly, so a change of case alone, such as "line" to "Line", is
                    // still passed to the store.
                    if (name == device)
                        return QString(); // unchanged: nothing to do
                    const K4PgpcTransferResult r = K4PgpcTransfer::Rename(device, name);
                    return r.ok ? QString() : ResultText(window, name, r);
                });
    // No look into the store is needed here, unlike in Duplicate: the callback gives an empty
    // answer only for a rename that succeeded or a name left as it was.
    if (!renamed.empty())
        Done(window, renamed);
}

void GuiTransferActions::Check(GuiDeviceList& window) {
    const std::string device = window.Selected();
    if (device.empty())
        return;
    K4PgpcCheckRules rules;
    K4PgpcCheckResult result;
    std::string error;
    // The rules are loaded anew for each check, so an edited rule file counts without a restart.
    // Run needs them, hence the order; either failure ends in the same message with its own
    // reason.
    if (!rules.Load(K4PgpcCheckRules::DefaultPath(), error) ||
        !K4PgpcCheck::Run(device, rules, result, error)) {
        Tell(window, Tr(window, Text::CheckFailed).arg(Of(error)));
        return;
    }
    QStringList lines;
    for (const K4PgpcFinding& f : result.findings)
        lines << Of(f.Line(window.Language()));
    QString summary;
    // Findings are tested first, then whether a rule applied at all, so that "nothing was checked"
    // is not mistaken for "nothing was found". No findings with 0 rules gives CheckNoRule; no
    // findings with 12 rules gives CheckNothing with the figure 12. In CheckFound the count fills
    // %1 and the name %2; in the other two the name comes first.
    if (!result.findings.empty())
        summary = Tr(window, Text::CheckFound).arg(result.findings.size()).arg(Of(result.device));
    else if (result.rulesApplied == 0)
        summary = Tr(window, Text::CheckNoRule).arg(Of(result.device), Of(result.networkType));
    else
        summary = Tr(window, Text::CheckNothing).arg(Of(result.device)).arg(result.rulesApplied);
    GuiReportDialog report(&window, Tr(window, Text::CheckTitle).arg(Of(result.device)), summary, lines,
                           Base(window, GuiText::Close));
    report.exec();
}
