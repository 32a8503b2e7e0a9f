// Start and stop of the trace facility: the objects shared by all tracing processes (the lock and
// the section with the change count), the settings read, the choice of the output and the line
// handed to it.
#include "K4otrcOutput.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <mutex>
#include <set>
#include <string>

#include "K4otrcDevice.h"
#include "K4otrcEngine.h"
#include "K4otrcFile.h"
#include "K4otrcRing.h"
#include "K4otrcSettings.h"
#include "K4otrcShared.h"
#include "K4otrcState.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/EventLog.h"
#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"
#include "platform/win/SysInfo.h"

using trc::g_facility;

namespace {

// After one wait that ran out, a process goes on without the trace lock for this long (a holder
// that was stopped would otherwise cost every trace point the whole wait), asking for it without
// waiting meanwhile.
constexpr std::int64_t kLockGiveUpSeconds = 60;
constexpr const char* kPipeMessage = "Fehler im ORVEX-Tracesystem, bitte wenden Sie sich an den Hersteller !";

constexpr const char* kEventSource = "K4otrc";
constexpr WORD kEventCategory = 1;
constexpr DWORD kEventObjectRefused = 0xC0001403;
constexpr DWORD kEventLockGivenUp = 0x80001405;

// Process objects.
std::mutex s_createLock;
HANDLE s_mutex = nullptr;
// The trace lock of s_mutex looked up once: every record to a file takes it, and the lookup of the
// handle at each wait and release cost more than the lock itself.
K4MUTEX_REF* s_mutexRef = nullptr;
// A lock that could not be made is tried again at the next start only, not at every trace point:
// opening one that its creator left half made waits for it.
bool s_mutexFailed = false;
bool s_ringPending = false;
HANDLE s_section = nullptr;
void* s_sectionView = nullptr;

DWORD s_lockTimeoutMs = trc::kLockTimeoutMs;
std::atomic<std::int64_t> s_lockGivenUpUntil{0}; // monotonic seconds
bool s_lockGiveUpReported = false;
// Keeps this process's threads apart while the trace lock is given up or could not be made.
std::recursive_mutex s_processLock;
// Per nesting level of TrcLock in this thread, which lock it took: bit set for the trace lock.
thread_local std::uint64_t t_lockKinds = 0;
thread_local int t_lockDepth = 0;

std::int64_t monotonicSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::int64_t>(ts.tv_sec);
}

// With s_createLock held.
void keepMutex(HANDLE m) {
    __atomic_store_n(&s_mutexRef, m != nullptr ? K4MutexOfHandle(m) : nullptr, __ATOMIC_RELEASE);
    __atomic_store_n(&s_mutex, m, __ATOMIC_RELEASE);
    s_mutexFailed = m == nullptr;
}

void pushLockKind(bool traceLock) {
    if (t_lockDepth < 64)
        t_lockKinds =
            (t_lockKinds & ~(1ull << t_lockDepth)) | (static_cast<std::uint64_t>(traceLock) << t_lockDepth);
    ++t_lockDepth;
}

// These two errors set g_objectRefused, which makes TrcStart turn tracing off; other errors only
// go to the debugger.
bool refusal(DWORD error) {
    return error == static_cast<DWORD>(ERROR_ACCESS_DENIED) ||
           error == static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
}

void createSharedObjects(const SECURITY_ATTRIBUTES* sa) {
    std::lock_guard<std::mutex> g(s_createLock);
    if (s_mutex == nullptr) {
        keepMutex(CreateMutexA(sa, FALSE, trc::kMutexName));
        if (s_mutexFailed) {
            const DWORD error = GetLastError();
            trc::DebugF("ERROR: Can't create K4TRC_MUTEX, GetLastError()=%d \n", error);
            if (refusal(error))
                trc::ReportRefusedObject(trc::kMutexName, error);
        }
    }
    if (s_section == nullptr) {
        HANDLE h = OpenFileMappingA(FILE_MAP_WRITE, FALSE, trc::kSectionName);
        if (h == nullptr)
            h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(std::uint32_t),
                                   trc::kSectionName);
        void* view = h != nullptr && GetFileMappingSize(h) >= sizeof(std::uint32_t)
                         ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, sizeof(std::uint32_t))
                         : nullptr;
        if (view == nullptr) {
            const DWORD error = h != nullptr ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : GetLastError();
            if (h != nullptr)
                CloseHandle(h);
            trc::DebugF("ERROR: Can't create K4TRC_SECTION, GetLastError()=%d \n", error);
            if (refusal(error))
                trc::ReportRefusedObject(trc::kSectionName, error);
        } else {
            s_section = h;
            s_sectionView = view;
            g_pTrcChangeCount = static_cast<const volatile std::uint32_t*>(view);
        }
    }
}

} // namespace

namespace trc {

// Set when the last holder of the lock ended without releasing it, perhaps in the middle of a
// line. WriteFileLine then checks the end of the file and clears the flag.
bool g_lockAbandoned = false;

void ReportRefusedObject(const char* object, DWORD error) {
    // The file or folder that stood in the way, so that the user knows what to remove.
    bool folderUsable = true;
    const std::string folder = K4SharedObjectFolder(&folderUsable);
    const std::string name = folderUsable ? K4SharedObjectName(object) : folder;
    static std::set<std::string>* s_reported = new std::set<std::string>;
    if (!s_reported->insert(name).second)
        return;
    char text[64];
    std::snprintf(text, sizeof text, "GetLastError()=%u", static_cast<unsigned>(error));
    ReportEvent(kEventObjectRefused, name.c_str(), text);
}

// The format must hold exactly one %d, since the value is passed on as an int.
void DebugF(const char* fmt, long value) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, static_cast<int>(value));
    OutputDebugStringA(text);
}

void ReportEvent(DWORD id, const char* first, const char* second) {
    HANDLE source = RegisterEventSourceA(nullptr, kEventSource);
    if (source == nullptr)
        return;
    const char* strings[2] = {first, second};
    ReportEventA(source, EVENTLOG_ERROR_TYPE, kEventCategory, id, nullptr, second != nullptr ? 2 : 1, 0,
                 strings, nullptr);
    DeregisterEventSource(source);
}

void ErrorLine(const char* text, bool alsoToDebugger) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, "E %s", text);
    TrcOutput(line, n);
    if (alsoToDebugger) {
        std::string copy = std::string(line) + "\n";
        OutputDebugStringA(copy.c_str());
    }
}

void UnmapAndClose(void* view, HANDLE mapping) {
    if (view != nullptr)
        UnmapViewOfFile(view);
    if (mapping != nullptr)
        CloseHandle(mapping);
}

} // namespace trc

BOOL TrcLock() {
    K4MUTEX_REF* m = __atomic_load_n(&s_mutexRef, __ATOMIC_ACQUIRE);
    if (m == nullptr) {
        std::lock_guard<std::mutex> g(s_createLock);
        if (s_mutex == nullptr && !s_mutexFailed)
            keepMutex(CreateMutexA(nullptr, FALSE, trc::kMutexName));
        m = s_mutexRef;
    }
    if (m != nullptr) {
        const std::int64_t givenUpUntil = s_lockGivenUpUntil.load(std::memory_order_relaxed);
        const bool givenUp = givenUpUntil != 0 && monotonicSeconds() < givenUpUntil;
        const DWORD r = K4WaitForMutex(m, givenUp ? 0 : s_lockTimeoutMs);
        if (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) {
            if (r == WAIT_ABANDONED)
                trc::g_lockAbandoned = true;
            if (givenUpUntil != 0)
                s_lockGivenUpUntil.store(0, std::memory_order_relaxed);
            pushLockKind(true);
            return TRUE;
        }
        if (r == WAIT_TIMEOUT && !givenUp) {
            s_lockGivenUpUntil.store(monotonicSeconds() + kLockGiveUpSeconds, std::memory_order_relaxed);
            if (!__atomic_exchange_n(&s_lockGiveUpReported, true, __ATOMIC_RELAXED)) {
                char text[128];
                std::snprintf(text, sizeof text,
                              "nach %u ms nicht frei; weiter ohne die Sperre, je %d s lang",
                              static_cast<unsigned>(s_lockTimeoutMs), static_cast<int>(kLockGiveUpSeconds));
                trc::ReportEvent(kEventLockGivenUp, K4SharedObjectName(trc::kMutexName).c_str(), text);
            }
        }
    }
    // Without the trace lock (refused, not made, or given up for a while): the lines of other
    // processes may interleave with ours in a file, but tracing goes on.
    s_processLock.lock();
    pushLockKind(false);
    return TRUE;
}

void TrcUnlock() {
    if (t_lockDepth <= 0)
        return;
    --t_lockDepth;
    const bool traceLock = t_lockDepth >= 64 || (t_lockKinds >> t_lockDepth & 1u) != 0;
    if (!traceLock)
        s_processLock.unlock();
    else if (K4MUTEX_REF* m = __atomic_load_n(&s_mutexRef, __ATOMIC_ACQUIRE))
        K4ReleaseMutex(m);
}

void TrcStart(const SECURITY_ATTRIBUTES* sa) {
    const int savedErrno = errno;
    s_lockTimeoutMs = trc::LockTimeoutMs();
    createSharedObjects(sa);
    // The settings are read without the trace lock: they change rarely, and a change made while
    // they are read raises the count again, which the next trace point sees.
    std::uint32_t count = 0;
    {
        std::lock_guard<std::mutex> settings(trc::g_settingsLock);
        count = *g_pTrcChangeCount;
        g_trcLevelMask = 0;
        g_facility.format = TRC_FORMAT_STANDARD;
        g_facility.consultSeconds = 0;
        g_facility.output = TRC_OUTPUT_FILE;
        LARGE_INTEGER frequency{};
        const std::uint64_t hz = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0
                                     ? static_cast<std::uint64_t>(frequency.QuadPart)
                                     : 1;
        if (g_facility.counterFrequency.load(std::memory_order_relaxed) != hz)
            g_facility.counterFrequency = hz;
        for (TrcPatternList& list : g_facility.lists)
            list.clear();
        trc::ResetEngineReports();
        trc::ReadSettings();
    }
    // Choosing the current trace file and attaching the ring are shared with the other processes.
    const int chosen = g_facility.output;
    const BOOL locked = (chosen == TRC_OUTPUT_FILE || chosen == TRC_OUTPUT_SM) && TrcLock();
    std::lock_guard<std::mutex> settings(trc::g_settingsLock);

    const int output = g_facility.output;
    if (output != TRC_OUTPUT_SM)
        trc::DetachRing();
    if (output != TRC_OUTPUT_VXD)
        trc::CloseDevice();
    if (output != TRC_OUTPUT_ENGINE)
        trc::UnloadEngine();
    if (output != TRC_OUTPUT_FILE)
        trc::ReleaseFile();
    switch (output) {
    case TRC_OUTPUT_VXD:
        trc::OpenDevice();
        break;
    case TRC_OUTPUT_FILE:
        if (locked)
            trc::PrepareFile();
        else
            trc::UnprepareFile();
        break;
    case TRC_OUTPUT_SM:
        // Without the lock the ring is attached at the first line that holds it.
        s_ringPending = !locked;
        if (locked)
            trc::AttachRing(sa, trc::g_kept.smSize);
        break;
    case TRC_OUTPUT_ENGINE:
        trc::LoadEngine();
        break;
    case TRC_OUTPUT_PIPE:
        trc::ErrorLine(kPipeMessage, false);
        break;
    default:
        break;
    }

    g_trcSeenCount = count;
    trc::UpdateGates();
    g_facility.lastRead = g_facility.consultSeconds != 0 ? trc::CalendarNow() : 0;
    g_facility.epoch.fetch_add(1, std::memory_order_release);
    if (locked)
        TrcUnlock();
    errno = savedErrno;
}

void TrcStop() {
    const int savedErrno = errno;
    const BOOL locked = s_mutex != nullptr && TrcLock();
    {
        std::lock_guard<std::mutex> settings(trc::g_settingsLock);
        trc::DetachRing();
        trc::CloseDevice();
        trc::UnloadEngine();
        trc::ReleaseFile();
    }
    if (locked)
        TrcUnlock();
    std::lock_guard<std::mutex> g(s_createLock);
    if (s_mutex != nullptr) {
        HANDLE m = s_mutex;
        keepMutex(nullptr);
        s_mutexFailed = false;
        CloseHandle(m);
    }
    // After the stop trace points stay quiet until the next start.
    g_pTrcChangeCount = &trc::g_ownChangeCount;
    g_trcLevelMask = 0;
    g_trcSeenCount = trc::g_ownChangeCount;
    trc::UpdateGates();
    trc::ReleaseView(s_sectionView, s_section);
    errno = savedErrno;
}

void TrcReset() {
    TrcStop();
    std::lock_guard<std::mutex> settings(trc::g_settingsLock);
    s_mutexFailed = false;
    s_lockGivenUpUntil = 0;
    s_lockGiveUpReported = false;
    trc::ResetKeptSettings();
    trc::ClearFileBase();
    g_facility.format = TRC_FORMAT_STANDARD;
    g_facility.output = TRC_OUTPUT_FILE;
    g_facility.consultSeconds = 0;
    g_facility.lastRead = 0;
    for (TrcPatternList& list : g_facility.lists)
        list.clear();
    g_trcLevelMask = 0xFFFFFFFFu;
    g_trcSeenCount = 0;
    trc::UpdateGates();
}

// Takes no lock itself: the FILE writer counts on the caller holding the trace lock.
void TrcOutput(const char* line, int length) {
    if (line == nullptr || length < 0)
        return;
    switch (g_facility.output) {
    case TRC_OUTPUT_VXD:
        trc::WriteDeviceLine(line, length);
        break;
    case TRC_OUTPUT_FILE:
        trc::WriteFileLine(line, length);
        break;
    case TRC_OUTPUT_SM:
        if (s_ringPending) {
            // Cleared before the attempt, so an attach that fails is not repeated at each line.
            s_ringPending = false;
            trc::AttachRing(nullptr, trc::g_kept.smSize);
        }
        trc::WriteRingLine(line, length);
        break;
    case TRC_OUTPUT_DBG: {
        // The spare bytes take the newline and the end: a line of kOutputMaxLine characters or
        // more is cut there, with the newline at index kOutputMaxLine and the zero right after it.
        char text[trc::kOutputMaxLine + 4];
        const std::size_t n = static_cast<std::size_t>(length) < trc::kOutputMaxLine
                                  ? static_cast<std::size_t>(length)
                                  : trc::kOutputMaxLine;
        std::memcpy(text, line, n);
        text[n] = '\n';
        text[n + 1] = '\0';
        OutputDebugStringA(text);
        break;
    }
    case TRC_OUTPUT_ENGINE:
        trc::WriteEngineLine(line, length);
        break;
    default: // COM1, COM2 and PIPE have no writer
        break;
    }
}

TrcSettingsView TrcSettings() {
    TrcSettingsView v{};
    v.levelMask = g_trcLevelMask;
    v.format = g_facility.format;
    v.output = g_facility.output;
    v.consultSeconds = g_facility.consultSeconds;
    v.smSize = trc::g_kept.smSize;
    v.bytesPerFile = trc::g_kept.bytesPerFile;
    // Points into the string kept by the FILE output, so it is good only until a start or reset
    // changes that base; copy it to keep it longer.
    v.fileBase = trc::FileBase().c_str();
    for (int i = 0; i < 4; ++i)
        v.patternCounts[i] = g_facility.lists[i].size();
    return v;
}
