// GuiWindowLook: what the program's windows show of themselves: the program's icon (the title bar,
// the task bar; the same picture the desktop entry shows) and room for the whole title.
#pragma once

#include <QIcon>

class QWidget;

// From the icon theme when the package installed it there, else the file beside the installed
// program or in the source tree. Null when none can be read (Qt's SVG support is missing).
QIcon GuiProgramIcon();
// A dialog at least as wide as its title needs in a title bar with its icon and buttons, so that
// the window manager does not cut it ("Renam... point").
void GuiMakeRoomForTitle(QWidget* dialog);
