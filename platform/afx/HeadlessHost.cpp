// HeadlessHost: modal loops that deliver posted messages and due timers and otherwise ask the
// idle handler, on a virtual clock; message boxes answered from a queue.
#include "platform/afx/HeadlessHost.h"

#include <algorithm>
#include <chrono>

#include "platform/afx/CWnd.h"
#include "platform/afx/WindowModel.h"

namespace afx {

namespace {
// An idle handler that keeps saying it acted while nothing happens would spin for ever.
constexpr int kMaxIdleRounds = 1000000;

} // namespace

HeadlessHost::HeadlessHost() = default;
HeadlessHost::~HeadlessHost() = default;

void HeadlessHost::QueueAnswer(int answer) {
    m_answers.push_back(answer);
}

bool HeadlessHost::deliverOnePosted() {
    Posted p{};
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_posted.empty())
            return false;
        p = m_posted.front();
        m_posted.pop_front();
    }
    // A message for a window that is gone is dropped, as the platform's queue does.
    if (WindowModel::Instance().Exists(p.hwnd))
        WindowModel::Instance().Send(p.hwnd, p.message, p.wParam, p.lParam);
    return true;
}

bool HeadlessHost::fireOneDueTimer() {
    auto due = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it) {
        if (it->due <= m_now &&
            (due == m_timers.end() || it->due < due->due || (it->due == due->due && it->seq < due->seq)))
            due = it;
    }
    if (due == m_timers.end())
        return false;
    HWND hwnd = due->hwnd;
    UINT_PTR id = due->id;
    due->due += std::max<UINT>(due->interval, 1);
    if (WindowModel::Instance().Exists(hwnd))
        WindowModel::Instance().Send(hwnd, WM_TIMER, id, 0);
    return true;
}

int HeadlessHost::Pump() {
    int n = 0;
    while (deliverOnePosted() || fireOneDueTimer())
        ++n;
    return n;
}

void HeadlessHost::Advance(ULONGLONG ms) {
    ULONGLONG target = m_now + ms;
    for (;;) {
        while (deliverOnePosted()) {
        }
        // The earliest timer that falls due within the step fires at its own time.
        const Timer* next = nullptr;
        for (const Timer& t : m_timers) {
            if (t.due <= target && (!next || t.due < next->due || (t.due == next->due && t.seq < next->seq)))
                next = &t;
        }
        if (!next)
            break;
        m_now = std::max(m_now, next->due);
        fireOneDueTimer();
    }
    m_now = target;
}

int HeadlessHost::RunModalLoop(CWnd* pWnd) {
    m_loops.push_back(Loop{pWnd, false, -1});
    std::size_t index = m_loops.size() - 1;
    int idleRounds = 0;
    while (!m_loops[index].ended) {
        if (deliverOnePosted() || fireOneDueTimer()) {
            idleRounds = 0;
            continue;
        }
        bool acted = m_idle && m_idle(*this);
        if (m_loops[index].ended)
            break;
        if (!acted || ++idleRounds > kMaxIdleRounds) {
            m_errors.push_back(acted ? "idle limit reached" : "idle without action");
            m_loops[index].ended = true;
            m_loops[index].result = -1;
            if (pWnd)
                pWnd->EndModalLoop(-1);
            break;
        }
    }
    int result = m_loops[index].result;
    m_loops.erase(m_loops.begin() + static_cast<std::ptrdiff_t>(index));
    return result;
}

void HeadlessHost::EndModalLoop(CWnd* pWnd, int nResult) {
    for (auto it = m_loops.rbegin(); it != m_loops.rend(); ++it) {
        if (it->wnd == pWnd && !it->ended) {
            it->ended = true;
            it->result = nResult;
            return;
        }
    }
}

int HeadlessHost::MessageBox(const MessageBoxRequest& request) {
    MessageBoxRecord rec;
    rec.owner = request.owner;
    rec.text = request.text;
    rec.caption = request.caption;
    rec.style = request.style;
    rec.helpId = request.helpId;
    rec.languageId = request.languageId;
    const std::vector<int> buttons = MessageBoxButtons(request.style);
    const int fallback = MessageBoxDefaultButton(request.style);
    int answer = 0;
    while (!m_answers.empty()) {
        int a = m_answers.front();
        m_answers.pop_front();
        if (std::find(buttons.begin(), buttons.end(), a) == buttons.end()) {
            m_errors.push_back("message box has no button " + std::to_string(a));
            continue;
        }
        if (a == IDHELP) {
            // Help keeps the box open: the callback (or the owner's WM_HELP) runs, the next answer closes it.
            HELPINFO info;
            info.iContextType = HELPINFO_WINDOW;
            info.dwContextId = request.helpId;
            if (request.callback)
                request.callback(&info);
            else if (WindowModel::Instance().Exists(request.owner))
                WindowModel::Instance().Send(request.owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
            continue;
        }
        answer = a;
        break;
    }
    if (answer == 0)
        answer = fallback;
    rec.answer = answer;
    m_boxes.push_back(rec);
    if (m_listener)
        m_listener->OnMessageBox(rec);
    return answer;
}

void HeadlessHost::SetTimer(HWND hWnd, UINT_PTR id, UINT ms) {
    for (Timer& t : m_timers) {
        if (t.hwnd == hWnd && t.id == id) {
            t.interval = ms;
            t.due = m_now + ms;
            t.seq = ++m_timerSeq;
            return;
        }
    }
    m_timers.push_back(Timer{hWnd, id, ms, m_now + ms, ++m_timerSeq});
}

void HeadlessHost::KillTimer(HWND hWnd, UINT_PTR id) {
    m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                  [&](const Timer& t) { return t.hwnd == hWnd && t.id == id; }),
                   m_timers.end());
}

void HeadlessHost::PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_posted.push_back(Posted{hWnd, message, wParam, lParam});
    }
    m_wake.notify_all();
}

bool HeadlessHost::WaitForPosted(DWORD timeoutMs) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_wake.wait_for(lock, std::chrono::milliseconds(timeoutMs), [this] { return !m_posted.empty(); });
}

void HeadlessHost::Sleep(DWORD ms) {
    m_now += ms;
}

void HeadlessHost::ShowHelp(const std::string& file, const std::string& topic) {
    m_help.push_back(HelpRecord{file, topic});
    if (m_listener)
        m_listener->OnHelp(m_help.back());
}

void HeadlessHost::BeginWaitCursor() {
    ++m_waitCursor;
    ++m_waitCursorTotal;
}

void HeadlessHost::EndWaitCursor() {
    if (m_waitCursor > 0)
        --m_waitCursor;
}

void HeadlessHost::OnModelEvent(const ModelEvent& event) {
    if (event.kind == ModelEventKind::WindowDestroyed)
        m_timers.erase(std::remove_if(m_timers.begin(), m_timers.end(),
                                      [&](const Timer& t) { return t.hwnd == event.hwnd; }),
                       m_timers.end());
    if (m_listener)
        m_listener->OnModelEvent(event);
}

} // namespace afx
