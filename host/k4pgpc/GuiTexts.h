// GuiTexts: the texts of k4pgpc's own window, its dialogs and its messages, in the languages the
// module has libraries for, chosen by the same language letter the module uses.
#pragma once

#include <QString>

enum class GuiText {
    WindowTitle,
    ColumnName,
    ColumnNetwork,
    ColumnBoard,
    ColumnAddress,
    ColumnRate,
    ColumnProfile,
    ColumnReadOnly,
    ReadOnlyConnection,
    ReadOnlyStaleConnection,
    ReadOnlyXdb,
    ReadOnlyWriteProtected,
    Filter,
    FilterHint,
    MenuFile,
    MenuAccessPoint,
    MenuOptions,
    MenuHelp,
    MenuLanguage,
    Refresh,
    Quit,
    Properties,
    AddFromTemplate,
    Remove,
    Export,
    Import,
    Duplicate,
    Rename,
    Check,
    BusMonitor,
    Print,
    ExportPdf,
    Close,
    HelpContents,
    LanguageStatus,
    AddTitle,
    AddTemplate,
    AddName,
    AddNameExists,
    AddNameEmpty,
    AddNameRefused,
    AddNameTooLong,
    AddFailed,
    NoTemplates,
    RemoveQuestion,
    RemoveFailed,
    NoPages,
    SheetFailed,
    ModuleMissing,
    Ok,
    Cancel,
    Yes,
    No,
};

class GuiTexts {
public:
    // The text in the language of the letter (A German, B English; others: English).
    static QString Get(GuiText id, char letter);
    // The letters the window offers in its language menu, and each language's own name.
    static const char* Letters() { return "AB"; }
    static QString LanguageName(char letter);
    // The Windows language id of a letter, as the desktop's own texts (message boxes, a sheet's
    // buttons) take it.
    static unsigned LanguageId(char letter);
    // The user's language letter as the store and the module read it (B when unreadable).
    static char StoreLetter();
};
