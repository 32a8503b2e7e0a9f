// Renders k4pgpc's own windows in both languages to PNGs for the documentation: the list with its
// columns and filter, the Rename and Duplicate dialogs and the result of Check, each as a user
// reaches it from the list, and the report that Print… and Export PDF… lay out. Usage: gui_dialogs_shot
// FOLDER (pictures FOLDER/<what>-<en|de>.png).
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>

#include <QApplication>
#include <QDialog>
#include <QImage>
#include <QInputDialog>
#include <QPainter>
#include <QTextDocument>

#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiReportDialog.h"
#include "host/k4pgpc/GuiWindowLook.h"
#include "host/k4pgpc/K4pgpcReport.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Registry.h"
#include "tests/K4TestEnvironment.h"
#include "tests/platform/qt/WhenModal.h"

namespace {

bool g_saved = true;

void Save(QWidget* window, const std::string& path) {
    QApplication::processEvents();
    g_saved = qthost::QtUiHost::Picture(window).save(QString::fromStdString(path), "PNG") && g_saved;
}

// Takes the picture of the next modal dialog of type T, then closes it.
template <typename T> void ShootNextModal(const std::string& path) {
    WhenModal<T>([path](T* d) {
        Save(d, path);
        d->reject();
    });
}

// The report as its page lays it out, on a width like A4's text width.
void SaveReport(char letter, const std::string& path) {
    K4PgpcReportContext context;
    context.letter = letter;
    context.date = K4PgpcReport::Now();
    context.version = "1.0.0";
    std::string html, error;
    if (!K4PgpcReport::Html("PC Adapter(PROFIBUS)", context, html, error)) {
        std::cerr << error << "\n";
        g_saved = false;
        return;
    }
    QTextDocument document;
    document.setHtml(QString::fromStdString(html));
    document.setTextWidth(720);
    QImage image(document.size().toSize(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    document.drawContents(&painter);
    painter.end();
    g_saved = image.save(QString::fromStdString(path), "PNG") && g_saved;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: gui_dialogs_shot FOLDER\n";
        return 2;
    }
    const std::string folder = argv[1];
    k4test::Options options;
    options.configHome = true;
    k4test::Environment env;
    if (!env.enter("k4dialogsshot", options))
        return 1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    QApplication::setWindowIcon(GuiProgramIcon());
    if (K4StoreStart() != 0) {
        std::cerr << K4StoreStartMessage() << "\n";
        return 1;
    }
    // One access point with an open connection, one with a slot time the check finds too short.
    KVCF_LogDeviceSetNdi("PC Adapter(MPI)", "OpenConnection", "true");
    LogDeviceSetValue("PC Adapter(PROFIBUS)", "tslot", "70");
    qthost::QtUiHost host;
    AfxSetUiHost(&host);
    for (const auto& [letter, lang] : {std::pair{'B', "en"}, {'A', "de"}}) {
        GuiDeviceList window(host, [](HWND, const std::string&) { return IDCANCEL; });
        window.SetLanguage(letter);
        window.show();
        window.resize(1180, 360);
        window.Select("PC Adapter(PROFIBUS)");
        const std::string suffix = std::string("-") + lang + ".png";
        Save(&window, folder + "/list" + suffix);
        ShootNextModal<QInputDialog>(folder + "/rename" + suffix);
        window.Action(GuiText::Rename)->trigger();
        ShootNextModal<QInputDialog>(folder + "/duplicate" + suffix);
        window.Action(GuiText::Duplicate)->trigger();
        ShootNextModal<GuiReportDialog>(folder + "/check" + suffix);
        window.Action(GuiText::Check)->trigger();
        SaveReport(letter, folder + "/report" + suffix);
        window.Filter()->setText("PPI");
        Save(&window, folder + "/list-filtered" + suffix);
        window.close();
    }
    AfxSetUiHost(nullptr);
    K4StoreShutdown();
    return g_saved ? 0 : 1;
}
