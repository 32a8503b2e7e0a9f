// GuiShotHost: the picture of the sheet a script drives, taken before each of its steps.
#include "host/k4pgpc/GuiShotHost.h"

#include <QWidget>

#include "platform/afx/Driver.h"
#include "platform/qt/QtUiHost.h"

// Wraps the step handler of a script run so that a picture of the topmost modal window is taken
// just before the step runs. m_last holds only the latest picture, and Save writes that one as a
// PNG.
GuiShotHost::GuiShotHost(qthost::QtUiHost& host, std::size_t commands, std::string path, bool desktop)
    : QtScenarioHost(host), m_host(host), m_commands(commands), m_path(std::move(path)), m_desktop(desktop) {}

void GuiShotHost::SetStepHandler(std::function<bool()> step) {
    if (!step || m_path.empty()) {
        QtScenarioHost::SetStepHandler(std::move(step));
        return;
    }
    QtScenarioHost::SetStepHandler([this, step = std::move(step)] {
        // With 3 commands, calls 1 to 4 may take a picture, so the fourth shows what the third
        // step left; later calls keep it.
        if (m_steps++ <= m_commands) {
            if (QWidget* w = m_host.WidgetOf(afx::Driver::TopModal()))
                m_last =
                    m_desktop ? qthost::QtUiHost::DesktopPicture() : qthost::QtUiHost::Picture(w->window());
        }
        return step();
    });
}

bool GuiShotHost::Save() const {
    return !m_path.empty() && !m_last.isNull() && m_last.save(QString::fromStdString(m_path), "PNG");
}
