// The window side of k4pgpc: the access point list, `open DEVICE` for one property sheet, and the
// pictures of both for the documentation. Without a display it says so and never waits for one.
#include <cstdint>
#include <dlfcn.h>
#include <strings.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <QApplication>
#include <QMessageBox>
#include <QPixmap>
#include <QTimer>

#include "host/k4pgpc/GuiDeviceList.h"
#include "host/k4pgpc/GuiModule.h"
#include "host/k4pgpc/GuiTexts.h"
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

// Looked up with GetProcAddress after the module has loaded, so the name must match the export
// exactly. GuiModule.cpp holds its own copy of the name and of the function type; change both
// together, because the cast from the looked-up pointer is not checked.
constexpr char kEntryName[] = "DllEntryFkt";
using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);
// What K4PgpcGuiMain answers for a command that is not the window's: main() runs the command line.
constexpr int kNotAWindowCommand = -1;
constexpr int kNoSheet = -1; // the entry's result when the device has no page to show

// The options after open must agree with what ParseOpen accepts; this text goes to stdout for help
// and to stderr for arguments it refuses.
constexpr char kUsage[] =
    "usage: k4pgpc [QT OPTIONS]    the access point list in a window (menu, F1 for help)\n"
    "       k4pgpc open [DEVICE] [--caption TEXT] [--script FILE|-] [--screenshot FILE.png]\n"
    "                   [--box-screenshot FILE.png] [--desktop]\n"
    "  open DEVICE shows the property sheet of one access point in a window (without DEVICE: the\n"
    "  list). --script plays a script against the sheet in the window and prints the transcript, as\n"
    "  `k4pgpc run` does headless. --screenshot saves the window after the script's actions (or at\n"
    "  once) and closes it; --box-screenshot saves the first message box (after its Help, when the\n"
    "  script answers help). --desktop takes every window of the program where it stands, so that\n"
    "  the help window shows beside the sheet or the box. All work without a\n"
    "  display. Qt's own options such as -style NAME and -platform NAME are taken as well.\n";

// Qt's own command line options (QGuiApplication and QApplication take them out of argv); the
// first group is followed by a value.
bool IsQtOption(const std::string& a, bool* takesValue) {
    static const char* const kWithValue[] = {
        "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",  "-qmljsdebugger",
        "-style",           "-stylesheet",         "-session",       "-display", "-geometry",
        "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-title",   "-name",
        "-qwindowtitle"};
    static const char* const kAlone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    // The part before an equals sign is compared, so -style=Fusion matches -style but leaves
    // takesValue false, and the caller does not swallow the next argument. With -style Fusion
    // there is no equals sign, and the next argument goes along as the value.
    const std::string name = a.substr(0, a.find('='));
    for (const char* o : kWithValue)
        if (name == o || name == std::string("-") + o) {
            *takesValue = a.find('=') == std::string::npos;
            return true;
        }
    // These are compared whole, since they carry no value. As above, one extra leading dash is
    // accepted, so --reverse counts as -reverse.
    for (const char* o : kAlone)
        if (a == o || a == std::string("-") + o) {
            *takesValue = false;
            return true;
        }
    return false;
}

// The program as the user can start it again: its name when the shell finds it under that name,
// else its full path.
std::string ProgramCommand(const char* argv0) {
    // A name without a slash is returned as typed, because the shell resolved it. Any other is
    // replaced by the module file name, and by argv0 itself when that comes back empty.
    const std::string name = argv0 ? argv0 : "k4pgpc";
    if (name.find('/') == std::string::npos)
        return name; // found on the PATH
    char exe[4096] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string path = exe[0] != '\0' ? exe : name;
    if (path.find_first_of(" '\"\\$") != std::string::npos)
        path = "'" + path + "'";
    return path;
}

// An environment variable that is set but empty counts as not set. A platform chosen on the
// command line or in QT_QPA_PLATFORM is enough without any display, offscreen for example.
bool HaveDisplay(bool platformGiven) {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    return platformGiven || (x && *x) || (w && *w) || (qpa && *qpa);
}

// A DISPLAY that names no X server makes Qt abort; asked first through the X library Qt uses
// itself, so that a stale DISPLAY gives one clear line. True when the X library is not there
// (Qt then says what it needs).
bool XServerAnswers(std::string* why) {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // There is nothing to probe when Qt is told to use a platform other than xcb, or when DISPLAY
    // is unset or empty.
    if ((qpa && *qpa && std::strncmp(qpa, "xcb", 3) != 0) || !x || !*x)
        return true;
    if (w && *w && !(qpa && *qpa))
        return true; // Qt takes Wayland first
    // Loaded at run time, so that the program does not need the X library merely to start.
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return true;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    bool ok = true;
    if (connect && hasError && disconnect) {
        // A null display name makes xcb_connect read DISPLAY itself. A failed attempt comes back
        // as a connection object with its error flag set, so the flag decides the answer, and the
        // object has to be disconnected in that case too.
        void* c = connect(nullptr, nullptr);
        ok = c != nullptr && hasError(c) == 0;
        if (c)
            disconnect(c);
    }
    dlclose(xcb);
    // On failure the caller gets the value of DISPLAY, not an error text; it puts that into its
    // own message.
    if (!ok && why)
        *why = x;
    return ok;
}

// Runs the command line's list command through a made-up argument vector and returns that
// command's code, so the exit status tells whether the listing worked, not that the window is
// missing.
int NoDisplayList(char* program) {
    // The list as text, then how to get the window.
    char list[] = "list";
    // The word sits in a writable array because argv elements are char*, which a string literal
    // cannot supply. The closing null is not counted in the 2 passed below.
    char* argv[] = {program, list, nullptr};
    const int code = K4PgpcCliMain(2, argv);
    const std::string self = ProgramCommand(program);
    std::cout
        << "\nNo display (neither DISPLAY nor WAYLAND_DISPLAY is set): the access points are listed above.\n"
           "For the window start k4pgpc on a desktop, or without one: xvfb-run -a "
        << self << "\nHeadless, a property sheet runs from a script: " << self
        << " run DEVICE --script FILE\n";
    return code;
}

// Upper and lower case are treated as equal, so a device may be typed in either; the name is then
// passed on as the user typed it.
bool DeviceExists(const std::string& device) {
    for (const std::string& name : K4PgpcDeviceNames())
        if (strcasecmp(name.c_str(), device.c_str()) == 0)
            return true;
    return false;
}

struct Options {
    std::string device;
    std::string caption;
    std::string script;
    std::string screenshot;
    std::string boxScreenshot;
    // Kept apart from the path, so that an empty path after --script still counts as a script and
    // fails when it is opened, instead of showing the sheet interactively.
    bool haveScript = false;
    bool help = false;
    bool desktop = false;
};

// Starts at index 2, after the program name and the word open. An option that needs a value but
// stands last falls through to the final branch and is refused, as are an unknown option and a
// second device name. The value itself is not examined, which is how --script - reaches OpenSheet.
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
        else if (a == "--desktop")
            o.desktop = true;
        else if (a == "--help" || a == "-h")
            o.help = true;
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
    ShotScenarioHost(qthost::QtUiHost& host, std::size_t commands, std::string path, bool desktop)
        : QtScenarioHost(host), m_host(host), m_commands(commands), m_path(std::move(path)),
          m_desktop(desktop) {}

    // Wraps the runner's step function so that a picture is taken before each step runs. An empty
    // function, or no picture path, is handed to the base class unchanged. The wrapper keeps a
    // pointer to this object, so the adapter must outlive the runner's use of it.
    void SetStepHandler(std::function<bool()> step) override {
        if (!step || m_path.empty()) {
            QtScenarioHost::SetStepHandler(std::move(step));
            return;
        }
        QtScenarioHost::SetStepHandler([this, step = std::move(step)] {
            // Counts from 0 up to and including the number of commands: with 3 commands, calls 0
            // to 3 may take a picture, the last one after the third line is done. Each new picture
            // replaces the one before; when no modal window is up, the earlier one stays.
            if (m_steps++ <= m_commands) {
                if (QWidget* w = m_host.WidgetOf(afx::Driver::TopModal()))
                    m_last = m_desktop ? qthost::QtUiHost::DesktopPicture()
                                       : qthost::QtUiHost::Picture(w->window());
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
    bool m_desktop;
    std::size_t m_steps = 0;
    QPixmap m_last;
};

// Without script and screenshot the entry is called directly and the user works the sheet.
// Otherwise a ScenarioRunner drives it, and a screenshot alone plays an empty script.
int OpenSheet(qthost::QtUiHost& host, DllEntryFn entry, const Options& o) {
    if (!o.haveScript && o.screenshot.empty()) {
        const int result = entry(nullptr, o.device.c_str(), o.caption.c_str());
        if (result == kNoSheet)
            std::cerr << "k4pgpc: the access point \"" << o.device
                      << "\" has no property pages: its network type \"" << K4PgpcValueOf(o.device, "CP_TYPE")
                      << "\" and interface \"" << K4PgpcValueOf(o.device, "DeviceID")
                      << "\" are not set up here\n";
        return result >= 0 ? K4PGPC_OK : K4PGPC_FAILURE;
    }

    // The streams are declared ahead of the pointer that selects one of them, so that whichever is
    // chosen lives until the function returns.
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
    // With only a screenshot asked for, the transcript goes to a buffer that is dropped, and
    // stdout stays quiet.
    std::ostream& out = o.haveScript ? std::cout : quiet;
    // Parsed once here for the number of lines; the runner reads its own copy.
    std::stringstream text;
    // The whole script is read once, since stdin cannot be read a second time. For an empty script
    // this insertion sets the fail bit on text, which does no harm because only str() is used
    // afterwards.
    text << script->rdbuf();
    std::istringstream counting(text.str());
    std::vector<afx::scenario::Command> commands;
    std::string fault;
    afx::scenario::ParseScript(counting, commands, &fault);

    std::istringstream playing(text.str());
    // Adapter and input stream are declared before the runner that refers to them, so they are
    // destroyed after it.
    ShotScenarioHost adapter(host, commands.size(), o.screenshot, o.desktop);
    afx::scenario::ScenarioRunner runner(playing, out, &adapter);
    if (!runner.Parse())
        return K4PGPC_SCRIPT_ERROR;
    // The observer refers to the runner, so it is registered only around the run and removed
    // before the runner goes out of scope.
    const int observer = K4PgpcObserveStore(runner);
    const int result = runner.Run([&] { return entry(nullptr, o.device.c_str(), o.caption.c_str()); });
    K4StoreRemoveObserver(observer);
    // A missing picture takes precedence over the script's result: it ends in K4PGPC_FAILURE even
    // when the script failed as well.
    if (!o.screenshot.empty() && !adapter.Save()) {
        std::cerr << "k4pgpc: no picture saved to \"" << o.screenshot << "\"\n";
        return K4PGPC_FAILURE;
    }
    return result == afx::scenario::kRunOk ? K4PGPC_OK : K4PGPC_SCRIPT_ERROR;
}

} // namespace

// Sorts the arguments, settles the display, starts the store, checks the device, and only then
// creates QApplication, the host and the module. Errors that can be known early thus end in a
// plain message without Qt. With a device the sheet is opened, without one the list.
extern "C" int K4PgpcGuiMain(int argc, char** argv) {
    // Qt's options go to Qt, the rest is ours.
    std::vector<char*> qtArgs{argv[0]};
    std::vector<char*> own{argv[0]};
    bool platformGiven = false;
    // For k4pgpc -style Fusion open AP1, qtArgs becomes k4pgpc -style Fusion and own becomes
    // k4pgpc open AP1, so Qt's options may stand before the command.
    for (int i = 1; i < argc; ++i) {
        bool takesValue = false;
        if (IsQtOption(argv[i], &takesValue)) {
            platformGiven = platformGiven || std::strncmp(argv[i], "-platform", 9) == 0 ||
                            std::strncmp(argv[i], "--platform", 10) == 0;
            qtArgs.push_back(argv[i]);
            if (takesValue && i + 1 < argc)
                qtArgs.push_back(argv[++i]);
        } else {
            own.push_back(argv[i]);
        }
    }
    const int ownArgc = static_cast<int>(own.size());
    const bool help = ownArgc >= 2 && (std::strcmp(own[1], "--help") == 0 || std::strcmp(own[1], "-h") == 0 ||
                                       std::strcmp(own[1], "help") == 0);
    if (help) {
        std::cout << kUsage << "\nThe command line (no display needed):\n";
        return K4PgpcCliMain(ownArgc, own.data());
    }
    const bool open = ownArgc >= 2 && std::strcmp(own[1], "open") == 0;
    if (ownArgc >= 2 && !open)
        return kNotAWindowCommand;
    Options o;
    if (open && !ParseOpen(ownArgc, own.data(), o)) {
        std::cerr << kUsage;
        return K4PGPC_SCRIPT_ERROR;
    }
    if (o.help) {
        std::cout << kUsage;
        return K4PGPC_OK;
    }
    // Decides what happens without a display: unattended work switches Qt to its offscreen
    // platform, which must be set before QApplication is constructed, while an interactive sheet
    // is refused.
    const bool unattended = o.haveScript || !o.screenshot.empty();
    if (!HaveDisplay(platformGiven)) {
        if (!open)
            return NoDisplayList(argv[0]);
        if (!unattended) {
            const std::string self = ProgramCommand(argv[0]);
            std::cerr << "k4pgpc: no display (neither DISPLAY nor WAYLAND_DISPLAY is set) for the window.\n"
                         "Start it on a desktop or with xvfb-run -a "
                      << self << ", or run the sheet headless: " << self << " run DEVICE --script FILE\n";
            return K4PGPC_FAILURE;
        }
        // Pictures and scripts need no screen.
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    } else if (std::string display; !platformGiven && !XServerAnswers(&display)) {
        std::cerr << "k4pgpc: the display \"" << display
                  << "\" (DISPLAY) does not answer: no X server runs there, or it refuses this user.\n";
        return K4PGPC_FAILURE;
    }

    const K4STATUS status = K4StoreStart();
    if (status != 0) {
        std::cerr << "k4pgpc: the parameter store did not start (status " << status
                  << "): " << K4StoreStartMessage() << "\n";
        return K4PGPC_FAILURE;
    }
    if (!o.device.empty() && !DeviceExists(o.device)) {
        std::cerr << "k4pgpc: no logical device \"" << o.device << "\" (k4pgpc list shows them)\n";
        return K4PGPC_FAILURE;
    }

    // QApplication keeps references to the count and the array, so both are declared before it and
    // must not change or move while it lives. The count is taken before the closing null is added.
    int qtArgc = static_cast<int>(qtArgs.size());
    qtArgs.push_back(nullptr);
    QApplication app(qtArgc, qtArgs.data());
    QApplication::setApplicationName("k4pgpc");
    QApplication::setOrganizationName("korvant");
    QApplication::setDesktopFileName("k4pgpc");
    qthost::QtUiHost host;
    AfxSetUiHost(&host);
    if (!o.boxScreenshot.empty()) {
        // The first box; with --desktop the last look of it, which shows the help it gave.
        auto saved = std::make_shared<bool>(false);
        // The flag is shared because std::function may copy the lambda. Without --desktop the
        // first saved picture ends the work; with it every later call overwrites the file. A
        // failed save leaves the flag unset, so the next box is tried.
        host.SetMessageBoxObserver([saved, path = o.boxScreenshot, desktop = o.desktop](QWidget* box) {
            if (*saved && !desktop)
                return;
            const QPixmap picture =
                desktop ? qthost::QtUiHost::DesktopPicture() : qthost::QtUiHost::Picture(box);
            *saved = picture.save(QString::fromStdString(path), "PNG") || *saved;
        });
    }

    int code = K4PGPC_OK;
    {
        // The inner block makes the module unload at its end, while the host and QApplication
        // still exist.
        GuiModule module([] { return K4PgpcLoadModule(); });
        std::string error;
        if (!module.Ready(&error)) {
            std::cerr << "k4pgpc: cannot load " << K4PGPC_MODULE_NAME << " with " << kEntryName << ": "
                      << error << "\n";
            AfxSetUiHost(nullptr);
            return K4PGPC_FAILURE;
        }
        // Ready has already found this entry. The pointer holds only as long as the module stays
        // loaded, which is enough for one sheet; the list goes through module.Open, because a
        // language change reloads the module.
        auto entry = reinterpret_cast<DllEntryFn>(GetProcAddress(module.Handle(), kEntryName));
        if (!o.device.empty()) {
            code = OpenSheet(host, entry, o);
        } else {
            GuiDeviceList list(host, [&](HWND owner, const std::string& device) {
                std::string why;
                // Open would call Ready itself but drops the reason, so it is asked for here to
                // show it to the user.
                if (!module.Ready(&why)) {
                    QMessageBox::warning(&list, list.windowTitle(),
                                         GuiTexts::Get(GuiText::ModuleMissing, list.Language())
                                             .arg(QString::fromStdString(why)));
                    return 0;
                }
                return module.Open(owner, device, device);
            });
            list.show();
            if (!o.screenshot.empty()) {
                // Lets the pending show and layout events run before the picture, as the event
                // loop is never entered on this path.
                QCoreApplication::processEvents();
                code = qthost::QtUiHost::Picture(&list).save(QString::fromStdString(o.screenshot), "PNG")
                           ? K4PGPC_OK
                           : K4PGPC_FAILURE;
            } else {
                code = QApplication::exec();
            }
        }
        AfxSetUiHost(nullptr);
        // The module goes after the host: its windows are gone, its code may go.
    }
    return code;
}
