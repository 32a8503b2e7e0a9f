// The scenario runner: executes one command each time the UI waits for the user and turns what the
// window model, the message boxes, the help and the store report into transcript lines.
#include "platform/afx/scenario/ScenarioRunner.h"

#include <cstdio>
#include <iostream>
#include <unistd.h>

#include "platform/afx/CDialog.h"
#include "platform/afx/CPropertySheet.h"
#include "platform/afx/Driver.h"
#include "platform/afx/HeadlessHost.h"
#include "platform/afx/SessionSignals.h"
#include "platform/afx/scenario/HeadlessScenarioHost.h"

namespace afx::scenario {
namespace {

// The headless host that the default adapter works on: the current UI host when it is headless,
// else one of our own, installed only for the length of Run.
// The own host is held in a base listed first, so that it outlives the adapter's destructor,
// which still detaches from it.
struct OwnedHeadlessHost {
    std::unique_ptr<HeadlessHost> m_own;
};
struct OwnHeadless : OwnedHeadlessHost, HeadlessScenarioHost {
    OwnHeadless(HeadlessHost* current, std::unique_ptr<HeadlessHost> own)
        : OwnedHeadlessHost{std::move(own)}, HeadlessScenarioHost(current != nullptr ? *current : *m_own) {}
};

std::string BaseName(const std::string& path) {
    std::size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Hex(unsigned value) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "0x%X", value);
    return buf;
}

} // namespace

ScenarioRunner::ScenarioRunner(std::istream& script, std::ostream& transcript, ScenarioHost* host)
    : m_script(script), m_out(transcript), m_host(host) {}

ScenarioRunner::~ScenarioRunner() {
    if (m_host != nullptr && m_running) {
        m_host->SetStepHandler({});
        m_host->SetRunner(nullptr);
    }
}

std::string ScenarioRunner::Quote(const std::string& text) {
    return Driver::Quote(text);
}

void ScenarioRunner::Line(const std::string& line) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    // After an error the run is over: what the unwinding windows still do is not part of it.
    if (m_failed)
        return;
    m_out << line << '\n';
    m_out.flush();
    // Nobody reads the transcript any more (a closed pipe): the run ends as a session does, so
    // that what the sheet began is put back.
    if (!m_out && SessionSignals::Installed() && !SessionSignals::Pending())
        SessionSignals::RequestEnd();
}

void ScenarioRunner::Fail(int line, const std::string& reason) {
    std::lock_guard<std::recursive_mutex> lock(m_mutex);
    if (m_failed)
        return;
    m_error = "error " + std::to_string(line) + ": " + reason;
    m_out << m_error << '\n';
    m_out.flush();
    m_failed = true;
}

bool ScenarioRunner::Parse(std::string* error) {
    m_parsed = true;
    std::string fault;
    if (!ParseScript(m_script, m_commands, &fault)) {
        m_error = fault;
        {
            std::lock_guard<std::recursive_mutex> lock(m_mutex);
            m_out << fault << '\n';
            m_out.flush();
        }
        m_failed = true;
        if (error != nullptr)
            *error = fault;
        return false;
    }
    return true;
}

int ScenarioRunner::Run(std::function<int()> openUi) {
    if (!m_parsed && !Parse(nullptr))
        return kRunError;
    if (m_failed)
        return kRunError;

    UiHost* previous = AfxGetUiHost();
    bool installed = false;
    if (m_host == nullptr) {
        auto* current = dynamic_cast<HeadlessHost*>(previous);
        std::unique_ptr<HeadlessHost> own;
        if (current == nullptr) {
            own = std::make_unique<HeadlessHost>();
            AfxSetUiHost(own.get());
            installed = true;
        }
        m_ownHost = std::make_unique<OwnHeadless>(current, std::move(own));
        m_host = m_ownHost.get();
    }

    m_running = true;
    m_host->SetRunner(this);
    m_host->SetStepHandler([this] { return Step(); });
    int result = openUi ? openUi() : 0;
    m_host->SetStepHandler({});
    m_host->SetRunner(nullptr);
    m_running = false;

    // After the end of the session the rest of the script has nobody to act for.
    if (!m_failed && m_next < m_commands.size() && !SessionSignals::Pending())
        Fail(m_commands[m_next].line, "no window is open");
    if (installed)
        AfxSetUiHost(previous);
    if (m_ownHost != nullptr) {
        m_ownHost.reset();
        m_host = nullptr;
    }
    if (m_failed)
        return kRunError;
    Line("result " + std::to_string(result));
    return kRunOk;
}

bool ScenarioRunner::Step() {
    if (m_failed)
        return false; // ends each open loop in turn, innermost first
    if (m_next < m_commands.size()) {
        // Advanced before the action: a dialog the action opens runs its own loop, which takes the
        // next line from inside it.
        const Command& cmd = m_commands[m_next++];
        return Execute(cmd);
    }
    // The script is done and a window is still open: the user closes it with Cancel (or, when it
    // has none, with its close box). A window that refuses twice ends its loop.
    HWND top = Driver::TopModal();
    if (top == nullptr)
        return false;
    if (top != m_cancelled) {
        m_cancelled = top;
        m_cancelTries = 0;
    }
    if (++m_cancelTries > 2)
        return false;
    std::string fault = Driver::Cancel();
    if (!fault.empty())
        fault = Driver::Close();
    return fault.empty();
}

bool ScenarioRunner::Execute(const Command& cmd) {
    std::string fault;
    switch (cmd.action) {
    case Action::Click:
        fault = Driver::Click(cmd.id);
        break;
    case Action::DblClick:
        fault = Driver::DoubleClick(cmd.id);
        break;
    case Action::SelectText:
        fault = Driver::SelectText(cmd.id, cmd.text);
        break;
    case Action::SelectIndex:
        fault = Driver::SelectIndex(cmd.id, static_cast<int>(cmd.number));
        break;
    case Action::Type:
        fault = Driver::Type(cmd.id, cmd.text);
        break;
    case Action::Spin:
        fault = Driver::Spin(cmd.id, static_cast<int>(cmd.number));
        break;
    case Action::TabIndex:
        fault = Driver::Tab(static_cast<int>(cmd.number));
        break;
    case Action::TabTitle:
        fault = Driver::TabTitle(cmd.text);
        break;
    case Action::Ok:
        fault = Driver::Ok();
        break;
    case Action::Cancel:
        fault = Driver::Cancel();
        break;
    case Action::Apply:
        fault = Driver::Apply();
        break;
    case Action::Help:
        fault = Driver::Help();
        break;
    case Action::Answer:
        m_host->QueueAnswer(static_cast<int>(cmd.number));
        break;
    case Action::Wait:
        m_host->Wait(static_cast<unsigned>(cmd.number));
        break;
    case Action::EndSession:
        fault = Driver::EndSession(nullptr);
        break;
    case Action::Await:
        if (!m_host->AwaitPosted(static_cast<unsigned>(cmd.number)))
            fault = "await: nothing was posted within " + std::to_string(cmd.number) + " ms";
        break;
    case Action::Hold:
        // The line tells whoever watches the transcript that the window stands and waits.
        Line("hold");
        // A line on standard input (when the script came from elsewhere) lets the script go on.
        if (!SessionSignals::Installed())
            fault = "hold: nothing can end this run (no signal handling)";
        else
            SessionSignals::WaitForLineOrEnd(&m_script == &std::cin ? -1 : STDIN_FILENO,
                                             &m_out == &std::cout ? STDOUT_FILENO : -1);
        break;
    case Action::Dump:
        if (Driver::TopModal() == nullptr) {
            fault = "no window is open";
            break;
        }
        for (const std::string& line : Driver::DumpAll())
            Line(line);
        break;
    case Action::DumpId: {
        std::string line = Driver::Dump(cmd.id, &fault);
        if (fault.empty())
            Line(line);
        break;
    }
    }
    if (!fault.empty()) {
        Fail(cmd.line, fault);
        return false;
    }
    return true;
}

void ScenarioRunner::AnnounceSheet(HWND hwnd) {
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(hwnd));
    if (sheet == nullptr || !m_announced.insert(hwnd).second)
        return;
    std::string line = "sheet " + Quote(sheet->GetTitle().GetString()) + " pages=[";
    for (int i = 0; i < sheet->GetPageCount(); ++i) {
        CPropertyPage* page = sheet->GetPage(i);
        line += (i > 0 ? "," : "") + Quote(page != nullptr ? page->GetTitle().GetString() : "");
    }
    Line(line + "]");
}

void ScenarioRunner::OnModelEvent(const ModelEvent& event) {
    // Sheets and dialogs are always objects of the module; asking for the permanent object never makes
    // a wrapper as a side effect of merely watching.
    CWnd* wnd = nullptr;
    if (event.kind == ModelEventKind::ModalBegin || event.kind == ModelEventKind::ModalEnd ||
        event.kind == ModelEventKind::PageActivated)
        wnd = CWnd::FromHandlePermanent(event.hwnd);
    switch (event.kind) {
    case ModelEventKind::ModalBegin:
        if (dynamic_cast<CPropertySheet*>(wnd) != nullptr)
            AnnounceSheet(event.hwnd);
        else if (auto* dialog = dynamic_cast<CDialog*>(wnd))
            Line("dialog " + std::to_string(dialog->m_nIDTemplate) + " open");
        break;
    case ModelEventKind::ModalEnd:
        if (dynamic_cast<CPropertySheet*>(wnd) != nullptr)
            m_announced.erase(event.hwnd);
        else if (auto* dialog = dynamic_cast<CDialog*>(wnd))
            Line("dialog " + std::to_string(dialog->m_nIDTemplate) + " close");
        break;
    case ModelEventKind::PageActivated: {
        auto* sheet = dynamic_cast<CPropertySheet*>(wnd);
        if (sheet == nullptr)
            break;
        // The first page may come up while the sheet's window is built, before its loop begins.
        AnnounceSheet(event.hwnd);
        CPropertyPage* page = sheet->GetPage(event.index);
        Line("page " + std::to_string(event.index) + " " +
             Quote(page != nullptr ? page->GetTitle().GetString() : "") + " active");
        break;
    }
    case ModelEventKind::WindowDestroyed:
        m_announced.erase(event.hwnd);
        break;
    default:
        break;
    }
}

void ScenarioRunner::OnMessageBox(const std::string& caption, const std::string& text, UINT style,
                                  DWORD_PTR helpId, DWORD languageId, int answer) {
    Line("msgbox caption=" + Quote(caption) + " text=" + Quote(text) + " style=" + Hex(style) + " help=" +
         std::to_string(helpId) + " lang=" + std::to_string(languageId) + " -> " + ButtonName(answer));
}

void ScenarioRunner::OnHelp(const std::string& file, const std::string& topic) {
    // The help file's folder differs from machine to machine; its name and the topic do not.
    std::string address = BaseName(file);
    if (!topic.empty())
        address += "::/" + topic;
    Line("help " + Quote(address));
}

void ScenarioRunner::Event(std::string line) {
    Line(line);
}

void ScenarioRunner::Write(const std::string& device, const std::string& name, const std::string& value) {
    Line("write " + device + " " + name + " " + Quote(value));
}

void ScenarioRunner::Delete(const std::string& device, const std::string& name) {
    Line("delete " + device + " " + name);
}

void ScenarioRunner::WriteNdi(const std::string& device, const std::string& name, const std::string& value) {
    Line("writendi " + device + " " + name + " " + Quote(value));
}

void ScenarioRunner::DeleteNdi(const std::string& device, const std::string& name) {
    Line("deletendi " + device + " " + name);
}

} // namespace afx::scenario
