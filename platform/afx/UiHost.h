// UiHost: the one seam between the window model and what shows it. The model asks it to run
// modal loops, show message boxes and help, keep window timers, post messages and sleep, and
// tells it of every change of a window so that a visible host can mirror the model.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/WinUser.h"
#include "platform/win/Clock.h"

class CWnd;

struct MessageBoxRequest {
    HWND owner = nullptr;
    std::string text;
    std::string caption;
    UINT style = MB_OK;
    DWORD_PTR helpId = 0;
    DWORD languageId = 0;
    MSGBOXCALLBACK callback = nullptr; // called with a HELPINFO when the user presses Help
};

enum class ModelEventKind {
    WindowCreated,   // hwnd: the new window (its state is complete)
    WindowDestroyed, // hwnd: about to be removed
    WindowChanged,   // hwnd: text, style, rectangle, check, items, selection, position, ...
    ChildOrder,      // hwnd: the parent whose child (tab) order changed
    FocusChanged,    // hwnd: the window that has the focus now (may be null)
    PageActivated,   // hwnd: the sheet; index: the page now active
    ModalBegin,      // hwnd: the dialog or sheet whose modal loop starts
    ModalEnd,        // hwnd: the window; index: the result
};

struct ModelEvent {
    ModelEventKind kind;
    HWND hwnd = nullptr;
    int index = 0;
};

class UiHost {
public:
    virtual ~UiHost() = default;

    // Runs the loop until EndModalLoop(pWnd, ...) and returns its result. Loops nest.
    virtual int RunModalLoop(CWnd* pWnd) = 0;
    virtual void EndModalLoop(CWnd* pWnd, int nResult) = 0;
    // Shows a message box and returns the id of the button (IDOK, IDYES, ...).
    virtual int MessageBox(const MessageBoxRequest& request) = 0;
    // Window timers: WM_TIMER with wParam = id to hWnd every ms milliseconds until killed.
    virtual void SetTimer(HWND hWnd, UINT_PTR id, UINT ms) = 0;
    virtual void KillTimer(HWND hWnd, UINT_PTR id) = 0;
    // Thread-safe; the message is delivered by the UI thread's loop.
    virtual void PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
    // The clock this host drives: its timers and sleeps run on it, and AfxSetUiHost makes it the
    // process's clock (win::K4GetClock), which is what everyone else reads. A virtual one moves
    // only as a test or a script moves it; a simulated device then does its work on it
    // (PostMessageAt) instead of on a thread in real time.
    virtual win::Clock& GetClock() = 0;
    // Posts the message when the host's clock reaches dueMs, among the timers that fall due
    // meanwhile. On the UI thread. A host without a clock of its own posts at once.
    virtual void PostMessageAt(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, ULONGLONG dueMs) {
        PostMessage(hWnd, message, wParam, lParam);
    }
    // file: the help file's path; topic: the topic address inside it (may be empty).
    virtual void ShowHelp(const std::string& file, const std::string& topic) = 0;
    virtual void BeginWaitCursor() = 0;
    virtual void EndWaitCursor() = 0;
    // Every change of the model; called on the UI thread.
    virtual void OnModelEvent(const ModelEvent& event) {}
    // The language (a Windows language id) of the platform's own texts, such as a property
    // sheet's buttons, as the desktop labels them. A host without a desktop speaks English, so
    // that its transcripts do not change with the locale.
    virtual DWORD UserLanguage() const { return kEnglishLanguageId; }
    static constexpr DWORD kEnglishLanguageId = 0x0409;
};

// The buttons of a message box of this style, in the platform's order, Help last when asked for.
std::vector<int> MessageBoxButtons(UINT style);
// The button that Return, or a box without a scripted answer, takes: MB_DEFBUTTONn (the first when
// there are fewer buttons), never Help, which only opens the help.
int MessageBoxDefaultButton(UINT style);

// The host in use; a HeadlessHost owned by afx until a host is set. Not owned. Setting a host
// installs its clock as the process's clock; nullptr returns to the process's virtual clock.
UiHost* AfxGetUiHost();
void AfxSetUiHost(UiHost* pHost);
