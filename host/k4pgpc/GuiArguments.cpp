// GuiArguments: Qt's options taken apart from ours, and the options of `open`.
#include "host/k4pgpc/GuiArguments.h"

#include <cstring>

// Sorts the window side's command line in two passes. SplitGuiArguments first deals each argument
// to Qt's list or to ours, asking IsQtOption whether the next argument belongs to it as a value.
// ParseOpenOptions then reads the options of open from index 2 on, after the program's name and
// the command word.
const char kGuiUsage[] =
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

namespace {

// Qt's own command line options (QGuiApplication and QApplication take them out of argv); the
// first group is followed by a value.
bool IsQtOption(const std::string& a, bool* takesValue) {
    static const char* const kWithValue[] = {
        "-platform",        "-platformpluginpath", "-platformtheme", "-plugin",  "-qmljsdebugger",
        "-style",           "-stylesheet",         "-session",       "-display", "-geometry",
        "-qwindowgeometry", "-qwindowicon",        "-qwindowtitle",  "-title",   "-name",
        "-qwindowtitle"};
    static const char* const kAlone[] = {"-reverse", "-widgetcount", "-nograb", "-dograb", "-sync"};
    // Cuts off an attached value: -style=fusion is looked up as -style and takes no further
    // argument, while -style fusion also claims the next one. Each option is accepted with one or
    // two dashes.
    const std::string name = a.substr(0, a.find('='));
    for (const char* o : kWithValue)
        if (name == o || name == std::string("-") + o) {
            *takesValue = a.find('=') == std::string::npos;
            return true;
        }
    for (const char* o : kAlone)
        if (a == o || a == std::string("-") + o) {
            *takesValue = false;
            return true;
        }
    return false;
}

} // namespace

GuiArguments SplitGuiArguments(int argc, char** argv) {
    GuiArguments out;
    // Both lists start with the program's name, so argc must be at least 1. The lists hold the
    // caller's own pointers, not copies, so argv has to outlive them.
    out.qt.push_back(argv[0]);
    out.own.push_back(argv[0]);
    for (int i = 1; i < argc; ++i) {
        bool takesValue = false;
        if (IsQtOption(argv[i], &takesValue)) {
            out.platformGiven = out.platformGiven || std::strncmp(argv[i], "-platform", 9) == 0 ||
                                std::strncmp(argv[i], "--platform", 10) == 0;
            out.qt.push_back(argv[i]);
            // A value option that ends the command line is passed on alone, without reading past
            // argc.
            if (takesValue && i + 1 < argc)
                out.qt.push_back(argv[++i]);
        } else {
            out.own.push_back(argv[i]);
        }
    }
    return out;
}

bool ParseOpenOptions(int argc, char** argv, GuiOpenOptions& o) {
    // An option that needs a value matches only if an argument follows. A closing --caption
    // therefore falls through every branch, fails the device test because of its dash, and ends in
    // false. The value itself is not inspected, which lets --script take "-". A second device or
    // an empty argument is refused as well.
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
    // Without a device the caption stays empty too.
    if (o.caption.empty())
        o.caption = o.device;
    return true;
}
