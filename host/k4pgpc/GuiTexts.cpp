// GuiTexts: one row per text, English and German side by side so that a translator sees both.
#include "host/k4pgpc/GuiTexts.h"

#include <cctype>

#include "platform/k4epaapi/K4EPAAPI.h"

namespace {

// Finds the window's texts by id in one constant table whose rows hold the English and the German
// wording, and turns a language letter into a language's own name or its Windows language id. The
// letter is handed in with each call and nothing is cached, so another letter takes effect with
// the next lookup. StoreLetter supplies the letter from the store's setting. The table is searched
// by id, so the order of its rows is free, but a new GuiText needs a row here or its text comes
// out empty.
struct Row {
    // The first row with the wanted id ends the search, so a second row for the same id would not
    // be reached.
    GuiText id;
    // Both wordings are UTF-8, since Get decodes them with fromUtf8; the umlauts depend on this
    // file staying in that encoding.
    const char* en;
    const char* de;
};

// "%1" and "%2" stand for the access point, the template or a figure, as QString::arg fills them.
constexpr Row kRows[] = {
    {GuiText::WindowTitle, "Access points - k4pgpc", "Zugangspunkte - k4pgpc"},
    {GuiText::ColumnName, "Access point", "Zugangspunkt"},
    {GuiText::ColumnNetwork, "Network type", "Netztyp"},
    {GuiText::ColumnBoard, "Interface", "Schnittstelle"},
    // The columns of the page's values, named as the pages label them.
    {GuiText::ColumnAddress, "Address", "Adresse"},
    {GuiText::ColumnRate, "Transmission rate", "Übertragungsgeschwindigkeit"},
    {GuiText::ColumnProfile, "Profile", "Profil"},
    {GuiText::ColumnReadOnly, "Read-only", "Nur lesen"},
    {GuiText::ReadOnlyConnection, "open connection", "offene Verbindung"},
    {GuiText::ReadOnlyStaleConnection, "open connection of a program that no longer runs",
     "offene Verbindung eines Programms, das nicht mehr läuft"},
    {GuiText::ReadOnlyXdb, "configured by XDB", "über XDB konfiguriert"},
    {GuiText::ReadOnlyWriteProtected, "registry write-protected", "Registry schreibgeschützt"},
    {GuiText::Filter, "F&ilter:", "F&ilter:"},
    {GuiText::FilterHint, "name, network, interface, address, rate or profile",
     "Name, Netz, Schnittstelle, Adresse, Geschwindigkeit oder Profil"},
    {GuiText::MenuFile, "&File", "&Datei"},
    {GuiText::MenuAccessPoint, "&Access point", "&Zugangspunkt"},
    {GuiText::MenuOptions, "&Options", "E&xtras"},
    {GuiText::MenuHelp, "&Help", "&Hilfe"},
    {GuiText::MenuLanguage, "&Language", "&Sprache"},
    {GuiText::Refresh, "&Refresh", "&Aktualisieren"},
    {GuiText::Quit, "&Quit", "&Beenden"},
    {GuiText::Properties, "&Properties...", "&Eigenschaften..."},
    {GuiText::AddFromTemplate, "Add from &template...", "Hinzufügen aus &Vorlage..."},
    {GuiText::Remove, "Re&move", "Ent&fernen"},
    {GuiText::Export, "E&xport...", "E&xportieren..."},
    {GuiText::Import, "&Import...", "&Importieren..."},
    {GuiText::Duplicate, "&Duplicate...", "&Duplizieren..."},
    {GuiText::Rename, "Re&name...", "&Umbenennen..."},
    {GuiText::Check, "Chec&k...", "&Prüfen..."},
    {GuiText::BusMonitor, "&Bus monitor...", "&Busmonitor..."},
    {GuiText::Print, "P&rint...", "D&rucken..."},
    {GuiText::ExportPdf, "Export PD&F...", "&Als PDF exportieren..."},
    {GuiText::Close, "&Close", "&Schließen"},
    {GuiText::HelpContents, "&Contents", "&Inhalt"},
    {GuiText::LanguageStatus, "Interface language: %1", "Sprache der Oberfläche: %1"},
    {GuiText::AddTitle, "Add access point", "Zugangspunkt hinzufügen"},
    {GuiText::AddTemplate, "&Template:", "&Vorlage:"},
    {GuiText::AddName, "&Name of the new access point:", "&Name des neuen Zugangspunkts:"},
    {GuiText::AddNameExists, "An access point named \"%1\" exists already. Choose another name.",
     "Ein Zugangspunkt mit dem Namen \"%1\" existiert bereits. Wählen Sie einen anderen Namen."},
    {GuiText::AddNameEmpty, "Enter a name for the new access point.",
     "Geben Sie einen Namen für den neuen Zugangspunkt ein."},
    {GuiText::AddNameRefused,
     "The name must not contain a backslash (\\) or control characters. Letters, digits, blanks and other "
     "signs such as ( ) - _ . are allowed.",
     "Der Name darf keinen umgekehrten Schrägstrich (\\) und keine Steuerzeichen enthalten. Buchstaben, "
     "Ziffern, Leerzeichen und Zeichen wie ( ) - _ . sind erlaubt."},
    {GuiText::AddNameTooLong, "The name is too long: at most %1 characters are allowed.",
     "Der Name ist zu lang: höchstens %1 Zeichen sind erlaubt."},
    {GuiText::AddFailed,
     "\"%1\" could not be added from the template \"%2\": the registry refused the values.",
     "\"%1\" konnte nicht aus der Vorlage \"%2\" angelegt werden: die Registry hat die Werte abgelehnt."},
    {GuiText::NoTemplates, "The catalog has no templates for new access points.",
     "Der Katalog enthält keine Vorlagen für neue Zugangspunkte."},
    {GuiText::RemoveQuestion, "Remove the access point \"%1\" with all its settings?",
     "Den Zugangspunkt \"%1\" mit allen Einstellungen entfernen?"},
    {GuiText::RemoveFailed, "\"%1\" could not be removed: the registry refused it.",
     "\"%1\" konnte nicht entfernt werden: die Registry hat es abgelehnt."},
    {GuiText::NoPages,
     "The access point \"%1\" has no property pages: its network type \"%2\" and interface \"%3\" are "
     "not set up here.",
     "Der Zugangspunkt \"%1\" hat keine Eigenschaftsseiten: sein Netztyp \"%2\" und seine Schnittstelle "
     "\"%3\" werden hier nicht eingestellt."},
    {GuiText::SheetFailed, "The properties of \"%1\" could not be shown (result %2).",
     "Die Eigenschaften von \"%1\" konnten nicht angezeigt werden (Ergebnis %2)."},
    {GuiText::ModuleMissing, "The property page module could not be loaded: %1",
     "Das Modul der Eigenschaftsseiten konnte nicht geladen werden: %1"},
    {GuiText::Ok, "OK", "OK"},
    {GuiText::Cancel, "Cancel", "Abbrechen"},
    {GuiText::Yes, "&Yes", "&Ja"},
    {GuiText::No, "&No", "&Nein"},
};

} // namespace

// The choice is German or not German: 'A' and 'a' give the German column, while 'B', 'C' or an
// unknown letter give the English one.
QString GuiTexts::Get(GuiText id, char letter) {
    // The cast keeps a negative char out of toupper, which is defined only for unsigned char
    // values and EOF.
    const bool german = std::toupper(static_cast<unsigned char>(letter)) == 'A';
    for (const Row& row : kRows)
        if (row.id == id)
            return QString::fromUtf8(german ? row.de : row.en);
    // Reached only by an id without a row; the caller then gets a null string and no error.
    return QString();
}

// Each name is written in its own language, so it reads the same whatever language the window
// shows. C, D and E have names here although Get has no texts for them.
QString GuiTexts::LanguageName(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'A':
        return QString::fromUtf8("Deutsch");
    case 'B':
        return QString::fromUtf8("English");
    case 'C':
        return QString::fromUtf8("Français");
    case 'D':
        return QString::fromUtf8("Español");
    case 'E':
        return QString::fromUtf8("Italiano");
    default:
        // An unknown letter stands for itself in the case it came in: 'f' gives "f", not "F".
        return QString(QChar(letter));
    }
}

// Covers the same five letters as LanguageName. A Windows language id holds the primary language
// in its low ten bits and the sublanguage above them: 0x0C0A is 3 * 0x400 + 0x0A, so sublanguage 3
// of language 0x0A.
unsigned GuiTexts::LanguageId(char letter) {
    switch (std::toupper(static_cast<unsigned char>(letter))) {
    case 'A':
        return 0x0407;
    case 'C':
        return 0x040C;
    case 'D':
        return 0x0C0A;
    case 'E':
        return 0x0410;
    // 'B' has no case of its own; it shares the English id with the unknown letters.
    default:
        return 0x0409;
    }
}

char GuiTexts::StoreLetter() {
    // Preset because the result of GetLanguage is not looked at: when the call leaves the letter
    // alone, the window comes up in English.
    char letter = 'B';
    GetLanguage(letter);
    return letter;
}
