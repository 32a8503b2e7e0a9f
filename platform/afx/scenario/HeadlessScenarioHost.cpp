// The headless host's side of a scenario run.
#include "platform/afx/scenario/HeadlessScenarioHost.h"

#include "platform/afx/scenario/ScenarioRunner.h"

namespace afx::scenario {

// The host holds this adapter as its listener, so it must be detached before the adapter goes. The
// host is held by reference and has to outlive it.
HeadlessScenarioHost::~HeadlessScenarioHost() {
    SetStepHandler({});
    SetRunner(nullptr);
}

void HeadlessScenarioHost::SetStepHandler(std::function<bool()> step) {
    // An empty function must be caught here: wrapped in the lambda below it would look like a
    // valid handler and throw when called.
    if (!step) {
        m_host.SetIdleHandler({});
        return;
    }
    m_host.SetIdleHandler([step = std::move(step)](HeadlessHost&) { return step(); });
}

void HeadlessScenarioHost::SetRunner(ScenarioRunner* runner) {
    m_runner = runner;
    // Listens only while there is a runner to report to.
    m_host.SetListener(runner != nullptr ? this : nullptr);
}

void HeadlessScenarioHost::OnModelEvent(const ModelEvent& event) {
    if (m_runner != nullptr)
        m_runner->OnModelEvent(event);
}

void HeadlessScenarioHost::OnMessageBox(const MessageBoxRecord& record) {
    if (m_runner != nullptr)
        m_runner->OnMessageBox(record.caption, record.text, record.style, record.helpId, record.languageId,
                               record.answer);
}

void HeadlessScenarioHost::OnHelp(const HelpRecord& record) {
    if (m_runner != nullptr)
        m_runner->OnHelp(record.file, record.topic);
}

} // namespace afx::scenario
