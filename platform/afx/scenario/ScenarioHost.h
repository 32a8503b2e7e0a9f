// ScenarioHost: the little a scenario run needs from a UI host beyond the window model itself.
// The headless host's adapter is HeadlessScenarioHost; a visible host provides its own.
#pragma once

#include <functional>
#include <string>

#include "platform/afx/UiHost.h"

namespace afx::scenario {

class ScenarioRunner;

class ScenarioHost {
public:
    virtual ~ScenarioHost() = default;

    // Calls step whenever the UI waits for the user; step returns false when it has nothing more to
    // do, and the host then ends the innermost modal loop. An empty function detaches.
    virtual void SetStepHandler(std::function<bool()> step) = 0;
    // Reports model events, message boxes and help requests to the runner (nullptr: none).
    virtual void SetRunner(ScenarioRunner* runner) = 0;
    // The button that answers the next message box.
    virtual void QueueAnswer(int buttonId) = 0;
    // Lets ms milliseconds pass for the windows' timers.
    virtual void Wait(unsigned ms) = 0;
    // Waits up to ms of real time until another thread has posted a message (a driver that works
    // in real time, as the bus listener does); the loop delivers it next. False when none came.
    virtual bool AwaitPosted(unsigned ms) = 0;
};

} // namespace afx::scenario
