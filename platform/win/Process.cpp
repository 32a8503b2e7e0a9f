// Process and thread ids from the kernel, asked once per thread: on the original platform both are
// a read of the thread's own block, and the trace facility asks at every record. A forked child
// asks again (only the forking thread lives on in it).
#include "platform/win/Process.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Initial-exec: read at a fixed offset from the thread pointer, not through the loader's lookup.
[[gnu::tls_model("initial-exec")]] thread_local DWORD t_processId = 0;
[[gnu::tls_model("initial-exec")]] thread_local DWORD t_threadId = 0;
pthread_once_t s_forkHandlerOnce = PTHREAD_ONCE_INIT;

void forgetIds() {
    t_processId = 0;
    t_threadId = 0;
}

void installForkHandler() {
    ::pthread_atfork(nullptr, nullptr, forgetIds);
}

void learnIds() {
    ::pthread_once(&s_forkHandlerOnce, installForkHandler);
    t_processId = static_cast<DWORD>(::getpid());
    t_threadId = static_cast<DWORD>(::syscall(SYS_gettid));
}

} // namespace

DWORD GetCurrentProcessId() {
    if (t_processId == 0)
        learnIds();
    return t_processId;
}

DWORD GetCurrentThreadId() {
    if (t_threadId == 0)
        learnIds();
    return t_threadId;
}
