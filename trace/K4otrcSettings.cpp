// Reading the trace settings from the registry key TrcParams.
#include "K4otrcSettings.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>

#include "K4otrcShared.h"
#include "K4otrcState.h"
#include "platform/win/Paths.h"
#include "platform/win/Registry.h"

namespace trc {

// Turns the values of one registry key into the running trace configuration. A read writes
// filters, format, level mask and output straight into the shared facility state, while ring size,
// file size, path and file name go to g_kept, where they outlast a later read that lacks them. The
// trace file base is then built from g_kept on request, so it reflects the reads done so far.
// Nothing here takes a lock, so callers must serialize access.
KeptSettings g_kept;

namespace {

constexpr DWORD kSettingBytes = 260;
// Where the folder of the default trace files is made when the user has no runtime folder.
constexpr const char* kDefaultParent = "/tmp";
constexpr const char* kDefaultFileName = "K4FILE";

bool readSetting(HKEY key, const char* name, char (&value)[kSettingBytes + 1]) {
    DWORD type = 0;
    // One byte less than the buffer, which leaves room for the terminator: registry strings may be
    // stored without one. A value over 260 bytes fails the query and counts as missing rather than
    // being cut.
    DWORD size = kSettingBytes;
    if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<LPBYTE>(value), &size) !=
            ERROR_SUCCESS ||
        type != REG_SZ)
        return false;
    value[size < kSettingBytes ? size : kSettingBytes] = '\0';
    // An empty string counts as missing too, so it cannot clear a filter list or path.
    return value[0] != '\0';
}

bool sameIgnoringCase(const char* a, const char* b) {
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b)))
            return false;
    // At least one string has ended here, so "COM" against "COM1" compares '\0' with '1' and
    // fails.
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
    // Text without digits gives 0 and an overflow saturates above the 32-bit limit, so both keep
    // previous; "12abc" gives 12.
    const long long v = std::strtoll(text, &end, 10);
    return v > 0 && v <= 0xFFFFFFFFll ? static_cast<std::uint32_t>(v) : previous;
}

} // namespace

void ReadSettings() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    char v[kSettingBytes + 1];
    if (readSetting(key, "Consult", v))
        g_facility.consultSeconds = static_cast<int>(std::strtol(v, nullptr, 10));
    if (readSetting(key, "FctName", v))
        g_facility.lists[kListFctName].assign(v);
    if (readSetting(key, "Format", v))
        g_facility.format = std::strcmp(v, "SHORT") == 0  ? TRC_FORMAT_SHORT
                            : std::strcmp(v, "TIME") == 0 ? TRC_FORMAT_TIME
                            : std::strcmp(v, "TEXT") == 0 ? TRC_FORMAT_TEXT
                                                          : TRC_FORMAT_STANDARD;
    // Base 0 accepts prefixes: "0x10" is 16 and "010" is 8.
    if (readSetting(key, "Level", v))
        g_trcLevelMask = static_cast<std::uint32_t>(std::strtoul(v, nullptr, 0));
    if (readSetting(key, "Module", v))
        g_facility.lists[kListModule].assign(v);
    if (readSetting(key, "String", v))
        g_facility.lists[kListString].assign(v);
    if (readSetting(key, "TraceId", v))
        g_facility.lists[kListTraceId].assign(v);
    if (readSetting(key, "Output", v))
        g_facility.output = outputKindOf(v);
    if (readSetting(key, "sm_size", v))
        g_kept.smSize = std::min(positiveOr(v, g_kept.smSize), kMaxSmSize);
    if (readSetting(key, "Byte/File", v))
        g_kept.bytesPerFile = positiveOr(v, g_kept.bytesPerFile);
    // No read sets pathRead or fileNameRead back to false, so a Path later deleted from the
    // registry stays in force until ResetKeptSettings.
    if (readSetting(key, "Path", v)) {
        g_kept.path = v;
        g_kept.pathRead = true;
    }
    if (readSetting(key, "FileName", v)) {
        g_kept.fileName = v;
        g_kept.fileNameRead = true;
    }
    RegCloseKey(key);
}

namespace {
std::string s_refusedFolder;
}

// The folder with a separator at its end, then the file name up to its first dot.
std::string TraceFileBase() {
    if (!g_kept.pathRead && !g_kept.fileNameRead) {
        // The default names are known to every account: in /tmp another one could make them first
        // and so read or silence this user's trace. They live in a folder of this user's own.
        std::string folder;
        if (!K4PrivateFolder(kDefaultParent, -1, folder)) {
            s_refusedFolder = folder;
            return std::string();
        }
        return folder + "/" + kDefaultFileName;
    }
    // Reached when either value was read, so the path may still be empty; the fallback also keeps
    // win.back() valid.
    std::string win = g_kept.path.empty() ? std::string("C:\\Tmp\\") : g_kept.path;
    if (win.back() != '\\' && win.back() != '/')
        win += '\\';
    // Path "D:\Logs" with FileName "app.v2.log" gives "D:\Logs\app"; an empty name or ".trc"
    // leaves nothing before the dot and falls back to K4File.
    const std::string name = g_kept.fileName.substr(0, g_kept.fileName.find('.'));
    win += name.empty() ? std::string("K4File") : name;
    return K4PosixPath(win);
}

const std::string& TraceFileFolderRefused() {
    return s_refusedFolder;
}

// Clearing both read flags also brings back the private default folder.
void ResetKeptSettings() {
    g_kept = KeptSettings{};
}

} // namespace trc
