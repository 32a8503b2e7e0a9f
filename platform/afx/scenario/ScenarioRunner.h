// ScenarioRunner: runs a script of user actions against the window model and writes the transcript
// of what happened, one line per event. Used by the host program's scripted runs and by the tests of
// both UI hosts.
#pragma once

#include <functional>
#include <istream>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "platform/afx/UiHost.h"
#include "platform/afx/scenario/ScenarioHost.h"
#include "platform/afx/scenario/ScenarioScript.h"

namespace afx::scenario {

constexpr int kRunOk = 0;
constexpr int kRunError = 2;

class ScenarioRunner {
public:
    // host: the UI host adapter; nullptr runs on the headless host (the current UI host when it is
    // one, else a headless host installed for the length of the run).
    ScenarioRunner(std::istream& script, std::ostream& transcript, ScenarioHost* host = nullptr);
    ~ScenarioRunner();
    ScenarioRunner(const ScenarioRunner&) = delete;
    ScenarioRunner& operator=(const ScenarioRunner&) = delete;

    // Reads the whole script. On a fault writes "error LINE: reason" to the transcript, sets *error
    // to it as well and returns false; nothing may run then.
    bool Parse(std::string* error = nullptr);
    // Installs itself as the host's step handler, calls openUi (which opens the sheet or dialog and
    // returns when it closed), writes "result N" with its return value and returns 0. A line that
    // cannot be carried out writes "error LINE: reason", ends every open modal loop and returns 2.
    // Parses first when Parse was not called.
    int Run(std::function<int()> openUi);

    // Lines from outside the window model (the parameter store's observers); thread-safe.
    void Event(std::string line);
    void Write(const std::string& device, const std::string& name, const std::string& value);
    void Delete(const std::string& device, const std::string& name);
    void WriteNdi(const std::string& device, const std::string& name, const std::string& value);
    void DeleteNdi(const std::string& device, const std::string& name);

    // Called by the host adapter, on the UI thread.
    void OnModelEvent(const ModelEvent& event);
    void OnMessageBox(const std::string& caption, const std::string& text, UINT style, DWORD_PTR helpId,
                      DWORD languageId, int answer);
    void OnHelp(const std::string& file, const std::string& topic);

    // The commands read by Parse.
    const std::vector<Command>& Commands() const { return m_commands; }
    // The first error of the run (empty when none).
    const std::string& Error() const { return m_error; }

    // "text" with C escapes, as the transcript quotes every text.
    static std::string Quote(const std::string& text);

private:
    bool Step();
    bool Execute(const Command& cmd);
    void Fail(int line, const std::string& reason);
    void Line(const std::string& line);
    void AnnounceSheet(HWND hwnd);

    std::istream& m_script;
    std::ostream& m_out;
    ScenarioHost* m_host;
    std::unique_ptr<ScenarioHost> m_ownHost;
    std::vector<Command> m_commands;
    bool m_parsed = false;
    std::size_t m_next = 0;
    bool m_failed = false;
    bool m_running = false;
    std::string m_error;
    std::set<HWND> m_announced; // sheets whose "sheet" line is written
    HWND m_cancelled = nullptr; // the window the runner pressed Cancel on at the end of the script
    int m_cancelTries = 0;
    std::recursive_mutex m_mutex; // transcript lines may come from the store's threads
};

} // namespace afx::scenario
