// GuiReportActions: Print… and Export PDF… of the selected access point in the k4pgpc window, and the
// PDF writer that `k4pgpc report --pdf` uses: the report's HTML laid out by Qt's text document.
#pragma once

#include <functional>
#include <string>

#include <QString>

class GuiDeviceList;
class QPagedPaintDevice;
class QWidget;

class GuiReportActions {
public:
    // Adds Print… and Export PDF… to the window's access point menu and context menu.
    static void Add(GuiDeviceList& window);

    static void Print(GuiDeviceList& window);
    static void ExportPdf(GuiDeviceList& window);

    // Lays out HTML on the pages of a printer or PDF writer.
    static void Render(const std::string& html, QPagedPaintDevice& device);
    // Writes HTML as a PDF file; false with `error` when the file cannot be written.
    static bool WritePdf(const std::string& html, const QString& path, std::string& error);

    // Asks for the PDF file to write: the chosen path, or empty when the user cancelled. The window
    // asks with a file dialog; a test answers in its place.
    using FileChooser =
        std::function<QString(QWidget* parent, const QString& title, const QString& proposal)>;
    static void SetFileChooser(FileChooser chooser);
};
