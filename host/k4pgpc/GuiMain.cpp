// The window side of k4pgpc: the access point list, `open DEVICE` for one property sheet, and the
// pictures of both for the documentation. Without a display it says so and never waits for one.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QPixmap>
#include <QTimer>

#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/K4pgpcCli.h"
#include "platform/afx/Driver.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtScenarioHost.h"
#include "platform/qt/QtUiHost.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "platform/win/Library.h"

namespace {

constexpr char kEntryName[] = "DllEntryFkt";
using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);

constexpr char kUsage[] =
    "usage: k4pgpc                 the access point list in a window\n"
    "       k4pgpc open [DEVICE] [--caption TEXT] [--script FILE|-] [--screenshot FILE.png]\n"
    "                   [--box-screenshot FILE.png]\n"
    "  open DEVICE shows the property sheet of one access point (without DEVICE: the list).\n"
    "  --script plays a script against the sheet in the window and prints the transcript, as\n"
    "  `k4pgpc run` does headless. --screenshot saves the window after the script's actions (or at\n"
    "  once) and closes it; --box-screenshot saves the first message box. Both work without a\n"
    "  display. `k4pgpc help` lists the commands of the command line.\n";

bool HaveDisplay() {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    return (x && *x) || (w && *w) || (qpa && *qpa);
}

int NoDisplayList(char* program) {
    // The list as text, then how to get the window.
    char list[] = "list";
    char* argv[] = {program, list, nullptr};
    const int code = K4PgpcCliMain(2, argv);
    std::cout
        << "\nNo display (neither DISPLAY nor WAYLAND_DISPLAY is set): the access points are listed above.\n"
           "For the window start k4pgpc on a desktop, or without one: xvfb-run k4pgpc\n"
           "Headless, a property sheet runs from a script: k4pgpc run DEVICE --script FILE\n";
    return code == K4PGPC_OK ? K4PGPC_OK : code;
}

struct Options {
    std::string device;
    std::string caption;
    std::string script;
    std::string screenshot;
    std::string boxScreenshot;
    bool haveScript = false;
};

bool ParseOpen(int argc, char** argv, Options& o) {
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        const bool more = i + 1 < argc;
        if (a == "--caption" && more)
            o.caption = argv[++i];
        else if (a == "--script" && more)
            o.script = argv[++i], o.haveScript = true;
        else if (a == "--screenshot" && more)
            o.screenshot = argv[++i];
        else if (a == "--box-screenshot" && more)
            o.boxScreenshot = argv[++i];
        else if (!a.empty() && a[0] != '-' && o.device.empty())
            o.device = a;
        else
            return false;
    }
    if (o.caption.empty())
        o.caption = o.device;
    return true;
}

// The scenario adapter that also takes the picture: the window as it stands when the script's
// lines are done (before the runner closes it), or before the line that closed it.
class ShotScenarioHost : public qthost::QtScenarioHost {
public:
    ShotScenarioHost(qthost::QtUiHost& host, std::size_t commands, std::string path)
        : QtScenarioHost(host), m_host(host), m_commands(commands), m_path(std::move(path)) {}

    void SetStepHandler(std::function<bool()> step) override {
        if (!step || m_path.empty()) {
            QtScenarioHost::SetStepHandler(std::move(step));
            return;
        }
        QtScenarioHost::SetStepHandler([this, step = std::move(step)] {
            if (m_steps++ <= m_commands) {
                if (QWidget* w = m_host.WidgetOf(afx::Driver::TopModal()))
                    m_last = qthost::QtUiHost::Picture(w->window());
            }
            return step();
        });
    }
    // Writes the picture; false when there was no window to take.
    bool Save() const {
        return !m_path.empty() && !m_last.isNull() && m_last.save(QString::fromStdString(m_path), "PNG");
    }

private:
    qthost::QtUiHost& m_host;
    std::size_t m_commands;
    std::string m_path;
    std::size_t m_steps = 0;
    QPixmap m_last;
};

int OpenSheet(qthost::QtUiHost& host, DllEntryFn entry, const Options& o) {
    if (!o.haveScript && o.screenshot.empty())
        return entry(nullptr, o.device.c_str(), o.caption.c_str()) >= 0 ? K4PGPC_OK : K4PGPC_FAILURE;

    std::ifstream file;
    std::istringstream empty;
    std::istream* script = &empty;
    if (o.script == "-") {
        script = &std::cin;
    } else if (o.haveScript) {
        file.open(o.script);
        if (!file) {
            std::cerr << "k4pgpc: cannot read the script \"" << o.script << "\"\n";
            return K4PGPC_SCRIPT_ERROR;
        }
        script = &file;
    }
    std::ostringstream quiet;
    std::ostream& out = o.haveScript ? std::cout : quiet;
    // Parsed once here for the number of lines; the runner reads its own copy.
    std::stringstream text;
    text << script->rdbuf();
    std::istringstream counting(text.str());
    std::vector<afx::scenario::Command> commands;
    std::string fault;
    afx::scenario::ParseScript(counting, commands, &fault);

    std::istringstream playing(text.str());
    ShotScenarioHost adapter(host, commands.size(), o.screenshot);
    afx::scenario::ScenarioRunner runner(playing, out, &adapter);
    if (!runner.Parse())
        return K4PGPC_SCRIPT_ERROR;
    const int observer = K4PgpcObserveStore(runner);
    const int result = runner.Run([&] { return entry(nullptr, o.device.c_str(), o.caption.c_str()); });
    K4StoreRemoveObserver(observer);
    if (!o.screenshot.empty() && !adapter.Save()) {
        std::cerr << "k4pgpc: no picture saved to \"" << o.screenshot << "\"\n";
        return K4PGPC_FAILURE;
    }
    return result == afx::scenario::kRunOk ? K4PGPC_OK : K4PGPC_SCRIPT_ERROR;
}

} // namespace

extern "C" int K4PgpcGuiMain(int argc, char** argv) {
    Options o;
    const bool open = argc >= 2 && std::strcmp(argv[1], "open") == 0;
    if (open && !ParseOpen(argc, argv, o)) {
        std::cerr << kUsage;
        return K4PGPC_SCRIPT_ERROR;
    }
    const bool unattended = o.haveScript || !o.screenshot.empty();
    if (!HaveDisplay()) {
        if (!open)
            return NoDisplayList(argv[0]);
        if (!unattended) {
            std::cerr
                << "k4pgpc: no display (neither DISPLAY nor WAYLAND_DISPLAY is set) for the window.\n"
                   "Start it on a desktop or with xvfb-run, or run the sheet headless: k4pgpc run DEVICE "
                   "--script FILE\n";
            return K4PGPC_FAILURE;
        }
        // Pictures and scripts need no screen.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }

    const K4STATUS status = K4StoreStart();
    if (status != 0) {
        std::cerr << "k4pgpc: the parameter store did not start (status " << status
                  << "): " << K4StoreStartMessage() << "\n";
        return K4PGPC_FAILURE;
    }

    int qtArgc = 1;
    char* qtArgv[] = {argv[0], nullptr};
    QApplication app(qtArgc, qtArgv);
    QApplication::setApplicationName("k4pgpc");
    QApplication::setDesktopFileName("k4pgpc");
    qthost::QtUiHost host;
    AfxSetUiHost(&host);
    if (!o.boxScreenshot.empty()) {
        auto saved = std::make_shared<bool>(false);
        host.SetMessageBoxObserver([saved, path = o.boxScreenshot](QWidget* box) {
            if (!*saved)
                *saved = qthost::QtUiHost::Picture(box).save(QString::fromStdString(path), "PNG");
        });
    }

    HMODULE hModule = K4PgpcLoadModule();
    auto entry = hModule ? reinterpret_cast<DllEntryFn>(GetProcAddress(hModule, kEntryName)) : nullptr;
    if (!entry) {
        std::cerr << "k4pgpc: cannot load " << K4PGPC_MODULE_NAME << " with " << kEntryName << ": "
                  << K4LastLoadError() << "\n";
        AfxSetUiHost(nullptr);
        if (hModule)
            FreeLibrary(hModule);
        return K4PGPC_FAILURE;
    }

    int code = K4PGPC_OK;
    if (!o.device.empty()) {
        code = OpenSheet(host, entry, o);
    } else {
        GuiDeviceList list(host, [&](HWND owner, const std::string& device) {
            return entry(owner, device.c_str(), device.c_str());
        });
        list.show();
        if (!o.screenshot.empty()) {
            QCoreApplication::processEvents();
            code = qthost::QtUiHost::Picture(&list).save(QString::fromStdString(o.screenshot), "PNG")
                       ? K4PGPC_OK
                       : K4PGPC_FAILURE;
        } else {
            code = QApplication::exec();
        }
    }
    AfxSetUiHost(nullptr);
    // Closed after the host: the module's windows are gone, its code may go.
    FreeLibrary(hModule);
    return code;
}
