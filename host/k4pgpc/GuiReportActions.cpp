// GuiReportActions: the report of K4PgpcReport in the window's language, printed through the print
// dialog or written as PDF through QPdfWriter. Nothing is written to the store.
#include "host/k4pgpc/GuiReportActions.h"

#include <QFile>
#include <QFileDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTextDocument>
#include <memory>

#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiTexts.h"
#include "host/k4pgpc/K4pgpcFieldLabels.h"
#include "host/k4pgpc/K4pgpcReport.h"

#ifndef K4PGPC_VERSION
#define K4PGPC_VERSION "unknown"
#endif

namespace {

constexpr int kPdfResolution = 300;
constexpr double kMarginMm = 15.0;

struct Row {
    const char* en;
    const char* de;
};
constexpr Row kPdfTitle{"Export report as PDF", "Bericht als PDF exportieren"};
constexpr Row kPdfFilter{"PDF files (*.pdf)", "PDF-Dateien (*.pdf)"};
constexpr Row kPrintFailed{"The report of \"%1\" could not be printed on \"%2\".",
                           "Der Bericht zu \"%1\" konnte nicht auf \"%2\" gedruckt werden."};
constexpr Row kFailed{"The report of \"%1\" could not be made: %2.",
                      "Der Bericht zu \"%1\" konnte nicht erstellt werden: %2."};

QString Tr(const GuiDeviceList& window, const Row& row) {
    return QString::fromUtf8(K4PgpcFieldLabels::German(window.Language()) ? row.de : row.en);
}

GuiReportActions::FileChooser& Chooser() {
    static GuiReportActions::FileChooser chooser;
    return chooser;
}

void Tell(GuiDeviceList& window, const QString& message) {
    QMessageBox box(QMessageBox::Warning, window.windowTitle(), message, QMessageBox::Ok, &window);
    box.button(QMessageBox::Ok)->setText(GuiTexts::Get(GuiText::Ok, window.Language()));
    box.exec();
}

// The report of the selected access point, or empty after telling the user why there is none.
std::string ReportOf(GuiDeviceList& window, const std::string& device) {
    K4PgpcReportContext context;
    context.letter = window.Language();
    context.date = K4PgpcReport::Now();
    context.version = K4PGPC_VERSION;
    std::string html, error;
    if (!K4PgpcReport::Html(device, context, html, error)) {
        Tell(window, Tr(window, kFailed).arg(QString::fromStdString(device), QString::fromStdString(error)));
        return std::string();
    }
    return html;
}

QString AskPdf(GuiDeviceList& window, const QString& title, const QString& proposal) {
    if (Chooser())
        return Chooser()(&window, title, proposal);
    QFileDialog dialog(&window, title, QString(), Tr(window, kPdfFilter));
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix("pdf");
    dialog.selectFile(proposal);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().front();
}

} // namespace

// The command line's PDF writer: a report needs fonts and a layout, not a screen, so a run without
// an application gets one on the offscreen platform.
bool K4PgpcWriteReportPdf(const std::string& html, const std::string& path, std::string& error) {
    std::unique_ptr<QGuiApplication> app;
    static int argc = 3;
    static char arg0[] = "k4pgpc", arg1[] = "-platform", arg2[] = "offscreen";
    static char* argv[] = {arg0, arg1, arg2, nullptr};
    if (QCoreApplication::instance() == nullptr)
        app = std::make_unique<QGuiApplication>(argc, argv);
    return GuiReportActions::WritePdf(html, QString::fromStdString(path), error);
}

void GuiReportActions::Render(const std::string& html, QPagedPaintDevice& device) {
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    document.print(&device);
}

bool GuiReportActions::WritePdf(const std::string& html, const QString& path, std::string& error) {
    {
        // QPdfWriter says nothing when it cannot open its file; try it first so that the user hears why.
        QFile probe(path);
        if (!probe.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            error = "cannot write \"" + path.toStdString() + "\": " + probe.errorString().toStdString();
            return false;
        }
    }
    QPdfWriter writer(path);
    writer.setResolution(kPdfResolution);
    writer.setPageSize(QPageSize(QPageSize::A4));
    writer.setPageMargins(QMarginsF(kMarginMm, kMarginMm, kMarginMm, kMarginMm), QPageLayout::Millimeter);
    writer.setCreator("k4pgpc " K4PGPC_VERSION);
    Render(html, writer);
    return true;
}

void GuiReportActions::SetFileChooser(FileChooser chooser) {
    Chooser() = std::move(chooser);
}

void GuiReportActions::Add(GuiDeviceList& window) {
    GuiDeviceList* w = &window;
    window.AddDeviceAction(
        {GuiText::Print, QKeySequence(QKeySequence::Print), true, false, [w] { Print(*w); }});
    window.AddDeviceAction({GuiText::ExportPdf, QKeySequence(), true, false, [w] { ExportPdf(*w); }});
}

void GuiReportActions::Print(GuiDeviceList& window) {
    const std::string device = window.Selected();
    if (device.empty())
        return;
    const std::string html = ReportOf(window, device);
    if (html.empty())
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(QString::fromStdString(device));
    QPrintDialog dialog(&printer, &window);
    if (dialog.exec() != QDialog::Accepted)
        return;
    // A printer that cannot start the job (gone, no rights on its file) paints nothing and says
    // nothing: the user hears it here instead of waiting at the printer.
    Render(html, printer);
    if (printer.printerState() == QPrinter::Error || printer.printerState() == QPrinter::Aborted)
        Tell(window,
             Tr(window, kPrintFailed)
                 .arg(QString::fromStdString(device),
                      printer.printerName().isEmpty() ? printer.outputFileName() : printer.printerName()));
}

void GuiReportActions::ExportPdf(GuiDeviceList& window) {
    const std::string device = window.Selected();
    if (device.empty())
        return;
    QString proposal = QString::fromStdString(device);
    proposal.replace('/', '_'); // a file name, not a path
    const QString path = AskPdf(window, Tr(window, kPdfTitle), proposal + ".pdf");
    if (path.isEmpty())
        return;
    const std::string html = ReportOf(window, device);
    if (html.empty())
        return;
    std::string error;
    if (!WritePdf(html, path, error))
        Tell(window, Tr(window, kFailed).arg(QString::fromStdString(device), QString::fromStdString(error)));
}
