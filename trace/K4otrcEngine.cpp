// The K4TRACEENGINE output: K4TraceEngineX below the common program files folder, opened at the
// first line, one packet per line.
#include "K4otrcEngine.h"

#include <cstdint>
#include <cstring>
#include <string>

#include "K4TraceEngine.h"
#include "K4otrcOutput.h"
#include "platform/win/Library.h"
#include "platform/win/Paths.h"

namespace trc {

namespace {

// Hands trace lines to an engine library loaded at run time. LoadEngine loads it and resolves its
// entry points, WriteEngineLine opens a session on the first line and then sends packets, and
// UnloadEngine ends both. They share the module-wide pointers and flags below and take no lock
// themselves. Without a loaded engine, lines are dropped.
constexpr const char* kEngineDir = "/Korvant/Automation/TraceEngine/bin/";
// K4TraceEngineX.dll of the original platform.
constexpr const char* kEngineLibrary = "K4TraceEngineX.so";
constexpr const char* kEngineSettingsDir = "/Korvant/k4dos/meta/trace/Settings/";
constexpr const char* kEngineSettingsFile = "K4sdd_TraceSettings.xml";
constexpr const char* kEngineMetaInfoFile = "K4sdd_TraceMetaInfo.xml";
constexpr const char* kEngineVersion = "1.0.0.0";
constexpr unsigned char kEnginePacketKind[2] = {0x00, 0x47};

constexpr DWORD kEventEngineNotFound = 0xC0001400;
constexpr DWORD kEventEntryMissing = 0xC0001401;
constexpr DWORD kEventEngineFailed = 0x80001402;

HMODULE s_engine = nullptr;
TraceOpenA_t s_traceOpen = nullptr;
TraceWrite_t s_traceWrite = nullptr;
TraceCommand_t s_traceCommand = nullptr;
TraceClose_t s_traceClose = nullptr;
void* s_engineHandle = nullptr;
bool s_engineOpened = false;
// Each flag limits its kind of failure to one event until ResetEngineReports; unloading leaves
// both set.
bool s_engineOpenReported = false;
bool s_engineWriteReported = false;
std::string s_engineSettingsDir;

} // namespace

void UnloadEngine() {
    // The close must precede FreeLibrary, because s_traceClose points into the library's code.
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

void LoadEngine() {
    if (s_engine != nullptr)
        return;
    const std::string common = K4CommonFilesFolder();
    const std::string path = common + kEngineDir + kEngineLibrary;
    // Kept beyond this call because the session is opened later, in WriteEngineLine.
    s_engineSettingsDir = common + kEngineSettingsDir;
    HMODULE lib = LoadLibraryA(path.c_str());
    if (lib == nullptr) {
        ReportEvent(kEventEngineNotFound, path.c_str(), nullptr);
        return;
    }
    static const char* const names[] = {"TraceOpenA", "TraceWrite", "TraceCommand", "TraceClose"};
    FARPROC entries[4] = {};
    for (int i = 0; i < 4; ++i) {
        entries[i] = GetProcAddress(lib, names[i]);
        if (entries[i] == nullptr) {
            ReportEvent(kEventEntryMissing, names[i], nullptr);
            FreeLibrary(lib);
            return;
        }
    }
    // Set only once all four entries are found, so a non-null s_engine guarantees usable function
    // pointers; WriteEngineLine relies on this.
    s_engine = lib;
    s_traceOpen = reinterpret_cast<TraceOpenA_t>(entries[0]);
    s_traceWrite = reinterpret_cast<TraceWrite_t>(entries[1]);
    s_traceCommand = reinterpret_cast<TraceCommand_t>(entries[2]);
    s_traceClose = reinterpret_cast<TraceClose_t>(entries[3]);
}

void ResetEngineReports() {
    s_engineOpenReported = false;
    s_engineWriteReported = false;
}

void WriteEngineLine(const char* line, int length) {
    if (s_engine == nullptr)
        return;
    if (!s_engineOpened) {
        // A failed open loses this line but leaves s_engineOpened false, so the next line tries
        // again.
        if (s_traceOpen(kEngineMetaInfoFile, kEngineSettingsFile, s_engineSettingsDir.c_str(), nullptr,
                        kEngineVersion, &s_engineHandle) != 0) {
            if (!s_engineOpenReported)
                ReportEvent(kEventEngineFailed, "TraceOpenA", line);
            s_engineOpenReported = true;
            return;
        }
        s_engineOpened = true;
    }
    unsigned char packet[4 + kOutputMaxLine];
    // Longer lines are cut to the room left behind the four header bytes.
    const std::size_t n =
        static_cast<std::size_t>(length) < kOutputMaxLine ? static_cast<std::size_t>(length) : kOutputMaxLine;
    packet[0] = kEnginePacketKind[0];
    packet[1] = kEnginePacketKind[1];
    // Low byte first: a 300-byte line (0x012C) gives 0x2C, 0x01, and the packet length passed on
    // is 304.
    packet[2] = static_cast<unsigned char>(n & 0xFF);
    packet[3] = static_cast<unsigned char>((n >> 8) & 0xFF);
    std::memcpy(packet + 4, line, n);
    // A failed write keeps the session open, and later lines are still sent.
    if (s_traceWrite(s_engineHandle, 0, 1, packet, static_cast<std::uint32_t>(n + 4)) != 0) {
        if (!s_engineWriteReported)
            ReportEvent(kEventEngineFailed, "TraceWrite", line);
        s_engineWriteReported = true;
    }
}

} // namespace trc
