// Trace points and records: the message is formatted once (K4otrcFormat), every fixed column is
// written straight into the line, so a record costs little more than its message.
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "K4otrcFile.h"
#include "K4otrcFormat.h"
#include "K4otrcRing.h"
#include "K4otrcState.h"
#include "platform/win/FileTime.h"
#include "platform/win/Library.h"
#include "platform/win/SysInfo.h"
#include "platform/win/Utf8.h"

namespace trc {
constinit Facility g_facility;
std::mutex g_settingsLock;
std::uint32_t g_ownChangeCount = 1;
} // namespace trc

using trc::g_facility;

// Before the first settings read every level is on and the count differs, so the first trace
// point reads the settings.
std::uint32_t g_trcLevelMask = 0xFFFFFFFFu;
const volatile std::uint32_t* g_pTrcChangeCount = &trc::g_ownChangeCount;
std::uint32_t g_trcSeenCount = 0;

namespace {
constexpr TrcGates allGatesOpen() {
    TrcGates g{};
    for (std::uint64_t& e : g.expected)
        e = kTrcGateOpen;
    return g;
}
} // namespace
constinit TrcGates g_trcGates = allGatesOpen();

void trc::UpdateGates() {
    for (int bit = 0; bit < 32; ++bit)
        g_trcGates.expected[bit] = (g_trcLevelMask >> bit & 1u) != 0 ? kTrcGateOpen : g_trcSeenCount;
}

namespace {

constexpr const char* kModuleTag = "SSP";
constexpr std::size_t kMessageChars = 1024; // the message is cut at 1023
constexpr std::size_t kLineChars = 389;     // a line holds at most 388 characters
constexpr std::size_t kTagChars = 8;
constexpr std::size_t kModuleChars = 3;
constexpr std::size_t kFileChars = 12;
constexpr std::size_t kLabelChars = 34;
constexpr std::size_t kRecordMessageChars = 256;
constexpr int kMaxLineNumber = 99999;

// The line of TrcWriteRecord, which runs with the lock held.
char s_line[kLineChars + 3];

char s_processTag[64];
bool s_processTagSet = false;
char s_moduleBaseName[64];
// Raised after every change of the process tag or the module base name, so that a thread knows
// its made columns (below) are out of date.
std::atomic<std::uint32_t> s_tagGeneration{0};

std::int64_t (*s_calendarClock)() = nullptr;

// The columns before the level code, which change only with the layout, the process tag or the
// process (a forked child): the layout's letter, the tag right-aligned in 8 and, in the standard
// layout, "P%09dT%09d" of the process and thread id. Made once per thread and made again when any
// of them changes.
struct LinePrefix {
    int format = -1;
    DWORD process = 0;
    const char* tag = nullptr;
    std::uint32_t tagGeneration = 0;
    std::size_t length = 0;
    char text[48];
};
thread_local LinePrefix t_prefix;

const char* levelCode(std::uint32_t level) {
    switch (level) {
    case 1:
        return "PA";
    case 2:
        return "PX";
    case 4:
        return "PE";
    case 8:
        return "FA";
    case 16:
        return "FR";
    case 32:
        return "FW";
    case 64:
        return "FM";
    case 128:
        return "FE";
    case 1u << 24:
        return "L7";
    case 1u << 28:
        return "AI";
    case 1u << 29:
        return "L2";
    case 1u << 30:
        return "L4";
    case 0:
        return "##";
    case 0xFFFFFFFFu:
        return "--";
    default:
        return "??";
    }
}

// The length of `s` cut to at most `max` bytes at a character boundary.
inline std::size_t cutLength(const char* s, std::size_t max) {
    const std::size_t n = ::strnlen(s, max);
    return n == max ? k4text::utf8WholePrefix(s, n) : n;
}

inline char* putText(char* d, const char* s, std::size_t max) {
    const std::size_t n = cutLength(s, max);
    std::memcpy(d, s, n);
    return d + n;
}

// "%W.Ws": right-aligned in `width`, cut to `width`.
inline char* putRight(char* d, const char* s, std::size_t width) {
    const std::size_t n = cutLength(s, width);
    std::memset(d, ' ', width - n);
    std::memcpy(d + (width - n), s, n);
    return d + width;
}

// Decimal with leading zeros to at least `width` digits.
inline char* putDecimal(char* d, unsigned long v, int width) {
    char tmp[24];
    int n = 0;
    do {
        tmp[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n < width)
        tmp[n++] = '0';
    while (n > 0)
        *d++ = tmp[--n];
    return d;
}

// Exactly `width` digits, for a value known to have no more.
inline char* putDigits(char* d, unsigned v, int width) {
    for (int i = width - 1; i >= 0; --i) {
        d[i] = static_cast<char>('0' + v % 10);
        v /= 10;
    }
    return d + width;
}

inline char* putHex(char* d, std::uint32_t v, int digits) {
    static const char hex[] = "0123456789abcdef";
    for (int i = digits - 1; i >= 0; --i) {
        d[i] = hex[v & 0xF];
        v >>= 4;
    }
    return d + digits;
}

// Columns 39 and 52 together: value A and the low word of value B for return and error levels.
inline char* putValues(char* d, std::uint32_t level, int valueA, int valueB) {
    if ((level & (128u | 4u)) == 0) {
        std::memcpy(d, "        ", 8);
        return d + 8;
    }
    if (valueA == 0 || valueA == 1 || valueA == -1) {
        *d++ = valueA == -1 ? '-' : ' ';
        *d++ = valueA == 0 ? '0' : '1';
        *d++ = ' ';
        *d++ = ' ';
        return putHex(d, static_cast<std::uint32_t>(valueB) & 0xFFFFu, 4);
    }
    return putHex(d, static_cast<std::uint32_t>(valueA), 8);
}

// Local time as "HH:MM:SS,mmm"; the broken-down time is computed once per second.
char* putLocalTime(char* d) {
    // Per thread, since lines are built before the lock is taken.
    thread_local std::int64_t t_second = -1;
    thread_local char t_hms[9];
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    if (now.tv_sec != t_second) {
        const FILETIME utc = K4FileTimeFromUnix(now.tv_sec, now.tv_nsec);
        FILETIME local;
        SYSTEMTIME parts;
        if (!FileTimeToLocalFileTime(&utc, &local) || !FileTimeToSystemTime(&local, &parts)) {
            std::memcpy(d, "00:00:00,000", 12);
            return d + 12;
        }
        putDigits(t_hms, parts.wHour, 2);
        t_hms[2] = ':';
        putDigits(t_hms + 3, parts.wMinute, 2);
        t_hms[5] = ':';
        putDigits(t_hms + 6, parts.wSecond, 2);
        t_hms[8] = ',';
        t_second = now.tv_sec;
    }
    std::memcpy(d, t_hms, 9);
    return putDigits(d + 9, static_cast<unsigned>(now.tv_nsec / 1000000), 3);
}

// The last 12 characters of the counter in seconds as "%027.6f": five digits of whole seconds, the
// point and the microseconds.
char* putCounterSeconds(char* d) {
    LARGE_INTEGER counter{};
    QueryPerformanceCounter(&counter);
    const auto ticks = static_cast<std::uint64_t>(counter.QuadPart);
    const std::uint64_t f = g_facility.counterFrequency.load(std::memory_order_relaxed);
    const std::uint64_t freq = f != 0 ? f : 1;
    const std::uint64_t micros = (ticks % freq * 1000000ull + freq / 2) / freq;
    std::uint64_t seconds = ticks / freq + micros / 1000000ull;
    d = putDigits(d, static_cast<unsigned>(seconds % 100000ull), 5);
    *d++ = '.';
    return putDigits(d, static_cast<unsigned>(micros % 1000000ull), 6);
}

// What follows the last separator; searched from the end, since __FILE__ is often a long path.
const char* fileNameOf(const char* path) {
    const char* name = path + std::strlen(path);
    while (name != path && name[-1] != '/' && name[-1] != '\\')
        --name;
    return name;
}

// The file name of the module this copy of the facility is linked into, without folder and
// extension; worked out once.
const char* defaultModuleBaseName() {
    static const std::string name = [] {
        char path[4096] = "";
        // The executable when this copy is linked into it.
        const HMODULE self = K4ModuleFromAddress(reinterpret_cast<const void*>(&g_trcLevelMask));
        if (GetModuleFileNameA(self, path, sizeof path) == 0)
            GetModuleFileNameA(nullptr, path, sizeof path);
        const char* base = fileNameOf(path);
        return std::string(base, std::strcspn(base, "."));
    }();
    return name.c_str();
}

const char* moduleBaseName() {
    return s_moduleBaseName[0] != '\0' ? s_moduleBaseName : defaultModuleBaseName();
}

int buildLine(char* out, const char* tag, std::uint32_t level, const char* module, int valueA, int valueB,
              const char* file, int line, const char* label, const char* message) {
    char* d = out;
    const int format = g_facility.format.load(std::memory_order_relaxed);
    if (format == TRC_FORMAT_TEXT) {
        d = putText(d, label, kLabelChars);
        *d++ = ' ';
        d = putText(d, message, kRecordMessageChars);
        *d++ = ' ';
        return static_cast<int>(d - out);
    }
    const DWORD pid = GetCurrentProcessId();
    const std::uint32_t tagGeneration = s_tagGeneration.load(std::memory_order_acquire);
    LinePrefix& prefix = t_prefix;
    if (prefix.format != format || prefix.process != pid || prefix.tag != tag ||
        prefix.tagGeneration != tagGeneration) {
        char* p = prefix.text;
        *p++ = format == TRC_FORMAT_SHORT ? 'S' : format == TRC_FORMAT_TIME ? 'T' : 'L';
        *p++ = ' ';
        p = putRight(p, tag, kTagChars);
        *p++ = ' ';
        if (format == TRC_FORMAT_STANDARD) {
            *p++ = 'P';
            p = putDecimal(p, pid, 9);
            *p++ = 'T';
            p = putDecimal(p, GetCurrentThreadId(), 9);
            *p++ = ' ';
        }
        prefix.length = static_cast<std::size_t>(p - prefix.text);
        prefix.format = format;
        prefix.process = pid;
        prefix.tag = tag;
        prefix.tagGeneration = tagGeneration;
    }
    std::memcpy(d, prefix.text, prefix.length);
    d += prefix.length;
    std::memcpy(d, levelCode(level), 2);
    d += 2;
    *d++ = ' ';
    if (module == kModuleTag) {
        std::memcpy(d, kModuleTag, kModuleChars); // the module's own tag fills its column
        d += kModuleChars;
    } else {
        d = putRight(d, module, kModuleChars);
    }
    *d++ = ' ';
    d = putValues(d, level, valueA, valueB);
    *d++ = ' ';
    if (format == TRC_FORMAT_STANDARD) {
        d = putLocalTime(d);
        *d++ = ' ';
        d = putText(d, fileNameOf(file), kFileChars);
        *d++ = ',';
        d = putDigits(d,
                      static_cast<unsigned>(line < 0                ? 0
                                            : line > kMaxLineNumber ? kMaxLineNumber
                                                                    : line),
                      5);
        *d++ = ' ';
    } else if (format == TRC_FORMAT_TIME) {
        d = putCounterSeconds(d);
        *d++ = ' ';
    }
    d = putText(d, label, kLabelChars);
    *d++ = ' ';
    d = putText(d, message, kRecordMessageChars);
    return static_cast<int>(d - out);
}

// The level, the filters and the output, with the settings of this process held still (by the
// trace lock or the settings lock).
void filterAndWrite(const char* label, std::uint32_t level, const char* module, int valueA, int valueB,
                    const char* file, int line, const char* message, char* lineBuffer, int length,
                    std::uint32_t epoch) {
    if ((g_trcLevelMask & level) == 0)
        return;
    const char* tag = TrcProcessTag();
    const TrcPatternList* lists = g_facility.lists;
    if (!lists[trc::kListTraceId].accepts(tag, false) || !lists[trc::kListModule].accepts(module, false) ||
        !lists[trc::kListFctName].accepts(label, false) || !lists[trc::kListString].accepts(message, true))
        return;
    if (length <= 0 || epoch != g_facility.epoch.load(std::memory_order_relaxed))
        length = buildLine(lineBuffer, tag, level, module, valueA, valueB, file, line, label, message);
    if (length <= 0 || static_cast<std::size_t>(length) >= kLineChars)
        return;
    if (g_facility.output == TRC_OUTPUT_FILE) {
        // The buffer has room for the line end: the file output writes it there.
        trc::WriteFileRecord(lineBuffer, static_cast<std::size_t>(length));
        return;
    }
    lineBuffer[length] = '\0';
    TrcOutput(lineBuffer, length);
}

// Steps of a record that need the lock: a due settings read, the level, the filters, the output.
// `line` may hold the line built before the lock under settings epoch `epoch`; it is built (again)
// when it is missing or the settings were read since.
void writeRecord(const char* label, std::uint32_t level, const char* module, int valueA, int valueB,
                 const char* file, int line, const char* message, char* lineBuffer, int length,
                 std::uint32_t epoch) {
    if (g_facility.consultSeconds != 0 && g_facility.lastRead != 0 &&
        trc::CalendarNow() - g_facility.lastRead >= g_facility.consultSeconds)
        // Any value other than the shared one will do; a fresh section holds 0, so 0 would not.
        g_trcSeenCount = *g_pTrcChangeCount + 1;
    if (g_trcSeenCount != *g_pTrcChangeCount)
        TrcStart(nullptr);
    filterAndWrite(label, level, module, valueA, valueB, file, line, message, lineBuffer, length, epoch);
}

// A settings read is due: the change count moved or the `Consult` interval passed.
bool rereadDue() {
    return g_trcSeenCount != *g_pTrcChangeCount ||
           (g_facility.consultSeconds != 0 && g_facility.lastRead != 0 &&
            trc::CalendarNow() - g_facility.lastRead >= g_facility.consultSeconds);
}

} // namespace

std::int64_t trc::CalendarNow() {
    return s_calendarClock != nullptr ? s_calendarClock() : static_cast<std::int64_t>(std::time(nullptr));
}

void TrcSetCalendarClock(std::int64_t (*now)()) {
    s_calendarClock = now;
}

void TrcSetProcessTag(const char* tag) {
    const std::size_t n = tag != nullptr ? ::strnlen(tag, sizeof s_processTag - 1) : 0;
    std::memcpy(s_processTag, tag != nullptr ? tag : "", n);
    s_processTag[n] = '\0';
    s_processTagSet = true;
    s_tagGeneration.fetch_add(1, std::memory_order_release);
}

void TrcSetModuleBaseName(const char* name) {
    const std::size_t n = name != nullptr ? ::strnlen(name, sizeof s_moduleBaseName - 1) : 0;
    std::memcpy(s_moduleBaseName, name != nullptr ? name : "", n);
    s_moduleBaseName[n] = '\0';
    s_tagGeneration.fetch_add(1, std::memory_order_release);
}

const char* TrcProcessTag() {
    return s_processTagSet ? s_processTag : moduleBaseName();
}

void TrcWriteRecord(const char* label, std::uint32_t level, const char* module, int valueA, int valueB,
                    const char* file, int line, const char* message) {
    const int savedErrno = errno;
    writeRecord(label != nullptr ? label : "", level, module != nullptr ? module : "", valueA, valueB,
                file != nullptr ? file : "", line, message != nullptr ? message : "", s_line, 0, 0);
    errno = savedErrno;
}

namespace {

// The work of TrcPoint, which is declared cold so that the code around every disabled trace point
// stays small; a cold function is compiled for size and placed apart from the rest, so what a
// record does is here, compiled for speed.
__attribute__((hot, noinline)) void recordPoint(std::uint32_t level, const char* label, const char* file,
                                                int line, const char* fmt, va_list ap) {
    const int savedErrno = errno;
    // Message and line are made on this stack before the lock, so that processes tracing together
    // wait for each other only while a finished line is copied out.
    char message[kMessageChars];
    const int n = trc::FormatMessage(message, sizeof message, fmt != nullptr ? fmt : "", ap);
    if (n < 0)
        message[0] = '\0';
    else if (static_cast<std::size_t>(n) >= sizeof message)
        message[k4text::utf8WholePrefix(message, sizeof message - 1)] = '\0';
    if (label == nullptr)
        label = "";
    if (file == nullptr)
        file = "";
    char lineBuffer[kLineChars + 3];
    const std::uint32_t epoch = g_facility.epoch.load(std::memory_order_acquire);
    const int length =
        buildLine(lineBuffer, TrcProcessTag(), level, kModuleTag, 0, 0, file, line, label, message);
    // The ring takes lines without the trace lock; the checks of this process come first, and a
    // due settings read goes the locked way.
    if (g_facility.output == TRC_OUTPUT_SM) {
        std::unique_lock<std::mutex> settings(trc::g_settingsLock);
        if (g_facility.output == TRC_OUTPUT_SM && trc::RingAttached() && !rereadDue()) {
            filterAndWrite(label, level, kModuleTag, 0, 0, file, line, message, lineBuffer, length, epoch);
            errno = savedErrno;
            return;
        }
    }
    if (TrcLock()) {
        writeRecord(label, level, kModuleTag, 0, 0, file, line, message, lineBuffer, length, epoch);
        TrcUnlock();
    }
    errno = savedErrno;
}

} // namespace

void TrcPoint(std::uint32_t level, const char* label, const char* file, int line, const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    recordPoint(level, label, file, line, fmt, ap);
    va_end(ap);
}
