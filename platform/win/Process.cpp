// Process and thread ids from the kernel, asked once per thread: the trace facility reads them at
// every record. A forked child asks again (only the forking thread lives on in it). A process's
// start and the boot from /proc.
#include "platform/win/Process.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <sys/syscall.h>
#include <unistd.h>

__thread DWORD k4_tlsProcessId __attribute__((tls_model("initial-exec"))) = 0;
__thread DWORD k4_tlsThreadId __attribute__((tls_model("initial-exec"))) = 0;

namespace {

constexpr char kBootIdFile[] = "/proc/sys/kernel/random/boot_id";
constexpr int kStartTimeField = 22; // of /proc/PID/stat, counted from 1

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

std::string K4BootId() {
    std::ifstream in(kBootIdFile);
    std::string id;
    std::getline(in, id);
    return id;
}

bool K4ProcessStat(long pid, char& state, unsigned long long& startTime) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line))
        return false;
    // The command name (field 2) is in parentheses and may hold blanks and parentheses itself.
    const std::string::size_type close = line.rfind(')');
    if (close == std::string::npos)
        return false;
    std::istringstream rest(line.substr(close + 1));
    std::string field;
    for (int n = 3; n <= kStartTimeField && rest >> field; ++n) {
        if (n == 3)
            state = field.empty() ? '?' : field[0];
        if (n == kStartTimeField) {
            startTime = std::strtoull(field.c_str(), nullptr, 10);
            return true;
        }
    }
    return false;
}

bool K4ProcessMayExist(long pid) {
    return !(::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH);
}
