// The posted messages and window timers of a UI host: a queue that any thread may post to, and the
// timers in the order they fall due (ties in the order they were set). Both hosts keep theirs here.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/afx/WinUser.h"
#include "platform/win/Clock.h"

namespace afx {

class HostQueue {
public:
    struct Timer {
        HWND hwnd;
        UINT_PTR id;
        UINT interval;
        ULONGLONG due;
        ULONGLONG seq; // set order breaks ties
        // A message posted for a later time: fires once, as that message, and is gone.
        bool post = false;
        UINT message = 0;
        WPARAM wParam = 0;
        LPARAM lParam = 0;
    };

    // Posted messages; these three may be called from any thread.
    void Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    std::size_t PostedCount();
    bool WaitForPosted(DWORD timeoutMs);
    // Sends the oldest posted message to its window; one for a window that is gone is dropped, as
    // the platform's queue does. False when nothing was posted.
    bool DeliverOnePosted();

    // Timers, on the UI thread. Setting a timer of the same window and id again restarts it.
    void SetTimer(HWND hWnd, UINT_PTR id, UINT ms, ULONGLONG now);
    void KillTimer(HWND hWnd, UINT_PTR id);
    void KillTimers(HWND hWnd);
    // A message that a simulated device posts for a later time on the host's clock; it keeps its
    // place among the timers (ties in the order they were set). On the UI thread.
    void PostAt(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, ULONGLONG due);
    bool HasTimers() const { return !m_timers.empty(); }
    // The earliest timer due at or before `limit`, or nullptr.
    const Timer* NextDue(ULONGLONG limit) const;
    // Moves every due time along when the host changes its clock.
    void Shift(ULONGLONG from, ULONGLONG to);
    // Fires the earliest timer due at `now`. The next one is due an interval after this one was due,
    // so that a slow handler does not stretch the rhythm; with catchUp (real time) never earlier
    // than an interval from now.
    bool FireOneDue(ULONGLONG now, bool catchUp = false);
    // Lets the clock run to `target`: posted messages first, then every timer that falls due on the
    // way at its own time; the clock follows and ends at target.
    void AdvanceTo(ULONGLONG target, win::VirtualClock& clock);

private:
    struct Posted {
        HWND hwnd;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    std::vector<Timer> m_timers;
    ULONGLONG m_timerSeq = 0;
    std::mutex m_mutex; // guards m_posted
    std::condition_variable m_wake;
    std::deque<Posted> m_posted;
};

} // namespace afx
