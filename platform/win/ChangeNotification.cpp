// File change notifications over inotify: one inotify instance per notification, watching the
// events that change what a name stands for (a removal or a new link changes the link count,
// which inotify reports as an attribute change).
#include "ChangeNotification.h"

#include <atomic>
#include <cerrno>
#include <poll.h>
#include <pthread.h>
#include <sys/inotify.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include "Device.h"
#include "LastError.h"

namespace {

constexpr std::uint32_t kWatchedEvents = IN_ATTRIB | IN_MOVE_SELF | IN_DELETE_SELF | IN_DONT_FOLLOW;

// Moves in every child of a fork: an inherited inotify descriptor shares its queue with the
// parent, so whichever process reads a change first hides it from the other.
std::atomic<std::uint32_t> g_forks{0};

void countForks() {
    static const int registered = ::pthread_atfork(nullptr, nullptr, [] { g_forks.fetch_add(1); });
    (void)registered;
}

struct ChangeObject : K4KernelObject {
    ChangeObject() : K4KernelObject(Kind::ChangeNotification) {}
    ~ChangeObject() override {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
    std::uint32_t forks = 0;
};

ChangeObject* asChange(HANDLE h) {
    return static_cast<ChangeObject*>(K4HandleObject(h, K4KernelObject::Kind::ChangeNotification));
}

// The user's limits of inotify instances and watches read as too many open files; the rest as
// for any file call.
DWORD errorOf(int e) {
    return e == EMFILE || e == ENFILE || e == ENOSPC ? ERROR_TOO_MANY_OPEN_FILES : K4ErrorFromErrno(e);
}

} // namespace

HANDLE K4FindFileChangeNotification(LPCSTR lpFileName) {
    if (lpFileName == nullptr || *lpFileName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    countForks();
    auto* change = new ChangeObject;
    change->forks = g_forks.load();
    change->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (change->fd < 0 || ::inotify_add_watch(change->fd, lpFileName, kWatchedEvents) < 0) {
        SetLastError(errorOf(errno));
        delete change;
        return INVALID_HANDLE_VALUE;
    }
    return change;
}

BOOL FindCloseChangeNotification(HANDLE hChangeHandle) {
    if (asChange(hChangeHandle) == nullptr) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return CloseHandle(hChangeHandle);
}

DWORD K4WaitForChangeNotification(K4KernelObject* pObject, DWORD dwMilliseconds) {
    auto* change = static_cast<ChangeObject*>(pObject);
    if (change->forks != g_forks.load(std::memory_order_relaxed))
        return WAIT_OBJECT_0;
    // Asking how much is queued costs one system call and leaves the queue as it is.
    int queued = 0;
    if (::ioctl(change->fd, FIONREAD, &queued) != 0) {
        SetLastError(errorOf(errno));
        return WAIT_FAILED;
    }
    if (queued > 0)
        return WAIT_OBJECT_0;
    if (dwMilliseconds == 0)
        return WAIT_TIMEOUT;
    pollfd p{change->fd, POLLIN, 0};
    const int timeout = dwMilliseconds == INFINITE ? -1 : static_cast<int>(dwMilliseconds);
    int rc;
    do
        rc = ::poll(&p, 1, timeout);
    while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        SetLastError(errorOf(errno));
        return WAIT_FAILED;
    }
    return rc > 0 ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}
