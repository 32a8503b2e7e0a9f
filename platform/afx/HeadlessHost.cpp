// HeadlessHost: modal loops that deliver posted messages and due timers and otherwise ask the
// idle handler, on a virtual clock; message boxes answered from a queue.
#include "platform/afx/HeadlessHost.h"

#include <algorithm>

#include "platform/afx/CWnd.h"
#include "platform/afx/SessionSignals.h"
#include "platform/afx/WindowModel.h"

namespace afx {

namespace {
// An idle handler that keeps saying it acted while nothing happens would spin for ever.
constexpr int kMaxIdleRounds = 1000000;

} // namespace

HeadlessHost::HeadlessHost() : m_clock(m_ownClock) {}

HeadlessHost::HeadlessHost(win::VirtualClock& clock) : m_clock(clock) {}

HeadlessHost::~HeadlessHost() {
    // Neither the model nor a driver's thread may reach a host or a clock that is gone.
    if (AfxGetUiHost() == this)
        AfxSetUiHost(nullptr);
}

void HeadlessHost::QueueAnswer(int answer) {
    m_answers.push_back(answer);
}

int HeadlessHost::Pump() {
    int n = 0;
    while (m_queue.DeliverOnePosted() || m_queue.FireOneDue(m_clock.NowMs()))
        ++n;
    return n;
}

void HeadlessHost::Advance(ULONGLONG ms) {
    m_queue.AdvanceTo(m_clock.NowMs() + ms, m_clock);
}

int HeadlessHost::RunModalLoop(CWnd* pWnd) {
    m_loops.push_back(Loop{pWnd, false, -1});
    std::size_t index = m_loops.size() - 1;
    int idleRounds = 0;
    while (!m_loops[index].ended) {
        if (SessionSignals::Pending()) {
            // The session ends (a signal): the user is gone, so the script acts no more; the
            // window closes as at the end of a session, and each loop outside does the same.
            CWnd* wnd = m_loops[index].wnd;
            SessionSignals::EndWindow(wnd != nullptr ? wnd->GetSafeHwnd() : nullptr,
                                      [&] { return m_loops[index].ended; });
            if (!m_loops[index].ended) {
                m_loops[index].ended = true;
                m_loops[index].result = IDCANCEL;
                if (wnd != nullptr)
                    wnd->EndModalLoop(IDCANCEL);
            }
            break;
        }
        if (m_queue.DeliverOnePosted() || m_queue.FireOneDue(m_clock.NowMs())) {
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

// Searches from the innermost loop outwards and only sets a mark. An outer loop ended this way
// returns once the loops inside it have returned. Without a running loop for pWnd nothing happens.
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
        // An answer the box has no button for is used up and noted as an error. With a Yes/No box
        // and IDOK, IDNO queued, IDOK is dropped and the box returns IDNO.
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
    // 0 is no button's id, so it marks a queue that ran out; the default button then answers.
    if (answer == 0)
        answer = fallback;
    rec.answer = answer;
    // Recorded once answered, so a box opened by the help callback is listed before this one.
    m_boxes.push_back(rec);
    if (m_listener)
        m_listener->OnMessageBox(rec);
    return answer;
}

void HeadlessHost::SetTimer(HWND hWnd, UINT_PTR id, UINT ms) {
    m_queue.SetTimer(hWnd, id, ms, m_clock.NowMs());
}

void HeadlessHost::KillTimer(HWND hWnd, UINT_PTR id) {
    m_queue.KillTimer(hWnd, id);
}

void HeadlessHost::PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    m_queue.Post(hWnd, message, wParam, lParam);
}

void HeadlessHost::PostMessageAt(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, ULONGLONG dueMs) {
    m_queue.PostAt(hWnd, message, wParam, lParam, dueMs);
}

bool HeadlessHost::WaitForPosted(DWORD timeoutMs) {
    return m_queue.WaitForPosted(timeoutMs);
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

// A surplus call is ignored, so the depth cannot go below 0; the total keeps counting begins only.
void HeadlessHost::EndWaitCursor() {
    if (m_waitCursor > 0)
        --m_waitCursor;
}

void HeadlessHost::OnModelEvent(const ModelEvent& event) {
    // The timers go with their window, before the listener hears of it, so none fires later for a
    // destroyed handle.
    if (event.kind == ModelEventKind::WindowDestroyed)
        m_queue.KillTimers(event.hwnd);
    if (m_listener)
        m_listener->OnModelEvent(event);
}

} // namespace afx
