// Posted messages and window timers shared by the UI hosts.
#include "platform/afx/HostQueue.h"

#include <algorithm>
#include <chrono>

#include "platform/afx/WindowModel.h"

namespace afx {

void HostQueue::Post(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(Posted{hWnd, message, wParam, lParam});
    }
    m_wake.notify_all();
}

std::size_t HostQueue::PostedCount() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_posted.size();
}

bool HostQueue::WaitForPosted(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    // The predicate is tested before sleeping too, so a message already queued returns true at
    // once; the message stays queued for DeliverOnePosted.
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_posted.empty(); });
}

bool HostQueue::DeliverOnePosted() {
    Posted p{};
    {
        // The lock covers only the copy and the pop: the handler run by Send may call Post, which
        // takes the same non-recursive mutex and would deadlock.
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_posted.empty())
            return false;
        p = m_posted.front();
        m_posted.pop_front();
    }
    if (WindowModel::Instance().Exists(p.hwnd))
        WindowModel::Instance().Send(p.hwnd, p.message, p.wParam, p.lParam);
    // A dropped message counts as delivered too, so callers that loop until false go on to the
    // messages behind it.
    return true;
}

void HostQueue::SetTimer(HWND hWnd, UINT_PTR id, UINT ms, ULONGLONG now) {
    const Timer timer{hWnd, id, ms, now + ms, ++m_timerSeq};
    // Entries made by PostAt carry id 0, so without the post test a window's timer 0 would
    // overwrite one of them.
    auto it = std::find_if(m_timers.begin(), m_timers.end(),
                           [&](const Timer& t) { return !t.post && t.hwnd == hWnd && t.id == id; });
    if (it != m_timers.end())
        *it = timer;
    else
        m_timers.push_back(timer);
}

void HostQueue::KillTimer(HWND hWnd, UINT_PTR id) {
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                  [&](const Timer& t) { return !t.post && t.hwnd == hWnd && t.id == id; }),
                   m_timers.end());
}

void HostQueue::PostAt(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, ULONGLONG due) {
    Timer timer{hWnd, 0, 0, due, ++m_timerSeq};
    timer.post = true;
    timer.message = message;
    timer.wParam = wParam;
    timer.lParam = lParam;
    m_timers.push_back(timer);
}

// Unlike KillTimer, this also drops the window's messages still waiting from PostAt.
void HostQueue::KillTimers(HWND hWnd) {
    m_timers.erase(
        std::remove_if(m_timers.begin(), m_timers.end(), [&](const Timer& t) { return t.hwnd == hWnd; }),
        m_timers.end());
}

const HostQueue::Timer* HostQueue::NextDue(ULONGLONG limit) const {
    const Timer* next = nullptr;
    for (const Timer& t : m_timers) {
        if (t.due <= limit && (!next || t.due < next->due || (t.due == next->due && t.seq < next->seq)))
            next = &t;
    }
    return next;
}

void HostQueue::Shift(ULONGLONG from, ULONGLONG to) {
    for (Timer& t : m_timers)
        t.due = t.due + to - from;
}

bool HostQueue::FireOneDue(ULONGLONG now, bool catchUp) {
    Timer* due = const_cast<Timer*>(NextDue(now));
    if (!due)
        return false;
    if (due->post) {
        // Copied and erased before sending, because the handler may set or kill timers, which can
        // move the vector's elements and leave `due` dangling.
        const Timer posted = *due;
        m_timers.erase(m_timers.begin() + (due - m_timers.data()));
        if (WindowModel::Instance().Exists(posted.hwnd))
            WindowModel::Instance().Send(posted.hwnd, posted.message, posted.wParam, posted.lParam);
        return true;
    }
    const HWND hwnd = due->hwnd;
    const UINT_PTR id = due->id;
    // An interval of 0 would leave the due time unchanged, and AdvanceTo would fire the same timer
    // for ever.
    const UINT interval = std::max<UINT>(due->interval, 1);
    // Rescheduled before the handler runs, so a KillTimer or SetTimer made there has the last
    // word. With interval 100, due 1000 and now 1350, the next due time is 1100, or 1450 with
    // catchUp.
    due->due += interval;
    if (catchUp && due->due <= now)
        due->due = now + interval;
    if (WindowModel::Instance().Exists(hwnd))
        WindowModel::Instance().Send(hwnd, WM_TIMER, id, 0);
    return true;
}

void HostQueue::AdvanceTo(ULONGLONG target, win::VirtualClock& clock) {
    for (;;) {
        while (DeliverOnePosted()) {
        }
        const Timer* next = NextDue(target);
        if (!next)
            break;
        // An overdue timer fires at the current time, since its own due time would turn the clock
        // back.
        const ULONGLONG now = std::max(clock.NowMs(), next->due);
        clock.Set(now);
        FireOneDue(now);
    }
    clock.Set(target);
}

} // namespace afx
