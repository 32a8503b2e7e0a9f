// The end of the user's session as POSIX delivers it: SIGTERM (shutdown, systemctl, a logout),
// SIGHUP (the terminal went away) and SIGINT (Ctrl+C) become the request that WM_QUERYENDSESSION
// stands for, so that an open sheet closes the way it does at the end of a session (result 3)
// instead of the process dying half-way with marks left in the store. The handler only notes the
// signal and writes one byte into a pipe (async-signal-safe); the UI host's loop acts on it:
// the headless host polls Pending() between two messages, the Qt host watches Fd().
#pragma once

#include <functional>

#include "platform/win/win32.h"

namespace afx {

class SessionSignals {
public:
    // Installs the handlers for SIGTERM, SIGHUP and SIGINT (once per process; later calls do
    // nothing) and ignores SIGPIPE, so that a closed output is a write error the program sees.
    // A second signal while the first is still being handled ends the process at once, as the
    // signal's default does. False when the pipe or a handler could not be made.
    static bool Install();
    static bool Installed();

    // The read end of the pipe (-1 before Install): readable once a signal came.
    static int Fd();
    // Whether the session is ending (a signal came, or RequestEnd was called).
    static bool Pending();
    // The signal that ended the session first, 0 for none or for RequestEnd.
    static int Received();
    // Ends the session from the program itself, e.g. when its output was closed (SIGPIPE ignored).
    static void RequestEnd();
    // Blocks (real time) until the session ends; false when nothing could end it (not installed).
    // With `output` (a file descriptor the program writes to) a reader that goes away (a closed
    // pipe) ends the session too, as a failed write would.
    static bool WaitForEnd(int output = -1);
    // For a script that waits for another program: blocks until a line arrives on `input` (read
    // and dropped; an input at its end is no longer watched) or the session ends as WaitForEnd
    // says. True for the line, false when the session ends or nothing could end the wait.
    static bool WaitForLineOrEnd(int input, int output);
    // Empties the pipe (the Qt host after it woke up); Pending() stays true.
    static void Drain();

    // One step of ending the session for the window of the innermost modal loop: asks it with
    // WM_QUERYENDSESSION, and when its loop has not ended after that (a dialog that agreed but
    // does not end by itself, or one that refused) closes it as its close box does. A host calls
    // this each time its loop turns while Pending() holds; `ended` tells whether the loop ended.
    static void EndWindow(HWND hwnd, const std::function<bool()>& ended);

    // For tests: forgets a received signal (the handlers stay).
    static void ResetForTest();
};

} // namespace afx
