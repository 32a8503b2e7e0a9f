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
// Without any display: the access points listed as text, then how to get the window.
int GuiNoDisplayList(char* program);
