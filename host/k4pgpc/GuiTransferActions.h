// GuiTransferActions: Export…, Import…, Duplicate…, Rename… and Check… of the k4pgpc window, in its
// menu and context menu, through the same transfer and check calls as the command line.
#pragma once

#include <functional>

#include <QString>

class GuiDeviceList;
class QWidget;

class GuiTransferActions {
public:
    // Adds the five actions to the window; they work on its selected access point.
    static void Add(GuiDeviceList& window);

    static void Export(GuiDeviceList& window);
    static void Import(GuiDeviceList& window);
    static void Duplicate(GuiDeviceList& window);
    static void Rename(GuiDeviceList& window);
    static void Check(GuiDeviceList& window);

    // Asks for the file to write (save) or read: the chosen path, or empty when the user cancelled.
    // The window asks with a file dialog; a test answers in its place.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& title, bool save, const QString& proposal)>;
    static void SetFileChooser(FileChooser chooser);

    // The dialogs' own texts, English and German by the window's language letter.
    enum class Text {
        ExportTitle,
        ImportTitle,
        FileFilter,
        ExportFailed,
        ImportFailed,
        ImportExists,
        Replace,
        ImportAs,
        ImportAsName,
        ImportRefused,
        NotDone,
        DuplicateTitle,
        DuplicateName,
        RenameTitle,
        RenameName,
        CheckTitle,
        CheckNothing,
        CheckNoRule,
        CheckFound,
        CheckFailed,
    };
    static QString Get(Text id, char letter);
};
