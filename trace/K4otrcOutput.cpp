// Start and stop of the trace facility, its settings, the objects shared by all tracing processes
// (lock, section with the change count, ring) and the writers of the output kinds.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

#include "K4TraceEngine.h"
#include "K4otrcState.h"
#include "platform/win/DebugOutput.h"
#include "platform/win/Device.h"
#include "platform/win/EventLog.h"
#include "platform/win/LastError.h"
#include "platform/win/Library.h"
#include "platform/win/NamedObject.h"
#include "platform/win/Paths.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/SysInfo.h"

using trc::g_facility;

namespace {

constexpr const char* kMutexName = "Global\\K4TRACE_MUTEX";
constexpr const char* kSectionName = "Global\\K4TRACE_SECTION";
constexpr const char* kRingName = "Global\\K4SDD_Trace";
// Which trace file is current and how long it is, so that every process sees a rotation at once
// while it keeps its file open.
constexpr const char* kFileStateName = "Global\\K4TRACE_FILES";
constexpr const char* kSettingsKey = "Software\\Korvant\\Norix\\TrcParams";
constexpr DWORD kLockTimeoutMs = 10000;
constexpr DWORD kSettingBytes = 260;

constexpr std::uint32_t kDefaultSmSize = 2000000;
constexpr std::uint32_t kDefaultBytesPerFile = 2097152;

constexpr std::uint32_t kRingHeaderBytes = 64;
constexpr std::uint32_t kRingSpareBytes = 4;
constexpr std::uint32_t kRingVersion = 1;
enum RingField {
    kRingWriteOffset = 0,
    kRingDataSize,
    kRingWrapCount,
    kRingEnabled,
    kRingAttached,
    kRingVersionField
};

constexpr DWORD kVxdWriteLine = 2;
constexpr const char* kVxdDevice = "\\\\.\\K4ONLINX.VXD";
constexpr const char* kVxdNoIoctl = "Unable to open VxD, device does not support DeviceIOCTL";
constexpr const char* kVxdOpenFailed = "Unable to open VxD, got error code !";
constexpr const char* kPipeMessage = "Fehler im ORVEX-Tracesystem, bitte wenden Sie sich an den Hersteller !";

constexpr const char* kEngineDir = "/Korvant/Automation/TraceEngine/bin/";
// K4TraceEngineX.dll of the original platform.
constexpr const char* kEngineLibrary = "K4TraceEngineX.so";
constexpr const char* kEngineSettingsDir = "/Korvant/k4dos/meta/trace/Settings/";
constexpr const char* kEngineSettingsFile = "K4sdd_TraceSettings.xml";
constexpr const char* kEngineMetaInfoFile = "K4sdd_TraceMetaInfo.xml";
constexpr const char* kEngineVersion = "1.0.0.0";
constexpr std::size_t kEngineMaxLine = 389;
constexpr unsigned char kEnginePacketKind[2] = {0x00, 0x47};

constexpr const char* kEventSource = "K4otrc";
constexpr WORD kEventCategory = 1;
constexpr DWORD kEventEngineNotFound = 0xC0001400;
constexpr DWORD kEventEntryMissing = 0xC0001401;
constexpr DWORD kEventEngineFailed = 0x80001402;

struct SharedFileState {
    std::uint32_t version; // 1 once a process has chosen the current file
    std::uint32_t generation;
    std::uint32_t current; // 1 or 2
    std::uint32_t reserved;
    std::uint64_t size; // of the current file
    char base[4096];
};

// Process objects.
std::mutex s_createLock;
HANDLE s_mutex = nullptr;
// A lock that could not be made is tried again at the next start only, not at every trace point:
// opening one that its creator left half made waits for it.
bool s_mutexFailed = false;
HANDLE s_section = nullptr;
void* s_sectionView = nullptr;

// Settings kept from one read to the next.
std::uint32_t s_smSize = kDefaultSmSize;
std::uint32_t s_bytesPerFile = kDefaultBytesPerFile;
std::string s_path;
std::string s_fileName;
bool s_pathRead = false;
bool s_fileNameRead = false;
std::string s_fileBase;

// FILE
HANDLE s_fileStateMapping = nullptr;
SharedFileState* s_fileState = nullptr;
HANDLE s_file = INVALID_HANDLE_VALUE;
int s_fileCurrent = 1; // used when the shared file state is not available
std::uint32_t s_fileGeneration = 0;

// SM
HANDLE s_ring = nullptr;
unsigned char* s_ringView = nullptr;
std::uint64_t s_ringMapSize = 0;
DWORD s_ringPid = 0; // a forked child shares the view but not the attachment

// VXD
HANDLE s_device = INVALID_HANDLE_VALUE;

// K4TRACEENGINE
HMODULE s_engine = nullptr;
TraceOpenA_t s_traceOpen = nullptr;
TraceWrite_t s_traceWrite = nullptr;
TraceCommand_t s_traceCommand = nullptr;
TraceClose_t s_traceClose = nullptr;
void* s_engineHandle = nullptr;
bool s_engineOpened = false;
bool s_engineOpenReported = false;
bool s_engineWriteReported = false;
std::string s_engineSettingsDir;

void debugf(const char* fmt, long value) {
    char text[160];
    std::snprintf(text, sizeof text, fmt, static_cast<int>(value));
    OutputDebugStringA(text);
}

void reportEvent(DWORD id, const char* first, const char* second) {
    HANDLE source = RegisterEventSourceA(nullptr, kEventSource);
    if (source == nullptr)
        return;
    const char* strings[2] = {first, second};
    ReportEventA(source, EVENTLOG_ERROR_TYPE, kEventCategory, id, nullptr, second != nullptr ? 2 : 1, 0,
                 strings, nullptr);
    DeregisterEventSource(source);
}

// An error line "E <text>" to the current output; for the device it also goes to the debugger,
// since the output that failed cannot carry its own complaint.
void errorLine(const char* text, bool alsoToDebugger) {
    char line[256];
    const int n = std::snprintf(line, sizeof line, "E %s", text);
    TrcOutput(line, n);
    if (alsoToDebugger) {
        std::string copy = std::string(line) + "\n";
        OutputDebugStringA(copy.c_str());
    }
}

// ---- settings ------------------------------------------------------------------------------

bool readSetting(HKEY key, const char* name, char (&value)[kSettingBytes + 1]) {
    DWORD type = 0;
    DWORD size = kSettingBytes;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    value[size < kSettingBytes ? size : kSettingBytes] = '\0';
    return value[0] != '\0';
}

bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

int outputKindOf(const char* name) {
    static const struct {
        const char* name;
        int kind;
    } kinds[] = {{"VXD", TRC_OUTPUT_VXD},   {"COM1", TRC_OUTPUT_COM1},           {"COM2", TRC_OUTPUT_COM2},
                 {"PIPE", TRC_OUTPUT_PIPE}, {"FILE", TRC_OUTPUT_FILE},           {"SM", TRC_OUTPUT_SM},
                 {"DBG", TRC_OUTPUT_DBG},   {"K4TRACEENGINE", TRC_OUTPUT_ENGINE}};
    for (const auto& k : kinds)
        if (sameIgnoringCase(name, k.name))
            return k.kind;
    return TRC_OUTPUT_FILE;
}

std::uint32_t positiveOr(const char* text, std::uint32_t previous) {
    char* end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    return v > 0 && v <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(v) : previous;
}

void readSettings() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char v[kSettingBytes + 1];
    if (readSetting(key, "Consult", v))
        g_facility.consultSeconds = static_cast<int>(std::strtol(v, nullptr, 10));
    if (readSetting(key, "FctName", v))
        g_facility.lists[trc::kListFctName].assign(v);
    if (readSetting(key, "Format", v))
        g_facility.format = std::strcmp(v, "SHORT") == 0  ? TRC_FORMAT_SHORT
                            : std::strcmp(v, "TIME") == 0 ? TRC_FORMAT_TIME
                            : std::strcmp(v, "TEXT") == 0 ? TRC_FORMAT_TEXT
                                                          : TRC_FORMAT_STANDARD;
    if (readSetting(key, "Level", v))
        g_trcLevelMask = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 0));
    if (readSetting(key, "Module", v))
        g_facility.lists[trc::kListModule].assign(v);
    if (readSetting(key, "String", v))
        g_facility.lists[trc::kListString].assign(v);
    if (readSetting(key, "TraceId", v))
        g_facility.lists[trc::kListTraceId].assign(v);
    if (readSetting(key, "Output", v))
        g_facility.output = outputKindOf(v);
    if (readSetting(key, "sm_size", v))
        s_smSize = positiveOr(v, s_smSize);
    if (readSetting(key, "Byte/File", v))
        s_bytesPerFile = positiveOr(v, s_bytesPerFile);
    if (readSetting(key, "Path", v)) {
        s_path = v;
        s_pathRead = true;
    }
    if (readSetting(key, "FileName", v)) {
        s_fileName = v;
        s_fileNameRead = true;
    }
    RegCloseKey(key);
}

// The trace file name without its number: the folder with a separator at its end, then the file
// name up to its first dot.
std::string traceFileBase() {
    std::string win;
    if (!s_pathRead && !s_fileNameRead) {
        win = "C:\\TMP\\K4FILE";
    } else {
        win = s_path.empty() ? std::string("C:\\Tmp\\") : s_path;
        if (win.back() != '\\' && win.back() != '/')
            win += '\\';
        const std::string name = s_fileName.substr(0, s_fileName.find('.'));
        win += name.empty() ? std::string("K4File") : name;
    }
    return K4PosixPath(win);
}

// ---- FILE ----------------------------------------------------------------------------------

std::string traceFileName(int number) {
    return s_fileBase + std::to_string(number) + ".TRC";
}

// Opens a trace file for appending, never through a symbolic link and only as a regular file (a
// fixed name in a shared folder must not let another user point the trace elsewhere).
HANDLE openTraceFile(int number, std::uint64_t& size) {
    const HANDLE file =
        CreateFileA(traceFileName(number).c_str(), FILE_APPEND_DATA,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return INVALID_HANDLE_VALUE;
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file, &length)) {
        CloseHandle(file);
        return INVALID_HANDLE_VALUE;
    }
    size = static_cast<std::uint64_t>(length.QuadPart);
    return file;
}

// The name's own size and time: a link at a trace file's name is looked at, not followed.
bool fileSize(int number, std::uint64_t& size, FILETIME* written = nullptr) {
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(traceFileName(number).c_str(), GetFileExInfoStandard, &data))
        return false;
    size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    if (written != nullptr)
        *written = data.ftLastWriteTime;
    return true;
}

// Both files: the one written last (file 1 when they tie); only file 2: file 2; else file 1.
int findCurrentFile() {
    std::uint64_t size = 0;
    FILETIME t1;
    FILETIME t2;
    const bool has1 = fileSize(1, size, &t1);
    const bool has2 = fileSize(2, size, &t2);
    if (has1 && has2)
        return CompareFileTime(&t2, &t1) > 0 ? 2 : 1;
    return has2 ? 2 : 1;
}

// Opens the current file; one that is already above the limit hands over to the other one, and
// when that is full too the first one starts anew.
HANDLE openCurrentFile(int& current, std::uint64_t& size) {
    HANDLE file = openTraceFile(current, size);
    if (file != INVALID_HANDLE_VALUE && size > s_bytesPerFile) {
        CloseHandle(file);
        const int first = current;
        current = 3 - current;
        file = openTraceFile(current, size);
        if (file != INVALID_HANDLE_VALUE && size > s_bytesPerFile) {
            CloseHandle(file);
            current = first;
            DeleteFileA(traceFileName(current).c_str());
            file = openTraceFile(current, size);
        }
    }
    return file;
}

// After a line: a file above the limit hands over to the other one, which is emptied if full.
void rotateAfterWrite(int& current, std::uint64_t size) {
    if (size <= s_bytesPerFile)
        return;
    current = 3 - current;
    std::uint64_t otherSize = 0;
    if (fileSize(current, otherSize) && otherSize > s_bytesPerFile)
        DeleteFileA(traceFileName(current).c_str());
}

bool writeAll(HANDLE file, const char* data, std::size_t n) {
    DWORD written = 0;
    return WriteFile(file, data, static_cast<DWORD>(n), &written, nullptr) != FALSE;
}

void closeTraceFile() {
    if (s_file != INVALID_HANDLE_VALUE)
        CloseHandle(s_file);
    s_file = INVALID_HANDLE_VALUE;
}

// Without the shared state every line opens, appends and closes, which shares rotation through
// the files themselves.
void writeFileLineAlone(const char* text, std::size_t n) {
    std::uint64_t size = 0;
    const HANDLE file = openCurrentFile(s_fileCurrent, size);
    if (file == INVALID_HANDLE_VALUE)
        return;
    if (writeAll(file, text, n))
        size += n;
    CloseHandle(file);
    rotateAfterWrite(s_fileCurrent, size);
}

void writeFileLine(const char* line, int length) {
    char text[kEngineMaxLine + 4];
    const std::size_t n =
        static_cast<std::size_t>(length) < kEngineMaxLine ? static_cast<std::size_t>(length) : kEngineMaxLine;
    std::memcpy(text, line, n);
    text[n] = '\n';
    SharedFileState* st = s_fileState;
    if (st == nullptr) {
        writeFileLineAlone(text, n + 1);
        return;
    }
    if (st->version != 1 || std::strncmp(st->base, s_fileBase.c_str(), sizeof st->base) != 0) {
        // First user of these files, or the settings named other files: choose the current one.
        std::snprintf(st->base, sizeof st->base, "%s", s_fileBase.c_str());
        st->current = static_cast<std::uint32_t>(findCurrentFile());
        st->version = 1;
        ++st->generation;
        closeTraceFile();
    }
    if (s_file == INVALID_HANDLE_VALUE || s_fileGeneration != st->generation) {
        closeTraceFile();
        int current = st->current == 2 ? 2 : 1;
        std::uint64_t size = 0;
        s_file = openCurrentFile(current, size);
        if (s_file == INVALID_HANDLE_VALUE)
            return;
        if (static_cast<std::uint32_t>(current) != st->current) {
            st->current = static_cast<std::uint32_t>(current);
            ++st->generation;
        }
        st->size = size;
        s_fileGeneration = st->generation;
    }
    if (writeAll(s_file, text, n + 1))
        st->size += n + 1;
    if (st->size > s_bytesPerFile) {
        int current = static_cast<int>(st->current);
        rotateAfterWrite(current, st->size);
        st->current = static_cast<std::uint32_t>(current);
        ++st->generation;
        closeTraceFile();
    }
}

void prepareFile() {
    closeTraceFile();
    s_fileBase = traceFileBase();
    // A process that traces nothing leaves no shared object behind; the next settings read that
    // turns a level on comes here again.
    if (s_fileState == nullptr && g_trcLevelMask != 0) {
        HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(SharedFileState), kFileStateName);
        void* view = h != nullptr && GetFileMappingSize(h) >= sizeof(SharedFileState)
                         ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, sizeof(SharedFileState))
                         : nullptr;
        if (view == nullptr) {
            if (h != nullptr)
                CloseHandle(h);
        } else {
            s_fileStateMapping = h;
            s_fileState = static_cast<SharedFileState*>(view);
        }
    }
    // Every start chooses the current file from the files themselves; a process that keeps its file
    // open sees the choice through the generation.
    const int current = findCurrentFile();
    if (s_fileState == nullptr) {
        s_fileCurrent = current;
        return;
    }
    SharedFileState* st = s_fileState;
    if (st->version != 1 || st->current != static_cast<std::uint32_t>(current) ||
        std::strncmp(st->base, s_fileBase.c_str(), sizeof st->base) != 0) {
        std::snprintf(st->base, sizeof st->base, "%s", s_fileBase.c_str());
        st->current = static_cast<std::uint32_t>(current);
        st->version = 1;
        ++st->generation;
    }
}

// Unmaps a view and closes its mapping; either may be missing.
template <class View> void releaseView(View*& view, HANDLE& mapping) {
    if (view != nullptr)
        UnmapViewOfFile(view);
    if (mapping != nullptr)
        CloseHandle(mapping);
    view = nullptr;
    mapping = nullptr;
}

void releaseFile() {
    closeTraceFile();
    releaseView(s_fileState, s_fileStateMapping);
}

// ---- SM ------------------------------------------------------------------------------------

std::uint32_t* ringHeader() {
    return reinterpret_cast<std::uint32_t*>(s_ringView);
}

// A header is trusted only when the data area it claims lies inside what is mapped.
bool ringFits(const std::uint32_t* h, std::uint64_t mapSize) {
    return mapSize >= kRingHeaderBytes &&
           kRingHeaderBytes + static_cast<std::uint64_t>(h[kRingDataSize]) + kRingSpareBytes <= mapSize &&
           h[kRingWriteOffset] <= h[kRingDataSize];
}

void attachRing(const SECURITY_ATTRIBUTES* sa) {
    if (s_ringView != nullptr)
        return;
    const std::uint64_t want = static_cast<std::uint64_t>(s_smSize) + kRingHeaderBytes + kRingSpareBytes;
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, sa, PAGE_READWRITE, static_cast<DWORD>(want >> 32),
                                  static_cast<DWORD>(want), kRingName);
    if (h == nullptr)
        return;
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    const std::uint64_t mapSize = GetFileMappingSize(h);
    void* view = mapSize >= kRingHeaderBytes ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    if (view == nullptr) {
        CloseHandle(h);
        return;
    }
    auto* hdr = static_cast<std::uint32_t*>(view);
    if (!existed) {
        std::memset(hdr, 0, kRingHeaderBytes);
        hdr[kRingDataSize] = s_smSize;
        hdr[kRingEnabled] = 1;
        hdr[kRingAttached] = 1;
        hdr[kRingVersionField] = kRingVersion;
    } else if (hdr[kRingVersionField] == kRingVersion) {
        ++hdr[kRingAttached];
    } else {
        UnmapViewOfFile(view);
        CloseHandle(h);
        return;
    }
    s_ring = h;
    s_ringView = static_cast<unsigned char*>(view);
    s_ringMapSize = mapSize;
    s_ringPid = GetCurrentProcessId();
}

void detachRing() {
    if (s_ringView == nullptr)
        return;
    std::uint32_t* hdr = ringHeader();
    if (s_ringPid == GetCurrentProcessId() && hdr[kRingAttached] > 0)
        --hdr[kRingAttached];
    releaseView(s_ringView, s_ring);
    s_ringMapSize = 0;
}

std::uint32_t ringCopy(unsigned char* data, std::uint32_t size, std::uint32_t offset, const char* src,
                       std::uint32_t n) {
    const std::uint32_t first = n < size - offset ? n : size - offset;
    std::memcpy(data + offset, src, first);
    std::memcpy(data, src + first, n - first);
    offset += n;
    return offset >= size ? offset - size : offset;
}

void writeRingLine(const char* line, int length) {
    if (s_ringView == nullptr)
        return;
    std::uint32_t* hdr = ringHeader();
    if (hdr[kRingEnabled] == 0 || !ringFits(hdr, s_ringMapSize))
        return;
    const std::uint32_t size = hdr[kRingDataSize];
    const std::uint32_t n = static_cast<std::uint32_t>(length);
    if (size == 0 || n + 2 > size)
        return;
    unsigned char* data = s_ringView + kRingHeaderBytes;
    std::uint32_t offset = hdr[kRingWriteOffset];
    if (offset == size)
        offset = 0;
    const std::uint32_t start = offset;
    offset = ringCopy(data, size, offset, line, n);
    offset = ringCopy(data, size, offset, "\r\n", 2);
    if (offset <= start && hdr[kRingWrapCount] != 0xFFFFFFFFu)
        ++hdr[kRingWrapCount];
    hdr[kRingWriteOffset] = offset;
}

// ---- VXD -----------------------------------------------------------------------------------

void openDevice() {
    if (s_device != INVALID_HANDLE_VALUE)
        return;
    s_device = CreateFileA(kVxdDevice, 0, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    if (s_device == INVALID_HANDLE_VALUE)
        errorLine(GetLastError() == static_cast<DWORD>(ERROR_NOT_SUPPORTED) ? kVxdNoIoctl : kVxdOpenFailed,
                  true);
}

void closeDevice() {
    if (s_device != INVALID_HANDLE_VALUE)
        CloseHandle(s_device);
    s_device = INVALID_HANDLE_VALUE;
}

// ---- K4TRACEENGINE -------------------------------------------------------------------------

void unloadEngine() {
    if (s_engineOpened && s_traceClose != nullptr)
        s_traceClose(s_engineHandle);
    if (s_engine != nullptr)
        FreeLibrary(s_engine);
    s_engine = nullptr;
    s_traceOpen = nullptr;
    s_traceWrite = nullptr;
    s_traceCommand = nullptr;
    s_traceClose = nullptr;
    s_engineHandle = nullptr;
    s_engineOpened = false;
}

void loadEngine() {
    if (s_engine != nullptr)
        return;
    const std::string common = K4CommonFilesFolder();
    const std::string path = common + kEngineDir + kEngineLibrary;
    s_engineSettingsDir = common + kEngineSettingsDir;
    HMODULE lib = LoadLibraryA(path.c_str());
    if (lib == nullptr) {
        reportEvent(kEventEngineNotFound, path.c_str(), nullptr);
        return;
    }
    static const char* const names[] = {"TraceOpenA", "TraceWrite", "TraceCommand", "TraceClose"};
    FARPROC entries[4] = {};
    for (int i = 0; i < 4; ++i) {
        entries[i] = GetProcAddress(lib, names[i]);
        if (entries[i] == nullptr) {
            reportEvent(kEventEntryMissing, names[i], nullptr);
            FreeLibrary(lib);
            return;
        }
    }
    s_engine = lib;
    s_traceOpen = reinterpret_cast<TraceOpenA_t>(entries[0]);
    s_traceWrite = reinterpret_cast<TraceWrite_t>(entries[1]);
    s_traceCommand = reinterpret_cast<TraceCommand_t>(entries[2]);
    s_traceClose = reinterpret_cast<TraceClose_t>(entries[3]);
}

void writeEngineLine(const char* line, int length) {
    if (s_engine == nullptr)
        return;
    if (!s_engineOpened) {
        if (s_traceOpen(kEngineMetaInfoFile, kEngineSettingsFile, s_engineSettingsDir.c_str(), nullptr,
                        kEngineVersion, &s_engineHandle) != 0) {
            if (!s_engineOpenReported)
                reportEvent(kEventEngineFailed, "TraceOpenA", line);
            s_engineOpenReported = true;
            return;
        }
        s_engineOpened = true;
    }
    unsigned char packet[4 + kEngineMaxLine];
    const std::size_t n =
        static_cast<std::size_t>(length) < kEngineMaxLine ? static_cast<std::size_t>(length) : kEngineMaxLine;
    packet[0] = kEnginePacketKind[0];
    packet[1] = kEnginePacketKind[1];
    packet[2] = static_cast<unsigned char>(n & 0xFF);
    packet[3] = static_cast<unsigned char>((n >> 8) & 0xFF);
    std::memcpy(packet + 4, line, n);
    if (s_traceWrite(s_engineHandle, 0, 1, packet, static_cast<std::uint32_t>(n + 4)) != 0) {
        if (!s_engineWriteReported)
            reportEvent(kEventEngineFailed, "TraceWrite", line);
        s_engineWriteReported = true;
    }
}

// ---- start -------------------------------------------------------------------------------------

void createSharedObjects(const SECURITY_ATTRIBUTES* sa) {
    std::lock_guard<std::mutex> g(s_createLock);
    if (s_mutex == nullptr) {
        __atomic_store_n(&s_mutex, CreateMutexA(sa, FALSE, kMutexName), __ATOMIC_RELEASE);
        s_mutexFailed = s_mutex == nullptr;
        if (s_mutexFailed)
            debugf("ERROR: Can't create K4TRC_MUTEX, GetLastError()=%d \n", GetLastError());
    }
    if (s_section == nullptr) {
        HANDLE h = OpenFileMappingA(FILE_MAP_WRITE, FALSE, kSectionName);
        if (h == nullptr)
            h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(std::uint32_t),
                                   kSectionName);
        void* view = h != nullptr && GetFileMappingSize(h) >= sizeof(std::uint32_t)
                         ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, sizeof(std::uint32_t))
                         : nullptr;
        if (view == nullptr) {
            const DWORD error = GetLastError();
            if (h != nullptr)
                CloseHandle(h);
            debugf("ERROR: Can't create K4TRC_SECTION, GetLastError()=%d \n", error);
        } else {
            s_section = h;
            s_sectionView = view;
            g_pTrcChangeCount = static_cast<const volatile std::uint32_t*>(view);
        }
    }
}

} // namespace

BOOL TrcLock() {
    HANDLE m = __atomic_load_n(&s_mutex, __ATOMIC_ACQUIRE);
    if (m == nullptr) {
        std::lock_guard<std::mutex> g(s_createLock);
        if (s_mutex == nullptr && !s_mutexFailed) {
            __atomic_store_n(&s_mutex, CreateMutexA(nullptr, FALSE, kMutexName), __ATOMIC_RELEASE);
            s_mutexFailed = s_mutex == nullptr;
        }
        m = s_mutex;
        if (m == nullptr)
            return FALSE;
    }
    const DWORD r = WaitForSingleObject(m, kLockTimeoutMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

void TrcUnlock() {
    if (s_mutex != nullptr)
        ReleaseMutex(s_mutex);
}

void TrcStart(const SECURITY_ATTRIBUTES* sa) {
    const int savedErrno = errno;
    createSharedObjects(sa);
    const BOOL locked = TrcLock();
    // A change made while the settings are read is caught by the next trace point.
    const std::uint32_t count = *g_pTrcChangeCount;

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
    s_engineOpenReported = false;
    s_engineWriteReported = false;

    readSettings();

    const int output = g_facility.output;
    if (output != TRC_OUTPUT_SM)
        detachRing();
    if (output != TRC_OUTPUT_VXD)
        closeDevice();
    if (output != TRC_OUTPUT_ENGINE)
        unloadEngine();
    if (output != TRC_OUTPUT_FILE)
        releaseFile();
    switch (output) {
    case TRC_OUTPUT_VXD:
        openDevice();
        break;
    case TRC_OUTPUT_FILE:
        if (locked)
            prepareFile();
        break;
    case TRC_OUTPUT_SM:
        if (locked)
            attachRing(sa);
        break;
    case TRC_OUTPUT_ENGINE:
        loadEngine();
        break;
    case TRC_OUTPUT_PIPE:
        errorLine(kPipeMessage, false);
        break;
    default:
        break;
    }

    g_trcSeenCount = count;
    g_facility.lastRead = g_facility.consultSeconds != 0 ? trc::CalendarNow() : 0;
    g_facility.epoch.fetch_add(1, std::memory_order_release);
    if (locked)
        TrcUnlock();
    errno = savedErrno;
}

void TrcStop() {
    const int savedErrno = errno;
    const BOOL locked = s_mutex != nullptr && TrcLock();
    detachRing();
    closeDevice();
    unloadEngine();
    releaseFile();
    if (locked)
        TrcUnlock();
    std::lock_guard<std::mutex> g(s_createLock);
    if (s_mutex != nullptr) {
        HANDLE m = s_mutex;
        __atomic_store_n(&s_mutex, static_cast<HANDLE>(nullptr), __ATOMIC_RELEASE);
        CloseHandle(m);
    }
    // After the stop trace points stay quiet until the next start.
    g_pTrcChangeCount = &trc::g_ownChangeCount;
    g_trcLevelMask = 0;
    g_trcSeenCount = trc::g_ownChangeCount;
    releaseView(s_sectionView, s_section);
    errno = savedErrno;
}

void TrcReset() {
    TrcStop();
    s_mutexFailed = false;
    s_smSize = kDefaultSmSize;
    s_bytesPerFile = kDefaultBytesPerFile;
    s_path.clear();
    s_fileName.clear();
    s_pathRead = false;
    s_fileNameRead = false;
    s_fileBase.clear();
    g_facility.format = TRC_FORMAT_STANDARD;
    g_facility.output = TRC_OUTPUT_FILE;
    g_facility.consultSeconds = 0;
    g_facility.lastRead = 0;
    for (TrcPatternList& list : g_facility.lists)
        list.clear();
    g_trcLevelMask = 0xFFFFFFFFu;
    g_trcSeenCount = 0;
}

void TrcOutput(const char* line, int length) {
    if (line == nullptr || length < 0)
        return;
    switch (g_facility.output) {
    case TRC_OUTPUT_VXD:
        if (s_device != INVALID_HANDLE_VALUE)
            DeviceIoControl(s_device, kVxdWriteLine, const_cast<char*>(line), static_cast<DWORD>(length) + 1,
                            nullptr, 0, nullptr, nullptr);
        break;
    case TRC_OUTPUT_FILE:
        writeFileLine(line, length);
        break;
    case TRC_OUTPUT_SM:
        writeRingLine(line, length);
        break;
    case TRC_OUTPUT_DBG: {
        char text[kEngineMaxLine + 4];
        const std::size_t n = static_cast<std::size_t>(length) < kEngineMaxLine
                                  ? static_cast<std::size_t>(length)
                                  : kEngineMaxLine;
        std::memcpy(text, line, n);
        text[n] = '\n';
        text[n + 1] = '\0';
        OutputDebugStringA(text);
        break;
    }
    case TRC_OUTPUT_ENGINE:
        writeEngineLine(line, length);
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
    v.smSize = s_smSize;
    v.bytesPerFile = s_bytesPerFile;
    if (s_fileBase.empty())
        s_fileBase = traceFileBase();
    v.fileBase = s_fileBase.c_str();
    for (int i = 0; i < 4; ++i)
        v.patternCounts[i] = g_facility.lists[i].size();
    return v;
}
