// Start and stop of the trace facility: the objects shared by all tracing processes (the lock and
// the section with the change count), the settings read, the choice of the output and the line
// handed to it.
#include "K4otrcOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "K4otrcDevice.h"
#include "K4otrcEngine.h"
#include "K4otrcFile.h"
#include "K4otrcRing.h"
#include "K4otrcSettings.h"
#include "K4otrcState.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/EventLog.h"
#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"
#include "platform/win/SysInfo.h"

using trc::g_facility;

namespace {

constexpr DWORD kLockTimeoutMs = 10000;
constexpr const char* kPipeMessage = "Fehler im ORVEX-Tracesystem, bitte wenden Sie sich an den Hersteller !";

constexpr const char* kEventSource = "K4otrc";
constexpr WORD kEventCategory = 1;
constexpr DWORD kEventObjectRefused = 0xC0001403;

// Process objects.
std::mutex s_createLock;
// Written under s_createLock, but TrcLock reads it without that lock first, hence the atomic
// stores and the acquire load.
HANDLE s_mutex = nullptr;
// A lock that could not be made is tried again at the next start only, not at every trace point:
// opening one that its creator left half made waits for it.
bool s_mutexFailed = false;
bool s_ringPending = false;
HANDLE s_section = nullptr;
void* s_sectionView = nullptr;

// These two errors set g_objectRefused, which makes TrcStart turn tracing off; other errors only
// go to the debugger.
bool refusal(DWORD error) {
    return error == static_cast<DWORD>(ERROR_ACCESS_DENIED) ||
           error == static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY);
}

// Makes only what is still missing, so repeated starts keep the handles they have. The refusal
// flag is cleared first, so each start judges the objects anew.
void createSharedObjects(const SECURITY_ATTRIBUTES* sa) {
    std::lock_guard<std::mutex> g(s_createLock);
    trc::g_objectRefused = false;
    if (s_mutex == nullptr) {
        __atomic_store_n(&s_mutex, CreateMutexA(sa, FALSE, trc::kMutexName), __ATOMIC_RELEASE);
        s_mutexFailed = s_mutex == nullptr;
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
        // A section smaller than the four-byte count is not mapped, as reading the count would run
        // past its end.
        void* view = h != nullptr && GetFileMappingSize(h) >= sizeof(std::uint32_t)
                         ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, sizeof(std::uint32_t))
                         : nullptr;
        if (view == nullptr) {
            // A handle without a usable view is reported as access denied, whatever the last error
            // says, so it counts as a refusal; GetLastError is asked only when there is no handle
            // at all.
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

bool g_objectRefused = false;
// Set when the last holder of the lock ended without releasing it, perhaps in the middle of a
// line. WriteFileLine then checks the end of the file and clears the flag.
bool g_lockAbandoned = false;

// The flag is set at each call because TrcStart depends on it, while the event is written once per
// process, so repeated starts do not fill the event log.
void ReportRefusedObject(const char* object, DWORD error) {
    g_objectRefused = true;
    static bool s_reported = false;
    if (s_reported)
        return;
    s_reported = true;
    char text[64];
    std::snprintf(text, sizeof text, "GetLastError()=%u", static_cast<unsigned>(error));
    ReportEvent(kEventObjectRefused, object, text);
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

// The usual path needs only the atomic load. Without a mutex it is made under s_createLock, where
// s_mutex is tested again because another thread may have made it meanwhile. The result is FALSE
// when there is no mutex or the wait exceeds ten seconds; an abandoned mutex is held by the caller
// like any other and must be released.
BOOL TrcLock() {
    HANDLE m = __atomic_load_n(&s_mutex, __ATOMIC_ACQUIRE);
    if (m == nullptr) {
        std::lock_guard<std::mutex> g(s_createLock);
        if (s_mutex == nullptr && !s_mutexFailed) {
            __atomic_store_n(&s_mutex, CreateMutexA(nullptr, FALSE, trc::kMutexName), __ATOMIC_RELEASE);
            s_mutexFailed = s_mutex == nullptr;
        }
        m = s_mutex;
        if (m == nullptr)
            return FALSE;
    }
    const DWORD r = WaitForSingleObject(m, kLockTimeoutMs);
    if (r == WAIT_ABANDONED)
        trc::g_lockAbandoned = true;
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

// Call it only after TrcLock returned TRUE, from the same thread: a mutex belongs to the thread
// that waited for it.
void TrcUnlock() {
    if (s_mutex != nullptr)
        ReleaseMutex(s_mutex);
}

// The trace lock is taken before g_settingsLock, and TrcStop keeps the same order; reversing it in
// one place could deadlock the two. A start without the trace lock still reads the settings, but
// puts off choosing the files or attaching the ring. errno is restored so that the traced program
// does not see it change.
void TrcStart(const SECURITY_ATTRIBUTES* sa) {
    const int savedErrno = errno;
    createSharedObjects(sa);
    const BOOL locked = TrcLock();
    std::lock_guard<std::mutex> settings(trc::g_settingsLock);
    // A change made while the settings are read is caught by the next trace point.
    const std::uint32_t count = *g_pTrcChangeCount;

    // Defaults go in before ReadSettings, so that values of an earlier start do not linger.
    g_trcLevelMask = 0;
    g_facility.format = TRC_FORMAT_STANDARD;
    g_facility.consultSeconds = 0;
    g_facility.output = TRC_OUTPUT_FILE;
    LARGE_INTEGER frequency{};
    // Falls back to 1, so the stored frequency is never zero.
    const std::uint64_t hz = QueryPerformanceFrequency(&frequency) && frequency.QuadPart > 0
                                 ? static_cast<std::uint64_t>(frequency.QuadPart)
                                 : 1;
    if (g_facility.counterFrequency.load(std::memory_order_relaxed) != hz)
        g_facility.counterFrequency = hz;
    for (TrcPatternList& list : g_facility.lists)
        list.clear();
    trc::ResetEngineReports();

    trc::ReadSettings();
    // Overrides the levels just read. It must come before the output is prepared, because
    // PrepareFile creates no shared file state while the mask is 0.
    if (trc::g_objectRefused)
        g_trcLevelMask = 0;

    const int output = g_facility.output;
    // Outputs no longer chosen are let go before the chosen one is set up. The chosen one is
    // spared, so a restart that stays with FILE keeps its shared file state mapped.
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

    // Stores the count taken before the read, not the present one: if it went from 5 to 6 during
    // ReadSettings, 5 stays here and differs from the shared 6.
    g_trcSeenCount = count;
    trc::UpdateGates();
    g_facility.lastRead = g_facility.consultSeconds != 0 ? trc::CalendarNow() : 0;
    // The release order comes after the settings are stored: a thread that sees the new epoch with
    // an acquire load also sees them.
    g_facility.epoch.fetch_add(1, std::memory_order_release);
    if (locked)
        TrcUnlock();
    errno = savedErrno;
}

// Lets the outputs go while the trace lock is held if it can be had, and goes on without it
// otherwise. The mutex itself is closed only after TrcUnlock, which needs s_mutex to release it.
void TrcStop() {
    const int savedErrno = errno;
    // The test of s_mutex keeps TrcLock from creating a mutex just for the stop.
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
        // The null is published before the handle is closed, so a TrcLock that begins later does
        // not load a closed handle.
        __atomic_store_n(&s_mutex, static_cast<HANDLE>(nullptr), __ATOMIC_RELEASE);
        CloseHandle(m);
    }
    // After the stop trace points stay quiet until the next start.
    g_pTrcChangeCount = &trc::g_ownChangeCount;
    g_trcLevelMask = 0;
    g_trcSeenCount = trc::g_ownChangeCount;
    trc::UpdateGates();
    // Must follow the change of g_pTrcChangeCount above, which until then may point into this
    // view; trace points would otherwise read unmapped memory.
    trc::ReleaseView(s_sectionView, s_section);
    errno = savedErrno;
}

// TrcStop runs before g_settingsLock is taken because it locks that mutex itself, and a std::mutex
// must not be locked twice by one thread.
void TrcReset() {
    TrcStop();
    std::lock_guard<std::mutex> settings(trc::g_settingsLock);
    s_mutexFailed = false;
    trc::ResetKeptSettings();
    trc::ClearFileBase();
    g_facility.format = TRC_FORMAT_STANDARD;
    g_facility.output = TRC_OUTPUT_FILE;
    g_facility.consultSeconds = 0;
    g_facility.lastRead = 0;
    for (TrcPatternList& list : g_facility.lists)
        list.clear();
    // Unlike the stop, which ends with mask 0, this leaves all 32 level bits set.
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
