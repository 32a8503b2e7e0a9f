// The Qt host's side of a scenario run.
#include "platform/qt/QtScenarioHost.h"

#include "platform/afx/scenario/ScenarioRunner.h"

namespace qthost {

// Links a scenario runner to the Qt host: steps and the script clock go in, while model events,
// message boxes and help requests come back to the runner. The destructor detaches both, as the
// host keeps a plain pointer to this listener.
QtScenarioHost::~QtScenarioHost() {
    SetStepHandler({});
    SetRunner(nullptr);
}

void QtScenarioHost::SetStepHandler(std::function<bool()> step) {
    if (step) {
        // The clock changes before the handler goes in, because a running modal loop schedules a
        // step at once.
        m_clockWas = m_host.ScriptClock();
        m_host.SetScriptClock(true);
        m_host.SetStepHandler(std::move(step));
    } else {
        m_host.SetStepHandler({});
        m_host.SetScriptClock(m_clockWas);
    }
}

void QtScenarioHost::SetRunner(afx::scenario::ScenarioRunner* runner) {
    m_runner = runner;
    m_host.SetListener(runner != nullptr ? this : nullptr);
}

void QtScenarioHost::OnModelEvent(const ModelEvent& event) {
    if (m_runner != nullptr)
        m_runner->OnModelEvent(event);
}

void QtScenarioHost::OnMessageBox(const MessageBoxRequest& request, int answer) {
    if (m_runner != nullptr)
        m_runner->OnMessageBox(request.caption, request.text, request.style, request.helpId,
                               request.languageId, answer);
}

void QtScenarioHost::OnHelp(const std::string& file, const std::string& topic) {
    if (m_runner != nullptr)
        m_runner->OnHelp(file, topic);
}

} // namespace qthost
