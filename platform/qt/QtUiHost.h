// QtUiHost: the UI host for real windows. Every window of the model gets a Qt widget that mirrors
// it, modal loops are Qt event loops, timers and posted messages run on the Qt event loop.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QObject>
#include <QPixmap>
#include <QPointer>

#include "platform/afx/HostQueue.h"
#include "platform/afx/UiHost.h"

#include <QWidget>

class QEventLoop;
class QSocketNotifier;
class QTimer;
class HelpWindow;

namespace qthost {

class WindowMirror;

class QtUiHost : public UiHost {
public:
    // What a scripted run hears of; all calls on the UI thread.
    class Listener {
    public:
        virtual ~Listener() = default;
        virtual void OnModelEvent(const ModelEvent& event) {}
        // The box was shown and answered with `answer`.
        virtual void OnMessageBox(const MessageBoxRequest& request, int answer) {}
        virtual void OnHelp(const std::string& file, const std::string& topic) {}
    };

    // Needs a QApplication. Does not install itself: AfxSetUiHost(&host).
    QtUiHost();
    ~QtUiHost() override;
    QtUiHost(const QtUiHost&) = delete;
    QtUiHost& operator=(const QtUiHost&) = delete;

    // --- scripted runs (the scenario adapter and the tests) ---
    // Called whenever a modal loop waits for the user; false ends the innermost loop with -1.
    void SetStepHandler(std::function<bool()> step);
    void SetListener(Listener* listener) { m_listener = listener; }
    // The button that answers the next message box; IDHELP presses Help and the box stays.
    void QueueAnswer(int answer) { m_answers.push_back(answer); }
    // The script's clock: timers fire and sleeps pass on a clock that only a script moves, so that
    // a scripted run does the same on every machine. Off (real time) for the user's windows.
    void SetScriptClock(bool on);
    bool ScriptClock() const { return m_scriptClock.load(); }
    // Lets ms pass: on the script clock at once, in real time otherwise (the windows stay live).
    void Wait(unsigned ms);
    // Delivers what is queued (posted messages, due timers); returns how many.
    int Pump();
    // Blocks (real time) until a message was posted or the time-out passed; true when one waits.
    bool WaitForPosted(DWORD timeoutMs) { return m_queue.WaitForPosted(timeoutMs); }

    // --- the widgets ---
    QWidget* WidgetOf(HWND hwnd) const;
    // Where the window's rectangle of the model stands in its Qt parent (the model's units scaled
    // to the dialog font's).
    QRect ScreenRect(HWND hwnd) const;
    // Binds a window of the model to a widget of the program (a main window): while the model has
    // it disabled it takes no input (and keeps its look), the dialogs it owns stand over it;
    // nothing else is mirrored.
    void Adopt(HWND hwnd, QWidget* widget);
    // The window's picture as it is painted now, under a title bar with its caption (the
    // offscreen platform draws no frames), saved as PNG.
    bool Grab(HWND hwnd, const std::string& pngPath);
    static QPixmap Picture(QWidget* window);
    // Every visible window of the program as it stands on the screen, each under its title bar.
    static QPixmap DesktopPicture();
    // The open help window, if any.
    QWidget* HelpWidget() const;
    // Closes the help window (the program's main window closes).
    void CloseHelp();
    // The user's language (a Windows language id): what a message box that asks for the system's
    // default language (0) is labelled in. Until a program sets it: the user's locale.
    void SetUserLanguage(DWORD languageId) { m_userLanguage = languageId; }
    DWORD UserLanguage() const override { return m_userLanguage; }
    // The message box now shown, if any (for tests and screenshots).
    QWidget* MessageBoxWidget() const { return m_box; }
    // Called while a message box is shown, with the box as it is on the screen.
    void SetMessageBoxObserver(std::function<void(QWidget*)> observer) {
        m_boxObserver = std::move(observer);
    }
    int WaitCursorDepth() const { return m_waitCursor; }
    // The session manager's end request: WM_QUERYENDSESSION to the topmost modal window. False
    // when the window refuses (the session then does not end).
    bool QueryEndSession();

    // UiHost
    int RunModalLoop(CWnd* pWnd) override;
    void EndModalLoop(CWnd* pWnd, int nResult) override;
    int MessageBox(const MessageBoxRequest& request) override;
    void SetTimer(HWND hWnd, UINT_PTR id, UINT ms) override;
    void KillTimer(HWND hWnd, UINT_PTR id) override;
    void PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    win::Clock& GetClock() override;
    void PostMessageAt(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, ULONGLONG dueMs) override;
    void ShowHelp(const std::string& file, const std::string& topic) override;
    void BeginWaitCursor() override;
    void EndWaitCursor() override;
    void OnModelEvent(const ModelEvent& event) override;

private:
    struct Loop {
        CWnd* wnd;
        QEventLoop* loop;
        bool ended;
        int result;
        bool stepQueued;
    };
    class Dispatcher;
    class HostClock;

    ULONGLONG nowMs();
    bool deliverOnePosted();
    bool fireOneDueTimer();
    void armTimerWake();
    void scheduleStep();
    void runStep(std::size_t depth);
    // One step of ending the session after a signal (see afx::SessionSignals).
    void endSessionStep();
    int answerFor(const MessageBoxRequest& request, const std::vector<int>& buttons, bool* scripted);

    std::unique_ptr<WindowMirror> m_mirror;
    std::unique_ptr<Dispatcher> m_dispatcher;
    std::unique_ptr<QTimer> m_timerWake;
    std::unique_ptr<QTimer> m_sessionEnd;
    std::unique_ptr<QSocketNotifier> m_sessionSignal;
    std::unique_ptr<HelpWindow> m_help;
    QPointer<QWidget> m_box;
    std::function<void(QWidget*)> m_boxObserver;
    std::function<bool()> m_step;
    Listener* m_listener = nullptr;
    std::deque<int> m_answers;
    std::vector<Loop> m_loops;
    afx::HostQueue m_queue; // posted messages (from any thread) and window timers
    std::atomic<bool> m_scriptClock{false};
    win::VirtualClock m_scriptNow; // the script's clock
    win::MonotonicClock m_realClock;
    std::unique_ptr<HostClock> m_hostClock; // the one of the two in use
    int m_waitCursor = 0;
    DWORD m_userLanguage;
    int m_holdDelivery = 0;      // a scripted message box: nothing else runs meanwhile
    bool m_stepDeferred = false; // a step came while a scripted box was up
};

} // namespace qthost
