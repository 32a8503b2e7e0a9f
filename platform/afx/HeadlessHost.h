// HeadlessHost: the deterministic UI host. A virtual clock drives timers and sleeps, posted
// messages wait in a queue, message boxes are recorded and answered from a queue, and whenever
// the loop has nothing to do it asks the idle handler (a test or a script) to act.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/afx/HostQueue.h"
#include "platform/afx/UiHost.h"

namespace afx {

struct MessageBoxRecord {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = 0;
    DWORD_PTR helpId = 0;
    DWORD languageId = 0;
    int answer = 0;
};

struct HelpRecord {
    std::string file;
    std::string topic;
};

class HeadlessHost : public UiHost {
public:
    // Returns true when it did something (acted, advanced the clock, queued an answer...). When it
    // returns false, or there is none, the innermost modal loop ends with -1 and the error
    // "idle without action" is recorded, so that a run never hangs.
    using IdleHandler = std::function<bool(HeadlessHost&)>;

    // Listener for the transcript of a run; all calls on the UI thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void OnModelEvent(const ModelEvent& event) {}
        virtual void OnMessageBox(const MessageBoxRecord& record) {}
        virtual void OnHelp(const HelpRecord& record) {}
    };

    // On a virtual clock of its own, or on the given one (the process's while no host is set).
    HeadlessHost();
    explicit HeadlessHost(win::VirtualClock& clock);
    ~HeadlessHost() override;

    void SetIdleHandler(IdleHandler handler) { m_idle = std::move(handler); }
    void SetListener(Listener* listener) { m_listener = listener; }

    // The answer (IDYES, IDNO, IDOK, IDCANCEL, IDRETRY, IDHELP...) for the next message box.
    // IDHELP calls the box's help callback and the box stays (takes the next answer).
    void QueueAnswer(int answer);
    std::size_t PendingAnswers() const { return m_answers.size(); }
    const std::vector<MessageBoxRecord>& MessageBoxes() const { return m_boxes; }
    const std::vector<HelpRecord>& HelpShown() const { return m_help; }
    const std::vector<std::string>& Errors() const { return m_errors; }
    int WaitCursorDepth() const { return m_waitCursor; }
    int WaitCursorTotal() const { return m_waitCursorTotal; }

    // Moves the virtual clock on by ms and fires the timers that fall due, in time order.
    void Advance(ULONGLONG ms);
    // Delivers queued posted messages and due timers; returns the number delivered.
    int Pump();
    int ModalDepth() const { return static_cast<int>(m_loops.size()); }
    // For an idle handler that waits on another thread: blocks (real time) until a message was
    // posted or the time-out passed; true when one is waiting.
    bool WaitForPosted(DWORD timeoutMs);
    bool HasTimers() const { return m_queue.HasTimers(); }

    // UiHost
    int RunModalLoop(CWnd* pWnd) override;
    void EndModalLoop(CWnd* pWnd, int nResult) override;
    int MessageBox(const MessageBoxRequest& request) override;
    void SetTimer(HWND hWnd, UINT_PTR id, UINT ms) override;
    void KillTimer(HWND hWnd, UINT_PTR id) override;
    void PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    win::Clock& GetClock() override { return m_clock; }
    void PostMessageAt(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, ULONGLONG dueMs) override;
    void ShowHelp(const std::string& file, const std::string& topic) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void OnModelEvent(const ModelEvent& event) override;

private:
    struct Loop {
        CWnd* wnd;
        bool ended;
        int result;
    };

    IdleHandler m_idle;
    Listener* m_listener = nullptr;
    std::deque<int> m_answers;
    std::vector<MessageBoxRecord> m_boxes;
    std::vector<HelpRecord> m_help;
    std::vector<std::string> m_errors;
    int m_waitCursor = 0;
    int m_waitCursorTotal = 0;
    win::VirtualClock m_ownClock;
    win::VirtualClock& m_clock;
    std::vector<Loop> m_loops;

    HostQueue m_queue; // posted messages (from any thread) and window timers
};

} // namespace afx
