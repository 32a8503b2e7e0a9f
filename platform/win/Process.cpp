// Process and thread ids from the kernel, asked once per thread: the trace facility reads them at
// every record. A forked child asks again (only the forking thread lives on in it).
#include "platform/win/Process.h"

#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

__thread DWORD k4_tlsProcessId __attribute__((tls_model("initial-exec"))) = 0;
__thread DWORD k4_tlsThreadId __attribute__((tls_model("initial-exec"))) = 0;

namespace {

pthread_once_t s_forkHandlerOnce = PTHREAD_ONCE_INIT;

void forgetIds() {
    k4_tlsProcessId = 0;
    k4_tlsThreadId = 0;
}

void installForkHandler() {
    ::pthread_atfork(nullptr, nullptr, forgetIds);
}

} // namespace

DWORD K4LearnCurrentIds() {
    ::pthread_once(&s_forkHandlerOnce, installForkHandler);
    k4_tlsProcessId = static_cast<DWORD>(::getpid());
    k4_tlsThreadId = static_cast<DWORD>(::syscall(SYS_gettid));
    return k4_tlsProcessId;
}
