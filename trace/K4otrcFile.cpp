// The FILE output: two trace files, the current one kept open; its number and size live in a
// shared object so that every process sees another one's rotation at once.
#include "K4otrcFile.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <pthread.h>

#include "K4otrcOutput.h"
#include "K4otrcSettings.h"
#include "K4otrcState.h"
#include "platform/win/Device.h"
#include "platform/win/FileTime.h"
#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"

namespace trc {

namespace {

struct SharedFileState {
    std::uint32_t version; // 1 once a process has chosen the current file
    std::uint32_t generation;
    std::uint32_t current; // 1 or 2
    std::uint32_t torn;    // a write was cut short: the next writer ends the damaged line first
    std::uint64_t size;    // of the current file
    char base[4096];
};

std::string s_fileBase;
HANDLE s_fileStateMapping = nullptr;
SharedFileState* s_fileState = nullptr;
HANDLE s_file = INVALID_HANDLE_VALUE;
int s_fd = -1;            // s_file's descriptor, written without a lookup of the handle per line
K4FILE_IDENTITY s_fileId; // of s_file
int s_fileNumber = 1;     // the number s_file was opened by
std::string s_fileName;   // the name s_file was opened by
bool s_prepared = false;  // the current file was chosen under the lock since the settings read
int s_fileCurrent = 1;    // used when the shared file state is not available
std::uint32_t s_fileGeneration = 0;

// Whether another program removed, moved or emptied the kept file is looked at every
// kLinesPerLook lines or at the first line after the coarse clock moved on, not at every line.
// The lines written since the last look are kept: when the look finds the file removed they are
// written again into the file opened anew at its name, so that no line written after a removal
// is missing there (the lines since the look before the removal may appear once more).
constexpr int kLinesPerLook = 64;
// At most kLinesPerLook lines are written between two looks, each at most kOutputMaxLine bytes
// and its end: kept in place, without an allocation or a copy of a growing string per line.
constexpr std::size_t kSinceLookBytes = kLinesPerLook * (kOutputMaxLine + 1);
char s_sinceLook[kSinceLookBytes];
std::size_t s_sinceLookBytes = 0;
int s_linesSinceLook = 0;
timespec s_lookTick{};
// Lines to write into the next file opened, from a kept file that was found removed.
std::string s_rewrite;

timespec coarseNow() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    return now;
}

bool lookDue() {
    if (s_linesSinceLook >= kLinesPerLook)
        return true;
    const timespec now = coarseNow();
    return now.tv_nsec != s_lookTick.tv_nsec || now.tv_sec != s_lookTick.tv_sec;
}

void lookedNow() {
    s_sinceLookBytes = 0;
    s_linesSinceLook = 0;
    s_lookTick = coarseNow();
}

// A forked child shares the kept file but not the lines its parent wrote: those are the
// parent's to write again.
void forgetParentsLines() {
    lookedNow();
    s_rewrite.clear();
}

std::string traceFileName(int number) {
    return s_fileBase + std::to_string(number) + ".TRC";
}

constexpr DWORD kEventFileRefused = 0xC0001404;

// A trace file of another account or with a second name (a hard link) is not written: in a shared
// folder its owner could read, forge or empty the records, or the link point them elsewhere.
bool ownFile(const K4FILE_IDENTITY& id) {
    return id.bRegular && id.bOwnedByCaller && id.links == 1;
}

void reportRefusedFile(const std::string& name) {
    static std::string s_reported;
    if (s_reported == name)
        return;
    s_reported = name;
    ReportEvent(kEventFileRefused, name.c_str(), "nicht vom eigenen Benutzer oder mit mehreren Namen");
}

// Opens a trace file for appending (and reading its last byte), never through a symbolic link and
// only as a regular file of this user with one name.
HANDLE openTraceFile(int number, std::uint64_t& size) {
    const std::string name = traceFileName(number);
    // A file that another program removes between our open and the check has no name left: it
    // is opened again at the name (a few times at most), not taken for a file that is not ours.
    constexpr int kTries = 8;
    // Attributes without an access list: a new file is this user's alone (0600), as the registry
    // is; the records name devices, paths and what the user did.
    SECURITY_ATTRIBUTES ownerOnly{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
    for (int attempt = 1;; ++attempt) {
        const HANDLE file =
            CreateFileA(name.c_str(), GENERIC_READ | FILE_APPEND_DATA,
                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, &ownerOnly, OPEN_ALWAYS,
                        FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE)
            return INVALID_HANDLE_VALUE;
        K4FILE_IDENTITY id;
        const bool known = K4GetFileIdentity(file, &id) != FALSE;
        if (known && ownFile(id)) {
            size = id.size;
            return file;
        }
        CloseHandle(file);
        if (!known || id.links != 0 || attempt == kTries) {
            reportRefusedFile(name);
            return INVALID_HANDLE_VALUE;
        }
    }
}

// The number of bytes written (all of them unless the disk is full or a signal cut the write).
std::size_t writeSome(HANDLE file, const char* data, std::size_t n) {
    DWORD written = 0;
    WriteFile(file, data, static_cast<DWORD>(n), &written, nullptr);
    return written;
}

// A file whose last line lacks its end (its writer died in the middle, or the disk was full) gets
// the end before the next line, so that line is not glued to the fragment.
std::uint64_t endDamagedLine(HANDLE file, std::uint64_t size) {
    if (size == 0)
        return size;
    char last = '\n';
    DWORD got = 0;
    OVERLAPPED at;
    at.Offset = static_cast<DWORD>(size - 1);
    at.OffsetHigh = static_cast<DWORD>((size - 1) >> 32);
    if (ReadFile(file, &last, 1, &got, &at) && got == 1 && last != '\n')
        size += writeSome(file, "\n", 1);
    return size;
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
    if (file != INVALID_HANDLE_VALUE && size > g_kept.bytesPerFile) {
        CloseHandle(file);
        const int first = current;
        current = 3 - current;
        file = openTraceFile(current, size);
        if (file != INVALID_HANDLE_VALUE && size > g_kept.bytesPerFile) {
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
    if (size <= g_kept.bytesPerFile)
        return;
    current = 3 - current;
    std::uint64_t otherSize = 0;
    if (fileSize(current, otherSize) && otherSize > g_kept.bytesPerFile)
        DeleteFileA(traceFileName(current).c_str());
}

void closeKeptFile() {
    if (s_file != INVALID_HANDLE_VALUE)
        CloseHandle(s_file);
    s_file = INVALID_HANDLE_VALUE;
    s_fd = -1;
    lookedNow();
}

std::size_t writeKept(const char* data, std::size_t n) {
    return K4WriteDescriptor(s_fd, data, static_cast<DWORD>(n));
}

enum class Look {
    kKept,    // the name still stands for the kept file, only ours
    kGone,    // the name stands for no file or another one: the kept file was removed or moved
    kRefused, // the kept file got a second name or another owner
};

// One look at the kept file's name (one statx, no times asked for), and only when the name stands
// for another file or none, one at the kept file itself. `size` is the kept file's own size. A
// file removed by another program (no name left) hands the lines written since the last look to
// s_rewrite; a moved one still holds them under its new name.
Look lookAtKeptFile(std::uint64_t& size) {
    K4FILE_IDENTITY atName;
    if (K4GetFileIdentityByName(s_fileName.c_str(), &atName) && atName.device == s_fileId.device &&
        atName.inode == s_fileId.inode) {
        size = atName.size;
        if (ownFile(atName)) {
            lookedNow();
            return Look::kKept;
        }
        // A second name made for the open file since, or another owner: no more lines into it.
        reportRefusedFile(s_fileName);
        lookedNow();
        return Look::kRefused;
    }
    K4FILE_IDENTITY own;
    const bool ownOk = K4GetFileIdentity(s_file, &own) != FALSE;
    size = ownOk ? own.size : 0;
    if (ownOk && own.links == 0)
        s_rewrite.append(s_sinceLook, s_sinceLookBytes);
    lookedNow();
    return Look::kGone;
}

// Closes the kept file where the output stops (a settings read, a stop, the process's end): a
// last look first, so that the lines since the last one reach a file at the name when the kept
// one was removed. Without the lock a look is all it does (the process is ending).
void closeTraceFile(bool look = true) {
    if (s_file != INVALID_HANDLE_VALUE && look && s_sinceLookBytes != 0) {
        std::uint64_t size = 0;
        if (lookAtKeptFile(size) == Look::kGone && !s_rewrite.empty()) {
            std::uint64_t atName = 0;
            const HANDLE file = openTraceFile(s_fileNumber, atName);
            if (file != INVALID_HANDLE_VALUE) {
                writeSome(file, s_rewrite.data(), s_rewrite.size());
                CloseHandle(file);
            }
        }
    }
    s_rewrite.clear();
    closeKeptFile();
}

// At the process's end (exit, or the module unloaded) the output stops too.
struct LookAtTheEnd {
    ~LookAtTheEnd() { closeTraceFile(); }
} s_lookAtTheEnd;

// Without the shared state every line opens, appends and closes, which shares rotation through
// the files themselves.
void writeFileLineAlone(const char* text, std::size_t n) {
    std::uint64_t size = 0;
    const HANDLE file = openCurrentFile(s_fileCurrent, size);
    if (file == INVALID_HANDLE_VALUE)
        return;
    size = endDamagedLine(file, size);
    size += writeSome(file, text, n);
    CloseHandle(file);
    rotateAfterWrite(s_fileCurrent, size);
}

// Whether the shared state is made and names the files of this process's settings.
bool namesOurFiles(const SharedFileState* st) {
    return st->version == 1 && std::strncmp(st->base, s_fileBase.c_str(), sizeof st->base) == 0;
}

// Names this process's files and `current` as the current one in the shared state; the new
// generation tells every process that keeps a file to choose again.
void nameFiles(SharedFileState* st, int current) {
    std::snprintf(st->base, sizeof st->base, "%s", s_fileBase.c_str());
    st->current = static_cast<std::uint32_t>(current);
    st->version = 1;
    ++st->generation;
}

// Opens the current file at its name as the kept file, ends a line a dead writer left cut, and
// writes the lines that went into a removed file since its last look.
bool openKeptFile(SharedFileState* st) {
    int current = st->current == 2 ? 2 : 1;
    std::uint64_t size = 0;
    s_file = openCurrentFile(current, size);
    if (s_file == INVALID_HANDLE_VALUE || !K4GetFileIdentity(s_file, &s_fileId)) {
        closeKeptFile();
        s_rewrite.clear();
        return false;
    }
    s_fd = K4FileDescriptor(s_file);
    s_fileNumber = current;
    s_fileName = traceFileName(current);
    if (static_cast<std::uint32_t>(current) != st->current) {
        st->current = static_cast<std::uint32_t>(current);
        ++st->generation;
    }
    s_fileGeneration = st->generation;
    lookedNow();
    st->size = endDamagedLine(s_file, size);
    g_lockAbandoned = false;
    st->torn = 0;
    if (!s_rewrite.empty()) {
        // Written again, and not kept again: should this file go too before the next look, they
        // were lines before its removal (and the kept lines stay one look interval long).
        st->size += writeKept(s_rewrite.data(), s_rewrite.size());
        s_rewrite.clear();
    }
    return true;
}

} // namespace

namespace {

// The line `text` of `n` bytes, its end included, to the current file.
void writeLine(const char* text, std::size_t n) {
    // A start that could not get the lock left the files unchosen: choose them now, under the
    // lock this line holds, and never write without a base (that would be a file in whatever
    // folder the program runs in).
    if (!s_prepared)
        PrepareFile();
    if (s_fileBase.empty())
        return;
    SharedFileState* st = s_fileState;
    if (st == nullptr) {
        writeFileLineAlone(text, n);
        return;
    }
    // Whoever names other files in the shared state or rotates raises the generation, so a kept
    // file of the current generation is still the current file of these settings.
    if (s_file == INVALID_HANDLE_VALUE || s_fileGeneration != st->generation) {
        if (!namesOurFiles(st)) {
            // First user of these files, or the settings named other files: choose the current one.
            nameFiles(st, findCurrentFile());
            closeTraceFile();
        }
        if (s_file != INVALID_HANDLE_VALUE && s_fileGeneration != st->generation) {
            // Another process rotated: what it deleted went by the rotation, not by another
            // program, so nothing is written again.
            closeTraceFile(false);
        }
    }
    if (s_file != INVALID_HANDLE_VALUE && lookDue()) {
        std::uint64_t size = 0;
        if (lookAtKeptFile(size) == Look::kKept)
            st->size = size; // lines that other programs appended count for the rotation too
        else
            closeKeptFile();
    }
    bool checkEnd = g_lockAbandoned || st->torn != 0;
    if (s_file == INVALID_HANDLE_VALUE) {
        if (!openKeptFile(st))
            return;
        checkEnd = false;
    }
    if (checkEnd) {
        K4FILE_IDENTITY own;
        if (K4GetFileIdentity(s_file, &own))
            st->size = endDamagedLine(s_file, own.size);
        g_lockAbandoned = false;
        st->torn = 0;
    }
    const std::size_t written = writeKept(text, n);
    // A look is due after kLinesPerLook lines, so they always fit.
    if (s_sinceLookBytes + n <= kSinceLookBytes) {
        std::memcpy(s_sinceLook + s_sinceLookBytes, text, n);
        s_sinceLookBytes += n;
    }
    ++s_linesSinceLook;
    st->size += written;
    if (written != n)
        st->torn = 1;
    if (st->size <= g_kept.bytesPerFile)
        return;
    // Before a rotation a look: the file may have been emptied (then it is not full) or removed.
    std::uint64_t size = 0;
    if (lookAtKeptFile(size) != Look::kKept) {
        closeKeptFile();
        openKeptFile(st); // and writes what went into a removed file again
        return;
    }
    st->size = size;
    if (size > g_kept.bytesPerFile) {
        int current = static_cast<int>(st->current);
        rotateAfterWrite(current, size);
        st->current = static_cast<std::uint32_t>(current);
        ++st->generation;
        closeKeptFile();
    }
}

} // namespace

void WriteFileLine(const char* line, int length) {
    char text[kOutputMaxLine + 4];
    const std::size_t n =
        static_cast<std::size_t>(length) < kOutputMaxLine ? static_cast<std::size_t>(length) : kOutputMaxLine;
    std::memcpy(text, line, n);
    text[n] = '\n';
    writeLine(text, n + 1);
}

void WriteFileRecord(char* line, std::size_t length) {
    if (length > kOutputMaxLine)
        length = kOutputMaxLine;
    line[length] = '\n';
    writeLine(line, length + 1);
}

void PrepareFile() {
    static const bool s_forkHandled = ::pthread_atfork(nullptr, nullptr, forgetParentsLines) == 0;
    (void)s_forkHandled;
    closeTraceFile();
    s_prepared = true;
    s_fileBase = TraceFileBase();
    if (s_fileBase.empty())
        reportRefusedFile(TraceFileFolderRefused());
    // A process that traces nothing leaves no shared object behind; the next settings read that
    // turns a level on comes here again.
    if (s_fileState == nullptr && g_trcLevelMask != 0) {
        HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                      sizeof(SharedFileState), kFileStateName);
        void* view = h != nullptr && GetFileMappingSize(h) >= sizeof(SharedFileState)
                         ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, sizeof(SharedFileState))
                         : nullptr;
        if (view == nullptr) {
            const DWORD error = h != nullptr ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : GetLastError();
            if (h != nullptr)
                CloseHandle(h);
            if (error == static_cast<DWORD>(ERROR_ACCESS_DENIED) ||
                error == static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY))
                ReportRefusedObject(kFileStateName, error);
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
    if (!namesOurFiles(st) || st->current != static_cast<std::uint32_t>(current))
        nameFiles(st, current);
}

void UnprepareFile() {
    closeTraceFile();
    s_prepared = false;
    s_fileBase = TraceFileBase();
}

void ReleaseFile() {
    closeTraceFile();
    s_prepared = false;
    ReleaseView(s_fileState, s_fileStateMapping);
}

const std::string& FileBase() {
    if (s_fileBase.empty())
        s_fileBase = TraceFileBase();
    return s_fileBase;
}

void ClearFileBase() {
    s_fileBase.clear();
}

} // namespace trc
