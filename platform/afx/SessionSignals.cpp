// The session-end signals and the self-pipe they write into (see SessionSignals.h).
#include "platform/afx/SessionSignals.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include "platform/afx/WindowModel.h"

namespace afx {

namespace {

constexpr int kSessionSignals[] = {SIGTERM, SIGHUP, SIGINT};

int g_pipe[2] = {-1, -1};
volatile sig_atomic_t g_pending = 0;
volatile sig_atomic_t g_first = 0;
bool g_installed = false;

// Async-signal-safe only: flags of sig_atomic_t, write(2), signal(2), raise(3).
void OnSignal(int sig) {
    const int saved = errno;
    if (g_first != 0) {
        // Asked twice: the user means it; the default ends the process now.
        ::signal(sig, SIG_DFL);
        ::raise(sig);
    }
    g_first = sig;
    g_pending = 1;
    const char byte = static_cast<char>(sig);
    [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

} // namespace

bool SessionSignals::Install() {
    if (g_installed)
        return true;
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    for (int sig : kSessionSignals)
        sigaddset(&sa.sa_mask, sig);
    // Restarted: a read or a wait of the program's own goes on; the loop looks at the flag.
    sa.sa_flags = SA_RESTART;
    for (int sig : kSessionSignals)
        if (::sigaction(sig, &sa, nullptr) != 0)
            return false;
    ::signal(SIGPIPE, SIG_IGN);
    g_installed = true;
    return true;
}

bool SessionSignals::Installed() {
    return g_installed;
}

int SessionSignals::Fd() {
    return g_pipe[0];
}

bool SessionSignals::Pending() {
    return g_pending != 0;
}

int SessionSignals::Received() {
    return g_first;
}

void SessionSignals::RequestEnd() {
    g_pending = 1;
    if (g_pipe[1] >= 0) {
        const char byte = 0;
        [[maybe_unused]] const ssize_t n = ::write(g_pipe[1], &byte, 1);
    }
}

bool SessionSignals::WaitForEnd(int output) {
    if (!g_installed)
        return false;
    while (!Pending()) {
        // Nothing asked of the output: poll reports only its error and hang-up.
        pollfd p[2] = {{g_pipe[0], POLLIN, 0}, {output, 0, 0}};
        if (::poll(p, output >= 0 ? 2 : 1, -1) < 0 && errno != EINTR)
            return false;
        if ((p[1].revents & (POLLERR | POLLHUP)) != 0)
            RequestEnd();
    }
    return true;
}

bool SessionSignals::WaitForLineOrEnd(int input, int output) {
    if (!g_installed)
        return false;
    while (!Pending()) {
        pollfd p[3] = {{g_pipe[0], POLLIN, 0}, {output, 0, 0}, {input, POLLIN, 0}};
        if (::poll(p, 3, -1) < 0 && errno != EINTR)
            return false;
        if ((p[1].revents & (POLLERR | POLLHUP)) != 0)
            RequestEnd();
        if ((p[2].revents & (POLLIN | POLLHUP)) != 0 && !Pending()) {
            // One byte at a time: what follows the line stays for the next wait.
            char c = 0;
            ssize_t n = 0;
            while ((n = ::read(input, &c, 1)) == 1 && c != '\n') {
            }
            if (n == 1)
                return true;
            input = -1; // at its end (or unreadable): nothing more will come
        }
    }
    return false;
}

void SessionSignals::Drain() {
    char buffer[64];
    while (g_pipe[0] >= 0 && ::read(g_pipe[0], buffer, sizeof buffer) > 0) {
    }
}

void SessionSignals::EndWindow(HWND hwnd, const std::function<bool()>& ended) {
    WindowModel& model = WindowModel::Instance();
    if (hwnd == nullptr || !model.Exists(hwnd))
        return;
    model.Send(hwnd, WM_QUERYENDSESSION, 0, 0);
    if (!ended() && model.Exists(hwnd))
        model.Send(hwnd, WM_CLOSE, 0, 0);
}

void SessionSignals::ResetForTest() {
    Drain();
    g_pending = 0;
    g_first = 0;
}

} // namespace afx
