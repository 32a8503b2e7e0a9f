// GuiDisplay: whether k4pgpc has a display for its window, and the one line that says what to do
// when it has none, so that Qt never aborts on a display it cannot use.
#pragma once

#include <string>

// The program as the user can start it again: its name when the shell finds it under that name,
// else its full path.
std::string GuiProgramCommand(const char* argv0);
// A display of any kind is named (or the platform is given on the command line).
bool GuiHaveDisplay(bool platformGiven);
// A DISPLAY that names no X server makes Qt abort; asked first through the X library Qt uses
// itself, so that a stale DISPLAY gives one clear line (*why: the display). True when the X
// library is not there (Qt then says what it needs) or X is not what Qt will use.
bool GuiXServerAnswers(std::string* why);
// QT_QPA_PLATFORM names the platform: Qt takes that one, and says itself when it cannot.
bool GuiQtPlatformNamed();
// What a session names and what this machine has for it, as GuiChooseDisplay weighs them.
struct GuiDisplayFacts {
    std::string wayland;         // WAYLAND_DISPLAY
    std::string x;               // DISPLAY
    bool waylandPlugin = false;  // Qt's Wayland platform plugin is installed
    bool waylandAnswers = false; // a compositor answers at WAYLAND_DISPLAY
};
enum class GuiDisplayUse {
    AsQtChooses,     // Qt's own choice works
    XOnly,           // Wayland cannot be used here, X can: Qt is told to take X
    WaylandNoPlugin, // only Wayland, and Qt has no plugin for it
    WaylandSilent,   // only Wayland, and no compositor answers there
};
// For a session whose platform neither -platform nor QT_QPA_PLATFORM names.
GuiDisplayUse GuiChooseDisplay(const GuiDisplayFacts& facts);
// The facts of this session and machine.
GuiDisplayFacts GuiReadDisplayFacts();
// Settles the Wayland side before Qt starts (Qt aborts on a platform it cannot open): nothing
// when Qt's choice works, QT_QPA_PLATFORM=xcb when only X does; otherwise false with the one
// line to say in *why.
bool GuiSettleWayland(std::string* why);
// Without any display: the access points listed as text, then how to get the window.
int GuiNoDisplayList(char* program);
