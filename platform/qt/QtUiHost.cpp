// QtUiHost: modal loops as nested Qt event loops, timers and posted messages delivered from the Qt
// event loop, message boxes and help as Qt windows, and the mirror of every model window.
#include "platform/qt/QtUiHost.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include <QAbstractButton>
#include <QDialog>
#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPainter>
#include <QSessionManager>
#include <QSocketNotifier>
#include <QTimer>
#include <QWidget>

#include "platform/afx/CWnd.h"
#include "platform/afx/Driver.h"
#include "platform/afx/SessionSignals.h"
#include "platform/afx/WindowModel.h"
#include "platform/qt/HelpWindow.h"
#include "platform/qt/MessageBoxDialog.h"
#include "platform/qt/ModelDialog.h"
#include "platform/qt/WindowMirror.h"
#include "platform/win/Locale.h"

namespace qthost {

namespace {
const QEvent::Type kPostedEvent = static_cast<QEvent::Type>(QEvent::User + 0x64);
const QEvent::Type kStepEvent = static_cast<QEvent::Type>(QEvent::User + 0x65);

struct StepEvent : QEvent {
    explicit StepEvent(std::size_t d) : QEvent(kStepEvent), depth(d) {}
    std::size_t depth;
};
} // namespace

// Receives the host's own events on the UI thread: one per posted message, and the scripted steps.
class QtUiHost::Dispatcher : public QObject {
public:
    explicit Dispatcher(QtUiHost& host) : m_host(host) {}
    bool event(QEvent* e) override {
        if (e->type() == kPostedEvent) {
            if (m_host.m_holdDelivery == 0)
                m_host.deliverOnePosted();
            return true;
        }
        if (e->type() == kStepEvent) {
            m_host.runStep(static_cast<StepEvent*>(e)->depth);
            return true;
        }
        return QObject::event(e);
    }

private:
    QtUiHost& m_host;
};

// The host's clock as the process sees it: the script's while a script drives the windows, real
// time otherwise. Read from any thread.
class QtUiHost::HostClock : public win::Clock {
public:
    explicit HostClock(QtUiHost& host) : m_host(host) {}
    ULONGLONG NowMs() override { return m_host.nowMs(); }
    void Sleep(DWORD ms) override {
        // The thread sleeps, as on the platform: nothing is delivered meanwhile.
        if (m_host.m_scriptClock)
            m_host.m_scriptNow.Sleep(ms);
        else
            m_host.m_realClock.Sleep(ms);
    }
    bool IsVirtual() const override { return m_host.m_scriptClock; }

private:
    QtUiHost& m_host;
};

QtUiHost::QtUiHost()
    : m_mirror(std::make_unique<WindowMirror>()), m_dispatcher(std::make_unique<Dispatcher>(*this)),
      m_timerWake(std::make_unique<QTimer>()), m_hostClock(std::make_unique<HostClock>(*this)),
      m_userLanguage(GetUserDefaultLangID()) {
    m_timerWake->setSingleShot(true);
    QObject::connect(m_timerWake.get(), &QTimer::timeout, m_dispatcher.get(), [this] {
        if (m_holdDelivery == 0)
            while (fireOneDueTimer()) {
            }
        armTimerWake();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QObject::connect(app, &QGuiApplication::commitDataRequest, m_dispatcher.get(),
                         [this](QSessionManager& sm) {
                             if (!QueryEndSession())
                                 sm.cancel();
                         });
    }
    // A signal ends the session as the session manager's request does, from the Qt loop.
    m_sessionEnd = std::make_unique<QTimer>();
    QObject::connect(m_sessionEnd.get(), &QTimer::timeout, m_dispatcher.get(), [this] { endSessionStep(); });
    if (afx::SessionSignals::Installed()) {
        m_sessionSignal = std::make_unique<QSocketNotifier>(afx::SessionSignals::Fd(), QSocketNotifier::Read);
        QObject::connect(m_sessionSignal.get(), &QSocketNotifier::activated, m_dispatcher.get(), [this] {
            afx::SessionSignals::Drain();
            if (afx::SessionSignals::Pending())
                m_sessionEnd->start(0);
        });
    }
}

void QtUiHost::endSessionStep() {
    // A message box first: the window under it cannot end while the box's loop runs.
    if (auto* box = qobject_cast<QDialog*>(m_box.data())) {
        box->reject();
        return;
    }
    if (m_loops.empty()) {
        m_sessionEnd->stop();
        QCoreApplication::quit();
        return;
    }
    const std::size_t index = m_loops.size() - 1;
    if (m_loops[index].ended)
        return;
    CWnd* wnd = m_loops[index].wnd;
    afx::SessionSignals::EndWindow(wnd != nullptr ? wnd->GetSafeHwnd() : nullptr,
                                   [&] { return index >= m_loops.size() || m_loops[index].ended; });
    if (index < m_loops.size() && !m_loops[index].ended) {
        if (wnd != nullptr)
            wnd->EndModalLoop(IDCANCEL);
        else
            EndModalLoop(nullptr, IDCANCEL);
    }
}

QtUiHost::~QtUiHost() {
    if (AfxGetUiHost() == this)
        AfxSetUiHost(nullptr);
    while (m_waitCursor > 0)
        EndWaitCursor();
}

QWidget* QtUiHost::WidgetOf(HWND hwnd) const {
    return m_mirror->WidgetOf(hwnd);
}

QRect QtUiHost::ScreenRect(HWND hwnd) const {
    return m_mirror->ScreenRect(hwnd);
}

void QtUiHost::Adopt(HWND hwnd, QWidget* widget) {
    m_mirror->Adopt(hwnd, widget);
}

QWidget* QtUiHost::HelpWidget() const {
    return m_help.get();
}

void QtUiHost::CloseHelp() {
    if (m_help)
        m_help->close();
}

bool QtUiHost::Grab(HWND hwnd, const std::string& pngPath) {
    QWidget* w = WidgetOf(hwnd);
    if (!w)
        return false;
    QCoreApplication::processEvents();
    return Picture(w->window()).save(QString::fromStdString(pngPath), "PNG");
}

QPixmap QtUiHost::DesktopPicture() {
    // What a user sees of the program: its windows where they stand, the program's windows
    // below its dialogs, the help and message boxes on top.
    std::vector<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && !w->isMinimized() && w->width() > 0)
            windows.push_back(w);
    auto layer = [](QWidget* w) {
        if (qobject_cast<QDialog*>(w) && !dynamic_cast<ModelDialog*>(w))
            return 3; // a message box or the program's own dialog
        if (dynamic_cast<HelpWindow*>(w))
            return 2;
        if (dynamic_cast<ModelDialog*>(w))
            return 1;
        return 0;
    };
    std::stable_sort(windows.begin(), windows.end(),
                     [&](QWidget* a, QWidget* b) { return layer(a) < layer(b); });
    QRect all;
    std::vector<std::pair<QPoint, QPixmap>> pictures;
    for (QWidget* w : windows) {
        QPixmap p = Picture(w);
        const QPoint at = w->frameGeometry().topLeft();
        all |= QRect(at, p.size());
        pictures.emplace_back(at, p);
    }
    if (all.isEmpty())
        return QPixmap();
    constexpr int kMargin = 8;
    all.adjust(-kMargin, -kMargin, kMargin, kMargin);
    QPixmap out(all.size());
    out.fill(QColor(0x5a, 0x6e, 0x82)); // a plain desktop behind them
    QPainter painter(&out);
    for (const auto& [at, p] : pictures)
        painter.drawPixmap(at - all.topLeft(), p);
    return out;
}

QPixmap QtUiHost::Picture(QWidget* window) {
    const QPixmap body = window->grab();
    const QFontMetrics fm(window->font());
    const int bar = fm.height() + 8;
    QPixmap out(body.width() + 2, body.height() + bar + 1);
    out.fill(window->palette().color(QPalette::Dark));
    QPainter p(&out);
    p.fillRect(QRect(1, 1, body.width(), bar - 1), window->palette().color(QPalette::Highlight));
    p.setPen(window->palette().color(QPalette::HighlightedText));
    QFont f = window->font();
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(8, 1, body.width() - 16, bar - 1), Qt::AlignVCenter | Qt::AlignLeft,
               window->windowTitle());
    p.drawPixmap(1, bar, body);
    return out;
}

// --- the clock, timers and posted messages ---

void QtUiHost::SetScriptClock(bool on) {
    if (on == m_scriptClock)
        return;
    // Timers keep their distance to the clock they move to.
    const ULONGLONG before = nowMs();
    if (on)
        m_scriptNow.Set(before);
    m_scriptClock = on;
    const ULONGLONG after = nowMs();
    m_queue.Shift(before, after);
    armTimerWake();
}

ULONGLONG QtUiHost::nowMs() {
    return m_scriptClock ? m_scriptNow.NowMs() : m_realClock.NowMs();
}

win::Clock& QtUiHost::GetClock() {
    return *m_hostClock;
}

void QtUiHost::SetTimer(HWND hWnd, UINT_PTR id, UINT ms) {
    m_queue.SetTimer(hWnd, id, ms, nowMs());
    armTimerWake();
}

void QtUiHost::KillTimer(HWND hWnd, UINT_PTR id) {
    m_queue.KillTimer(hWnd, id);
    armTimerWake();
}

void QtUiHost::armTimerWake() {
    // On the script's clock timers fire when the script lets time pass; in real time the event
    // loop wakes at the earliest due timer.
    const afx::HostQueue::Timer* next = m_scriptClock ? nullptr : m_queue.NextDue(~0ULL);
    if (!next) {
        m_timerWake->stop();
        return;
    }
    const ULONGLONG due = next->due;
    const ULONGLONG now = nowMs();
    m_timerWake->start(static_cast<int>(due > now ? std::min<ULONGLONG>(due - now, 0x7fffffff) : 0));
}

bool QtUiHost::fireOneDueTimer() {
    // In real time a timer that fell behind is not fired again at once for every missed interval.
    return m_queue.FireOneDue(nowMs(), !m_scriptClock);
}

void QtUiHost::PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    { m_queue.Post(hWnd, message, wParam, lParam); }
    // One event per message: Qt delivers events posted to one object in the order they came.
    QCoreApplication::postEvent(m_dispatcher.get(), new QEvent(kPostedEvent));
}

void QtUiHost::PostMessageAt(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, ULONGLONG dueMs) {
    m_queue.PostAt(hWnd, message, wParam, lParam, dueMs);
    armTimerWake();
}

bool QtUiHost::deliverOnePosted() {
    return m_queue.DeliverOnePosted();
}

int QtUiHost::Pump() {
    int n = 0;
    while (deliverOnePosted() || fireOneDueTimer())
        ++n;
    return n;
}

void QtUiHost::Wait(unsigned ms) {
    if (m_scriptClock) {
        // As the headless host lets time pass: each timer that falls due fires at its own time.
        m_queue.AdvanceTo(m_scriptNow.NowMs() + ms, m_scriptNow);
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(ms), &loop, &QEventLoop::quit);
    loop.exec(QEventLoop::ExcludeUserInputEvents);
}

// --- modal loops and scripted steps ---

void QtUiHost::SetStepHandler(std::function<bool()> step) {
    m_step = std::move(step);
    if (m_step && !m_loops.empty())
        scheduleStep();
}

void QtUiHost::scheduleStep() {
    if (!m_step || m_loops.empty() || m_loops.back().stepQueued)
        return;
    m_loops.back().stepQueued = true;
    QCoreApplication::postEvent(m_dispatcher.get(), new StepEvent(m_loops.size()), Qt::LowEventPriority);
}

void QtUiHost::runStep(std::size_t depth) {
    // A step belongs to the loop that asked for it; an inner loop asks for its own.
    if (!m_step || depth != m_loops.size() || m_loops.back().ended)
        return;
    m_loops.back().stepQueued = false;
    // The session ends: the script has nobody to act for any more.
    if (afx::SessionSignals::Pending()) {
        if (!m_sessionEnd->isActive())
            m_sessionEnd->start(0);
        return;
    }
    if (m_holdDelivery) {
        m_stepDeferred = true;
        return;
    }
    // What is queued comes first, as between two actions of a user.
    while (deliverOnePosted() || fireOneDueTimer()) {
        if (depth != m_loops.size() || m_loops.back().ended)
            return;
    }
    const bool acted = m_step();
    if (depth != m_loops.size())
        return; // the loop ended meanwhile
    Loop& loop = m_loops.back();
    if (loop.ended)
        return;
    if (!acted) {
        loop.ended = true;
        loop.result = -1;
        loop.loop->quit();
        if (loop.wnd)
            loop.wnd->EndModalLoop(-1);
        return;
    }
    scheduleStep();
}

int QtUiHost::RunModalLoop(CWnd* pWnd) {
    QEventLoop loop;
    m_loops.push_back(Loop{pWnd, &loop, false, -1, false});
    const std::size_t index = m_loops.size() - 1;
    scheduleStep();
    while (!m_loops[index].ended)
        loop.exec();
    const int result = m_loops[index].result;
    m_loops.erase(m_loops.begin() + static_cast<std::ptrdiff_t>(index));
    // The loop outside goes on with its next step.
    if (!m_loops.empty() && m_step)
        scheduleStep();
    return result;
}

void QtUiHost::EndModalLoop(CWnd* pWnd, int nResult) {
    for (auto it = m_loops.rbegin(); it != m_loops.rend(); ++it) {
        if (it->wnd == pWnd && !it->ended) {
            it->ended = true;
            it->result = nResult;
            it->loop->quit();
            return;
        }
    }
}

// --- message boxes, help, cursor, session end ---

int QtUiHost::MessageBox(const MessageBoxRequest& request) {
    QWidget* parent = m_mirror->WindowFor(request.owner);
    if (!parent && !afx::WindowModel::Instance().ModalStack().empty())
        parent = m_mirror->WindowFor(afx::WindowModel::Instance().ModalStack().back());
    MessageBoxRequest shown = request;
    if (shown.languageId == 0)
        shown.languageId = m_userLanguage; // the system's default language is the user's
    MessageBoxDialog box(shown, parent);
    // Modal to the window it belongs to (a box without one, to nothing else, as on the platform):
    // the help it gives stays usable beside it.
    box.setWindowModality(Qt::WindowModal);
    box.setFont(m_mirror->DialogFont());
    box.SetHelpHandler([request] {
        // The box stays open; the module's callback, else the owner's WM_HELP, gives the help.
        HELPINFO info;
        info.iContextType = HELPINFO_WINDOW;
        info.dwContextId = request.helpId;
        if (request.callback)
            request.callback(&info);
        else if (afx::WindowModel::Instance().Exists(request.owner))
            afx::WindowModel::Instance().Send(request.owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
    });
    m_box = &box;
    int answer = 0;
    if (m_step) {
        // A scripted run: the queued answers press the box's own buttons, the box's default
        // button when none is queued; nothing else runs while it is up, as on the headless host.
        ++m_holdDelivery;
        std::vector<int> presses;
        const std::vector<int> buttons = MessageBoxDialog::ButtonsOf(request.style);
        while (!m_answers.empty()) {
            const int a = m_answers.front();
            m_answers.pop_front();
            if (std::find(buttons.begin(), buttons.end(), a) == buttons.end())
                continue;
            presses.push_back(a);
            if (a != IDHELP)
                break;
        }
        if (presses.empty() || presses.back() == IDHELP)
            presses.push_back(MessageBoxDialog::DefaultOf(request.style));
        QTimer::singleShot(0, &box, [&box, presses, this] {
            if (m_boxObserver)
                m_boxObserver(&box);
            for (int id : presses) {
                if (QAbstractButton* b = box.Button(id))
                    b->click();
                // The box with the help it gave, for an observer that shows both.
                if (id == IDHELP && m_boxObserver)
                    m_boxObserver(&box);
            }
        });
        box.exec();
        answer = box.Answer();
        --m_holdDelivery;
        // What arrived meanwhile is delivered now, in order.
        std::size_t waiting = 0;
        waiting = m_queue.PostedCount();
        for (std::size_t i = 0; i < waiting; ++i)
            QCoreApplication::postEvent(m_dispatcher.get(), new QEvent(kPostedEvent));
        if (m_stepDeferred) {
            m_stepDeferred = false;
            scheduleStep();
        }
    } else {
        if (m_boxObserver)
            QTimer::singleShot(0, &box, [&box, this] { m_boxObserver(&box); });
        box.exec();
        answer = box.Answer();
    }
    m_box = nullptr;
    if (answer == 0)
        answer = MessageBoxDialog::DefaultOf(request.style);
    if (m_listener)
        m_listener->OnMessageBox(request, answer);
    return answer;
}

void QtUiHost::ShowHelp(const std::string& file, const std::string& topic) {
    if (!m_help) {
        m_help = std::make_unique<HelpWindow>();
        // Beside the window that asks: the sheet or dialog on top, its box, else the program's.
        QWidget* asking = nullptr;
        if (!afx::WindowModel::Instance().ModalStack().empty())
            asking = m_mirror->WindowFor(afx::WindowModel::Instance().ModalStack().back());
        if (!asking && m_box)
            asking = m_box.data();
        if (!asking)
            asking = QApplication::activeWindow();
        m_help->PlaceBeside(asking && asking->isVisible() ? asking : nullptr);
    }
    m_help->ShowTopic(file, topic);
    if (m_listener)
        m_listener->OnHelp(file, topic);
}

void QtUiHost::BeginWaitCursor() {
    ++m_waitCursor;
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

void QtUiHost::EndWaitCursor() {
    if (m_waitCursor <= 0)
        return;
    --m_waitCursor;
    QApplication::restoreOverrideCursor();
}

bool QtUiHost::QueryEndSession() {
    bool allowed = true;
    if (afx::Driver::TopModal())
        afx::Driver::EndSession(&allowed);
    return allowed;
}

void QtUiHost::OnModelEvent(const ModelEvent& event) {
    if (event.kind == ModelEventKind::WindowDestroyed)
        m_queue.KillTimers(event.hwnd);
    m_mirror->OnModelEvent(event);
    if (m_listener)
        m_listener->OnModelEvent(event);
}

} // namespace qthost
