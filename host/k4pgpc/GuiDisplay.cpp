// GuiDisplay: the display k4pgpc's window would use, asked before Qt is, and what to say when
// there is none.
#include "host/k4pgpc/GuiDisplay.h"

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <iostream>

#include "host/k4pgpc/K4pgpcCli.h"
#include "platform/win/Library.h"

std::string GuiProgramCommand(const char* argv0) {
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

bool GuiHaveDisplay(bool platformGiven) {
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    return platformGiven || (x && *x) || (w && *w) || (qpa && *qpa);
}

bool GuiXServerAnswers(std::string* why) {
    const char* qpa = std::getenv("QT_QPA_PLATFORM");
    const char* x = std::getenv("DISPLAY");
    const char* w = std::getenv("WAYLAND_DISPLAY");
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
    bool ok = true;
    if (connect && hasError && disconnect) {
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
    return code;
}
