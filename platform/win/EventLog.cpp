// Event sources over syslog: one handle per registered source, each report one syslog line under
// that source's name.
#include "EventLog.h"
#include "LastError.h"

#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <mutex>
#include <string>
#include <syslog.h>
#include <unistd.h>
#include <unordered_set>

namespace {

// A handle is the address of a heap-allocated source, valid from registration until
// deregistration. The pointer set decides whether a handle is known, and it is searched by value
// before anything is read through the pointer. Reports go either to the file named in the
// environment, which is looked up on each call, or to syslog.
struct EventSource {
    std::string name;
};

std::mutex g_mutex; // guards the handle set and the process-wide openlog ident
std::unordered_set<EventSource*> g_sources;

int priorityOf(WORD type) {
    switch (type) {
    case EVENTLOG_ERROR_TYPE:
        return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
        return LOG_WARNING;
    default:
        return LOG_INFO;
    }
}

} // namespace

HANDLE RegisterEventSourceA(LPCSTR, LPCSTR lpSourceName) {
    if (lpSourceName == nullptr || *lpSourceName == '\0') {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* source = new EventSource{lpSourceName};
    std::lock_guard lock(g_mutex);
    g_sources.insert(source);
    return source;
}

BOOL ReportEventA(HANDLE hEventLog, WORD wType, WORD, DWORD dwEventID, void*, WORD wNumStrings, DWORD,
                  LPCSTR* lpStrings, LPVOID) {
    // Held to the end: openlog keeps the name's pointer, not a copy, so the source must outlive
    // closelog, and another report must not change the ident in between.
    std::lock_guard lock(g_mutex);
    auto* source = static_cast<EventSource*>(hEventLog);
    if (g_sources.count(source) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    char id[16];
    // Id 31 with strings "disk" and "full" gives "0x0000001F disk full"; null strings are skipped.
    std::snprintf(id, sizeof id, "0x%08X", dwEventID);
    std::string message = id;
    for (WORD i = 0; lpStrings != nullptr && i < wNumStrings; ++i)
        if (lpStrings[i] != nullptr)
            message += std::string(" ") + lpStrings[i];
    if (const char* file = std::getenv("K4_EVENT_LOG"); file != nullptr && *file != '\0') {
        const std::string line = source->name + ": " + message + "\n";
        // O_APPEND places each line at the file's current end even with several writers;
        // O_NOFOLLOW makes a symbolic link fail.
        const int fd = ::open(file, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd < 0)
            return FALSE;
        // A short write counts as failure.
        const bool ok = ::write(fd, line.data(), line.size()) == static_cast<ssize_t>(line.size());
        ::close(fd);
        return ok ? TRUE : FALSE;
    }
    ::openlog(source->name.c_str(), LOG_PID, LOG_USER);
    ::syslog(priorityOf(wType), "%s", message.c_str());
    ::closelog();
    return TRUE;
}

BOOL DeregisterEventSource(HANDLE hEventLog) {
    std::lock_guard lock(g_mutex);
    auto* source = static_cast<EventSource*>(hEventLog);
    // Erased before the delete, so no listed pointer is ever dangling.
    if (g_sources.erase(source) == 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    delete source;
    return TRUE;
}
