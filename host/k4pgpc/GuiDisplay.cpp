// GuiDisplay: the display k4pgpc's window would use, asked before Qt is, and what to say when
// there is none.
#include "host/k4pgpc/GuiDisplay.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include <QDir>
#include <QLibraryInfo>
#include <QStringList>

#include "host/k4pgpc/K4pgpcCli.h"
#include "platform/win/Library.h"

// Works out from environment variables and short trial connections whether a window can open,
// while no QApplication exists yet. GuiReadDisplayFacts gathers the Wayland facts,
// GuiChooseDisplay turns them into a verdict without touching the system, and GuiSettleWayland
// acts on it by setting QT_QPA_PLATFORM or filling in a message. GuiXServerAnswers covers the X
// side and reads QT_QPA_PLATFORM itself, so it has to run after GuiSettleWayland to see an xcb set
// there. With no display named, GuiNoDisplayList prints the devices as text instead.
std::string GuiProgramCommand(const char* argv0) {
    const std::string name = argv0 ? argv0 : "k4pgpc";
    if (name.find('/') == std::string::npos)
        return name; // found on the PATH
    char exe[4096] = {};
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string path = exe[0] != '\0' ? exe : name;
    // Quoted so that the printed command can be pasted into a shell: /opt/my tools/k4pgpc becomes
    // '/opt/my tools/k4pgpc'.
    if (path.find_first_of(" '\"\\$") != std::string::npos)
        path = "'" + path + "'";
    return path;
}

bool GuiHaveDisplay(bool platformGiven) {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    // A variable that is set but empty counts as not set.
    return platformGiven || (x && *x) || (w && *w) || (qpa && *qpa);
}

bool GuiXServerAnswers(std::string* why) {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    // Only the first three characters are compared, so a value with options such as xcb:name=value
    // is still probed.
    if ((qpa && *qpa && std::strncmp(qpa, "xcb", 3) != 0) || !x || !*x)
        return true;
    if (w && *w && !(qpa && *qpa))
        return true; // Qt takes Wayland first
    void* xcb = dlopen("libxcb.so.1", RTLD_NOW | RTLD_LOCAL);
    if (!xcb)
        return true;
    using Connect = void* (*)(const char*, int*);
    using HasError = int (*)(void*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(xcb, "xcb_connect"));
    auto hasError = reinterpret_cast<HasError>(dlsym(xcb, "xcb_connection_has_error"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(xcb, "xcb_disconnect"));
    // Stays true when a symbol is missing: only a connection that was tried and failed counts as
    // no answer.
    bool ok = true;
    if (connect && hasError && disconnect) {
        // Null makes xcb read DISPLAY itself. It returns an object even when the connection fails,
        // so the error call decides, and a failed connection must be disconnected too.
        void* c = connect(nullptr, nullptr);
        ok = c != nullptr && hasError(c) == 0;
        if (c)
            disconnect(c);
    }
    dlclose(xcb);
    if (!ok && why)
        *why = x;
    return ok;
}

namespace {

std::string Env(const char* name) {
    const char* v = std::getenv(name);
    return v ? v : "";
}

// Qt's Wayland plugin where Qt looks for platform plugins: its own folder, QT_PLUGIN_PATH's and
// QT_QPA_PLATFORM_PLUGIN_PATH.
bool WaylandPluginInstalled() {
    QStringList folders;
    for (const QString& dir : QString::fromStdString(Env("QT_PLUGIN_PATH")).split(':', Qt::SkipEmptyParts))
        folders << dir + "/platforms";
    // Taken as it stands, without "/platforms". It is empty when the variable is unset, and the
    // loop must skip that because QDir reads an empty path as the current directory.
    folders << QString::fromStdString(Env("QT_QPA_PLATFORM_PLUGIN_PATH"));
    folders << QLibraryInfo::path(QLibraryInfo::PluginsPath) + "/platforms";
    for (const QString& folder : folders) {
        if (!folder.isEmpty() && !QDir(folder).entryList({"libqwayland-*.so"}, QDir::Files).isEmpty())
            return true;
    }
    return false;
}

// Asked through the library Qt's plugin uses itself. True when that library is not there (the
// plugin cannot be either, and that is what is said then).
bool WaylandAnswers() {
    void* lib = dlopen("libwayland-client.so.0", RTLD_NOW | RTLD_LOCAL);
    if (!lib)
        return true;
    using Connect = void* (*)(const char*);
    using Disconnect = void (*)(void*);
    auto connect = reinterpret_cast<Connect>(dlsym(lib, "wl_display_connect"));
    auto disconnect = reinterpret_cast<Disconnect>(dlsym(lib, "wl_display_disconnect"));
    bool ok = true;
    if (connect && disconnect) {
        // Unlike xcb, this returns null on failure, so the pointer alone tells the result.
        void* display = connect(nullptr);
        ok = display != nullptr;
        if (display)
            disconnect(display);
    }
    dlclose(lib);
    return ok;
}

} // namespace

bool GuiQtPlatformNamed() {
    return !Env("QT_QPA_PLATFORM").empty();
}

GuiDisplayUse GuiChooseDisplay(const GuiDisplayFacts& f) {
    if (f.wayland.empty() || (f.waylandPlugin && f.waylandAnswers))
        return GuiDisplayUse::AsQtChooses;
    // X counts here as soon as DISPLAY is named; whether a server answers is left to
    // GuiXServerAnswers.
    if (!f.x.empty())
        return GuiDisplayUse::XOnly;
    return f.waylandPlugin ? GuiDisplayUse::WaylandSilent : GuiDisplayUse::WaylandNoPlugin;
}

GuiDisplayFacts GuiReadDisplayFacts() {
    GuiDisplayFacts f;
    f.wayland = Env("WAYLAND_DISPLAY");
    f.x = Env("DISPLAY");
    if (!f.wayland.empty()) {
        f.waylandPlugin = WaylandPluginInstalled();
        // Without the plugin no connection is tried and this stays false, which is why
        // GuiChooseDisplay looks at waylandPlugin before it reports a silent compositor.
        f.waylandAnswers = f.waylandPlugin && WaylandAnswers();
    }
    return f;
}

// Here why must not be null, unlike in GuiXServerAnswers: both failing cases write to it.
bool GuiSettleWayland(std::string* why) {
    const GuiDisplayFacts f = GuiReadDisplayFacts();
    switch (GuiChooseDisplay(f)) {
    case GuiDisplayUse::AsQtChooses:
        return true;
    case GuiDisplayUse::XOnly:
        ::setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    case GuiDisplayUse::WaylandNoPlugin:
        *why = "k4pgpc: the Wayland display \"" + f.wayland +
               "\" needs Qt's Wayland platform plugin, which is not installed (Debian package qt6-wayland); "
               "install it, or start k4pgpc under X (DISPLAY)";
        return false;
    case GuiDisplayUse::WaylandSilent:
        *why = "k4pgpc: the Wayland display \"" + f.wayland +
               "\" (WAYLAND_DISPLAY) does not answer: no compositor runs there, or it refuses this user";
        return false;
    }
    return true;
}

int GuiNoDisplayList(char* program) {
    char list[] = "list";
    char* argv[] = {program, list, nullptr};
    const int code = K4PgpcCliMain(2, argv);
    const std::string self = GuiProgramCommand(program);
    std::cout
        << "\nNo display (neither DISPLAY nor WAYLAND_DISPLAY is set): the access points are listed above.\n"
           "For the window start k4pgpc on a desktop, or without one: xvfb-run -a "
        << self << "\nHeadless, a property sheet runs from a script: " << self
        << " run DEVICE --script FILE\n";
    // The list's own exit code is passed on; the hint does not turn it into a failure.
    return code;
}
