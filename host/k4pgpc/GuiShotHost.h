// GuiShotHost: the scenario adapter of `k4pgpc open --script/--screenshot` that also takes the
// picture of the window: as it stands when the script's lines are done (before the runner closes
// it), or before the line that closed it.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include <QPixmap>

#include "platform/qt/QtScenarioHost.h"

namespace qthost {
class QtUiHost;
}

class GuiShotHost : public qthost::QtScenarioHost {
public:
    // commands: the script's number of lines; path: where the picture goes (empty: none);
    // desktop: every window of the program where it stands, not the sheet alone.
    GuiShotHost(qthost::QtUiHost& host, std::size_t commands, std::string path, bool desktop);

    void SetStepHandler(std::function<bool()> step) override;
    // Writes the picture; false when there was no window to take.
    bool Save() const;

private:
    qthost::QtUiHost& m_host;
    std::size_t m_commands;
    std::string m_path;
    bool m_desktop;
    std::size_t m_steps = 0;
    QPixmap m_last;
};
