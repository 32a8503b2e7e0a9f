// QtScenarioHost: the scenario adapter of the Qt UI host. Steps run when its loop waits for the
// user, message boxes are answered by pressing their buttons, and time is the script's clock, so
// that a script gives the same transcript here as on the headless host.
#pragma once

#include "platform/afx/scenario/ScenarioHost.h"
#include "platform/qt/QtUiHost.h"

namespace qthost {

class QtScenarioHost : public afx::scenario::ScenarioHost, private QtUiHost::Listener {
public:
    explicit QtScenarioHost(QtUiHost& host) : m_host(host) {}
    ~QtScenarioHost() override;

    void SetStepHandler(std::function<bool()> step) override;
    void SetRunner(afx::scenario::ScenarioRunner* runner) override;
    void QueueAnswer(int buttonId) override { m_host.QueueAnswer(buttonId); }
    void Wait(unsigned ms) override { m_host.Wait(ms); }
    bool AwaitPosted(unsigned ms) override { return m_host.WaitForPosted(ms); }

private:
    void OnModelEvent(const ModelEvent& event) override;
    void OnMessageBox(const MessageBoxRequest& request, int answer) override;
    void OnHelp(const std::string& file, const std::string& topic) override;

    QtUiHost& m_host;
    afx::scenario::ScenarioRunner* m_runner = nullptr;
    bool m_clockWas = false;
};

} // namespace qthost
