// The scenario adapter of the headless host: steps run when its loop is idle, waits move its
// virtual clock, and its listener feeds the runner's transcript.
#pragma once

#include "platform/afx/HeadlessHost.h"
#include "platform/afx/scenario/ScenarioHost.h"

namespace afx::scenario {

class HeadlessScenarioHost : public ScenarioHost, private HeadlessHost::Listener {
public:
    explicit HeadlessScenarioHost(HeadlessHost& host) : m_host(host) {}
    ~HeadlessScenarioHost() override;

    void SetStepHandler(std::function<bool()> step) override;
    void SetRunner(ScenarioRunner* runner) override;
    void QueueAnswer(int buttonId) override { m_host.QueueAnswer(buttonId); }
    void Wait(unsigned ms) override { m_host.Advance(ms); }
    bool AwaitPosted(unsigned ms) override { return m_host.WaitForPosted(ms); }

private:
    void OnModelEvent(const ModelEvent& event) override;
    void OnMessageBox(const MessageBoxRecord& record) override;
    void OnHelp(const HelpRecord& record) override;

    HeadlessHost& m_host;
    ScenarioRunner* m_runner = nullptr;
};

} // namespace afx::scenario
