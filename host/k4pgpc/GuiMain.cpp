// The window side of k4pgpc: the access point list, `open DEVICE` for one property sheet, and the
// pictures of both for the documentation. Without a display it says so and never waits for one.
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>

#include "host/k4pgpc/GuiArguments.h"
#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiDisplay.h"
#include "host/k4pgpc/GuiWindowLook.h"
#include "host/k4pgpc/GuiModule.h"
#include "host/k4pgpc/GuiOpenSheet.h"
#include "host/k4pgpc/GuiTexts.h"
#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcReport.h"
#include "host/k4pgpc/K4pgpcWindowPart.h"
#include "platform/afx/SessionSignals.h"
#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Library.h"

namespace {

// The display the window will use, settled before Qt starts; an exit code when there is none to
// use (nullopt: go on).
std::optional<int> SettleDisplay(char* program, bool open, const GuiOpenOptions& o, bool platformGiven) {
    const bool unattended = o.haveScript || !o.screenshot.empty();
    if (!GuiHaveDisplay(platformGiven)) {
        if (!open)
            return GuiNoDisplayList(program);
        if (!unattended) {
            const std::string self = GuiProgramCommand(program);
            std::cerr << "k4pgpc: no display (neither DISPLAY nor WAYLAND_DISPLAY is set) for the window.\n"
                         "Start it on a desktop or with xvfb-run -a "
                      << self << ", or run the sheet headless: " << self << " run DEVICE --script FILE\n";
            return K4PGPC_FAILURE;
        }
        // Pictures and scripts need no screen.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (std::string why; !platformGiven && !GuiQtPlatformNamed() && !GuiSettleWayland(&why)) {
        std::cerr << why << "\n";
        return K4PGPC_FAILURE;
    } else if (std::string display; !platformGiven && !GuiXServerAnswers(&display)) {
        std::cerr << "k4pgpc: the display \"" << display
                  << "\" (DISPLAY) does not answer: no X server runs there, or it refuses this user.\n";
        return K4PGPC_FAILURE;
    }
    return std::nullopt;
}

// The store started and the device to open there; an exit code otherwise.
std::optional<int> StartStore(const std::string& device) {
    const K4STATUS status = K4StoreStart();
    if (status != 0) {
        std::cerr << "k4pgpc: the parameter store did not start (status " << status
                  << "): " << K4StoreStartMessage() << "\n";
        return K4PGPC_FAILURE;
    }
    if (!device.empty() && !K4PgpcDeviceExists(device)) {
        std::cerr << "k4pgpc: no logical device \"" << device << "\" (k4pgpc list shows them)\n";
        return K4PGPC_FAILURE;
    }
    return std::nullopt;
}

// --box-screenshot: the first box; with --desktop the last look of it, which shows the help it gave.
void TakeBoxPicture(qthost::QtUiHost& host, const std::string& path, bool desktop) {
    auto saved = std::make_shared<bool>(false);
    host.SetMessageBoxObserver([saved, path, desktop](QWidget* box) {
        if (*saved && !desktop)
            return;
        const QPixmap picture = desktop ? qthost::QtUiHost::DesktopPicture() : qthost::QtUiHost::Picture(box);
        *saved = picture.save(QString::fromStdString(path), "PNG") || *saved;
    });
}

// The access point list until the user closes it, or its picture at once.
int RunList(qthost::QtUiHost& host, GuiModule& module, const std::string& screenshot) {
    GuiDeviceList list(host, [&](HWND owner, const std::string& device) {
        std::string why;
        if (!module.Ready(&why)) {
            QMessageBox::warning(
                &list, list.windowTitle(),
                GuiTexts::Get(GuiText::ModuleMissing, list.Language()).arg(QString::fromStdString(why)));
            return 0;
        }
        return module.Open(owner, device, device);
    });
    list.show();
    if (screenshot.empty())
        return QApplication::exec();
    QCoreApplication::processEvents();
    return qthost::QtUiHost::Picture(&list).save(QString::fromStdString(screenshot), "PNG") ? K4PGPC_OK
                                                                                            : K4PGPC_FAILURE;
}

// The window's run once Qt is there: the module loaded, then one sheet or the list.
int RunWindow(qthost::QtUiHost& host, const GuiOpenOptions& o) {
    GuiModule module([] { return K4PgpcLoadModule(); });
    std::string error;
    if (!module.Ready(&error)) {
        std::cerr << "k4pgpc: cannot load " << K4PGPC_MODULE_NAME << " with " << kGuiEntryName << ": "
                  << error << "\n";
        AfxSetUiHost(nullptr);
        return K4PGPC_FAILURE;
    }
    auto entry = reinterpret_cast<GuiDllEntryFn>(GetProcAddress(module.Handle(), kGuiEntryName));
    const int code = o.device.empty() ? RunList(host, module, o.screenshot) : GuiOpenSheet(host, entry, o);
    // The module goes after the host: its windows are gone, its code may go.
    AfxSetUiHost(nullptr);
    return code;
}

} // namespace

extern "C" int K4PgpcGuiMain(int argc, char** argv) {
    GuiArguments args = SplitGuiArguments(argc, argv);
    const int ownArgc = static_cast<int>(args.own.size());
    char** own = args.own.data();
    const bool help = ownArgc >= 2 && (std::strcmp(own[1], "--help") == 0 || std::strcmp(own[1], "-h") == 0 ||
                                       std::strcmp(own[1], "help") == 0);
    if (help) {
        std::cout << kGuiUsage << "\nThe command line (no display needed):\n";
        return K4PgpcCliMain(ownArgc, own);
    }
    const bool open = ownArgc >= 2 && std::strcmp(own[1], "open") == 0;
    if (ownArgc >= 2 && !open)
        return kK4PgpcNotAWindowCommand;
    GuiOpenOptions o;
    if (open && !ParseOpenOptions(ownArgc, own, o)) {
        std::cerr << kGuiUsage;
        return K4PGPC_SCRIPT_ERROR;
    }
    if (o.help) {
        std::cout << kGuiUsage;
        return K4PGPC_OK;
    }
    if (const auto code = SettleDisplay(argv[0], open, o, args.platformGiven))
        return *code;
    if (const auto code = StartStore(o.device))
        return *code;

    int qtArgc = static_cast<int>(args.qt.size());
    args.qt.push_back(nullptr);
    // SIGTERM, SIGHUP and SIGINT close the window and its sheet as the end of the session does.
    afx::SessionSignals::Install();
    QApplication app(qtArgc, args.qt.data());
    QApplication::setApplicationName("k4pgpc");
    QApplication::setOrganizationName("korvant");
    QApplication::setDesktopFileName("k4pgpc");
    QApplication::setWindowIcon(GuiProgramIcon());
    qthost::QtUiHost host;
    // The desktop's own texts (message boxes, a sheet's buttons) in the language of the module's.
    host.SetUserLanguage(GuiTexts::LanguageId(GuiTexts::StoreLetter()));
    AfxSetUiHost(&host);
    if (!o.boxScreenshot.empty())
        TakeBoxPicture(host, o.boxScreenshot, o.desktop);
    return RunWindow(host, o);
}

// The report's PDF writer for the command line, which runs without the window part linked in.
extern "C" bool K4PgpcWindowWriteReportPdf(const std::string& html, const std::string& path,
                                           std::string& error) {
    return K4PgpcWriteReportPdf(html, path, error);
}
