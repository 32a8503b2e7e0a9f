// k4trace: sets and removes trace settings and tells running processes through the shared change
// count; shows the settings; prints the shared-memory ring, once or following it.
#include "host/K4ProgramVersion.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <utility>
#include <vector>

#include "platform/win/NamedObject.h"
#include "platform/win/Registry.h"
#include "trace/K4otrcRingLayout.h"
#include "trace/K4otrcRingLines.h"
#include "trace/K4otrcShared.h"

namespace {

using trc::kMutexName;
using trc::kRingHeaderBytes;
using trc::kRingName;
using trc::kSectionName;
using trc::kSettingsKey;
constexpr long kFollowIntervalMs = 200;

constexpr const char* kUsage =
    "usage: k4trace COMMAND\n"
    "  set NAME VALUE    set a trace setting (HKLM\\Software\\Korvant\\Norix\\TrcParams) and tell\n"
    "                    running processes, which read it at their next trace point\n"
    "  unset NAME        remove a trace setting and tell running processes\n"
    "  show              the trace settings, the change count and the ring header\n"
    "  ring              the lines of the shared-memory ring, oldest first\n"
    "  ring --follow     the same, then every new line as it is written (until interrupted)\n"
    "settings: Level Format Output Consult TraceId Module FctName String sm_size Byte/File Path FileName\n"
    "(docs/trace.md describes them)\n";

// The trace lock, held for the life of the object when it could be had.
class TraceLock {
public:
    TraceLock() {
        m_ = CreateMutexA(nullptr, FALSE, kMutexName);
        if (m_ != nullptr) {
            const DWORD r = WaitForSingleObject(m_, trc::LockTimeoutMs());
            held_ = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
        }
    }
    ~TraceLock() {
        if (held_)
            ReleaseMutex(m_);
        if (m_ != nullptr)
            CloseHandle(m_);
    }
    bool held() const { return held_; }

private:
    HANDLE m_ = nullptr;
    bool held_ = false;
};

// A mapping of one named object, whole, closed with the object.
class SharedView {
public:
    SharedView(const char* name, bool create, std::uint32_t createSize) {
        h_ = OpenFileMappingA(FILE_MAP_WRITE, FALSE, name);
        if (h_ == nullptr && create)
            h_ = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, createSize, name);
        if (h_ != nullptr) {
            size_ = GetFileMappingSize(h_);
            p_ = static_cast<unsigned char*>(MapViewOfFile(h_, FILE_MAP_WRITE, 0, 0, 0));
        }
    }
    ~SharedView() {
        if (p_ != nullptr)
            UnmapViewOfFile(p_);
        if (h_ != nullptr)
            CloseHandle(h_);
    }
    unsigned char* data() const { return p_; }
    std::uint64_t size() const { return p_ != nullptr ? size_ : 0; }

private:
    HANDLE h_ = nullptr;
    unsigned char* p_ = nullptr;
    std::uint64_t size_ = 0;
};

int fail(const std::string& message) {
    std::fprintf(stderr, "k4trace: %s\n", message.c_str());
    return 1;
}

bool raiseChangeCount() {
    TraceLock lock;
    SharedView section(kSectionName, true, sizeof(std::uint32_t));
    if (!lock.held() || section.size() < sizeof(std::uint32_t))
        return false;
    ++*reinterpret_cast<std::uint32_t*>(section.data());
    return true;
}

int set(const char* name, const char* value) {
    HKEY key = nullptr;
    LONG st = RegCreateKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr);
    if (st != ERROR_SUCCESS)
        return fail("cannot open the settings key (status " + std::to_string(st) + ")");
    st = RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                        static_cast<DWORD>(std::strlen(value) + 1));
    RegCloseKey(key);
    if (st != ERROR_SUCCESS)
        return fail("cannot write " + std::string(name) + " (status " + std::to_string(st) + ")");
    if (!raiseChangeCount())
        return fail("setting written, but running processes could not be told");
    return 0;
}

int unset(const char* name) {
    HKEY key = nullptr;
    LONG st = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_ALL_ACCESS, &key);
    if (st == ERROR_SUCCESS) {
        st = RegDeleteValueA(key, name);
        RegCloseKey(key);
    }
    if (st != ERROR_SUCCESS && st != ERROR_FILE_NOT_FOUND)
        return fail("cannot remove " + std::string(name) + " (status " + std::to_string(st) + ")");
    if (!raiseChangeCount())
        return fail("setting removed, but running processes could not be told");
    return 0;
}

int show() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSettingsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        std::printf("no trace settings (nothing is traced)\n");
    } else {
        for (DWORD i = 0;; ++i) {
            char name[256];
            DWORD nameLen = sizeof name;
            unsigned char data[1024];
            DWORD dataLen = sizeof data - 1;
            DWORD type = 0;
            const LONG st = RegEnumValueA(key, i, name, &nameLen, nullptr, &type, data, &dataLen);
            if (st == ERROR_NO_MORE_ITEMS)
                break;
            if (st != ERROR_SUCCESS)
                continue;
            if (type == REG_SZ) {
                data[dataLen < sizeof data ? dataLen : sizeof data - 1] = '\0';
                std::printf("%s = %s\n", name, reinterpret_cast<char*>(data));
            } else {
                std::printf("%s (ignored: not a text value)\n", name);
            }
        }
        RegCloseKey(key);
    }
    SharedView section(kSectionName, false, 0);
    if (section.size() >= sizeof(std::uint32_t))
        std::printf("change count %u\n", *reinterpret_cast<std::uint32_t*>(section.data()));
    SharedView ring(kRingName, false, 0);
    if (ring.size() >= kRingHeaderBytes) {
        const trc::RingHeader h = trc::ReadRingHeader(ring.data());
        std::printf("ring: data size %u, write offset %u, wraps %u, enabled %u, attached %u, version %u\n",
                    h.dataSize, h.writeOffset, h.wrapCount, h.enabled, h.attached, h.version);
    }
    return 0;
}

// What the ring held at one moment, copied without the trace lock (a tracer never waits for the
// reader's copy). The header read before and after the copy tells which copied bytes writers may
// have overwritten meanwhile, and the writer slots read before and after it which places were
// still being written: those and everything after them are left out, so that no place whose
// older bytes a writer has not yet replaced shows as lines. Positions count every byte ever
// written to the ring (wraps times the data size plus the write offset).
struct RingSnapshot {
    bool valid = false;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
    std::uint32_t wraps = 0;
    std::uint64_t begin = 0; // position of data[0]
    std::uint64_t end = 0;   // position after the last byte
    bool wholeFirst = false; // data begins with a whole line
    std::string data;
};

// The header under the trace lock, which is held for a few loads only.
bool lockedHeader(const SharedView& ring, trc::RingHeader& header) {
    TraceLock lock;
    if (!lock.held())
        return false;
    header = trc::ReadRingHeader(ring.data());
    return true;
}

std::vector<trc::RingSlotState> readSlots(const SharedView& ring, std::uint32_t dataSize) {
    const trc::RingSlot* table = trc::RingSlots(ring.data(), dataSize);
    std::vector<trc::RingSlotState> slots(trc::kRingSlotCount);
    for (std::uint32_t i = 0; i < trc::kRingSlotCount; ++i)
        slots[i] = trc::ReadRingSlot(table[i]);
    return slots;
}

// A place whose bytes may not be what the line there says: [start, end) as positions. Its lines
// are left out at `start` and at the positions a whole number of rings later, below `until` (the
// write position at which the place was known to be left alone again).
struct Blank {
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t until;
    bool died; // a writer died in it, and a line end right before `end` is its own
};

// Where the places being written during the copy begin (the copy ends there), and the places to
// leave out: of writers that died while writing, of writers held up so long that the others have
// written the whole ring since (they may write over newer lines at any moment), and of writers
// that did so before.
struct Unfinished {
    std::uint64_t firstLive = UINT64_MAX;
    std::vector<Blank> blanks;
};

Unfinished unfinishedPlaces(const std::vector<trc::RingSlotState>& before,
                            const std::vector<trc::RingSlotState>& after,
                            const std::vector<trc::RingDamage>& damage, std::uint64_t begin) {
    Unfinished u;
    // A place in the copy still being written ends the copy; one whose writer died is left out.
    // A writer still writing a place that the ring has passed since writes over the newer lines at
    // its place's positions; one that died there writes no more.
    const auto unfinished = [&](const trc::RingSlotState& s, bool died) {
        if (s.start >= begin && !died)
            u.firstLive = std::min(u.firstLive, s.start);
        else if (s.start >= begin || !died)
            u.blanks.push_back(Blank{s.start, s.end, UINT64_MAX, died});
    };
    for (std::size_t i = 0; i < before.size(); ++i) {
        const trc::RingSlotState& a = before[i];
        const trc::RingSlotState& b = after[i];
        // A record busy before the copy and another one after (or none): the first one was written
        // while the copy was made. One that began after the first look took its place after the
        // header was read, so only the offset tells of it.
        if (a.busy() && a.seq != b.seq)
            unfinished(a, false);
        if (b.busy())
            unfinished(b, a.seq == b.seq && trc::RingOwnerGone(b.owner));
    }
    for (const trc::RingDamage& d : damage)
        u.blanks.push_back(Blank{d.start, d.end, d.seen, false});
    return u;
}

// Lines a place left out runs into become zeros, which the line scan skips up to the next line end:
// the zeros go on to the end of the line that the place's last byte is in, so that no part of a
// line shows as a line. A place whose writer died and whose own line end is there ends at it.
void blankPlace(std::string& data, std::uint64_t begin, std::uint64_t from, std::uint64_t to, bool died) {
    const std::uint64_t end = begin + data.size();
    if (to <= begin || from >= end || to <= from)
        return;
    const auto at = [&](std::uint64_t p) { return static_cast<std::size_t>(p - begin); };
    std::size_t stop = to >= end ? data.size() : at(to);
    const bool ownLineEnd = died && to <= end && to >= begin + 2 && data.compare(at(to - 2), 2, "\r\n") == 0;
    if (!ownLineEnd && stop < data.size()) {
        const std::size_t lineEnd = data.find("\r\n", stop > 0 ? stop - 1 : 0);
        stop = lineEnd == std::string::npos ? data.size() : lineEnd + 2;
    }
    const std::size_t first = from > begin ? at(from) : 0;
    data.replace(first, stop - first, stop - first, '\0');
}

// Leaves out the lines at a place and at the positions whole rings after it, below its `until`.
void blankAtEveryPass(std::string& data, std::uint64_t begin, std::uint64_t size, const Blank& b) {
    const std::uint64_t end = begin + data.size();
    if (b.end <= b.start || size == 0)
        return;
    std::uint64_t from = b.start;
    if (from + (b.end - b.start) <= begin)
        from += (begin - from - (b.end - b.start)) / size * size + size;
    for (; from < end && from < b.until; from += size)
        blankPlace(data, begin, from, from + (b.end - b.start), b.died && from == b.start);
}

RingSnapshot snapshot(const SharedView& ring) {
    RingSnapshot s;
    trc::RingHeader before;
    // A header that claims more than is mapped is not read.
    if (ring.size() < kRingHeaderBytes || !lockedHeader(ring, before) || !before.fits(ring.size()))
        return s;
    const std::vector<trc::RingSlotState> slotsBefore = readSlots(ring, before.dataSize);
    const char* data = trc::RingData(ring.data());
    std::string copy(data, before.dataSize);
    // The copy is read before the slots and the header after it.
    __atomic_thread_fence(__ATOMIC_ACQUIRE);
    const std::vector<trc::RingSlotState> slotsAfter = readSlots(ring, before.dataSize);
    const std::vector<trc::RingDamage> damage = trc::ReadRingDamage(ring.data(), before.dataSize);
    trc::RingHeader after;
    if (!lockedHeader(ring, after) || after.dataSize != before.dataSize || after.writeOffset > after.dataSize)
        return s;
    const std::uint64_t size = before.dataSize;
    const std::uint64_t t1 = before.position();
    const std::uint64_t t2 = after.position();
    // What was written while the copy was made overwrote the oldest bytes of the copy.
    std::uint64_t begin = t1 > size ? t1 - size : 0;
    if (t2 > size && t2 - size > begin)
        begin = t2 - size;
    begin = std::min(begin, t1);
    const Unfinished unfinished = unfinishedPlaces(slotsBefore, slotsAfter, damage, begin);
    std::uint64_t end = std::min(t1, unfinished.firstLive);
    end = std::max(end, begin);
    s.valid = true;
    s.size = before.dataSize;
    s.offset = before.writeOffset;
    s.wraps = before.wrapCount;
    s.begin = begin;
    s.end = end;
    s.wholeFirst = s.begin == 0 || (s.begin == t1 - size && before.oldestIsWholeLine());
    // The stretch in the order it was written: from its first byte to the end of the data area,
    // then from the start.
    const auto from = static_cast<std::size_t>(s.begin % size);
    const auto length = static_cast<std::size_t>(s.end - s.begin);
    const std::size_t first = length < size - from ? length : static_cast<std::size_t>(size - from);
    s.data.reserve(length);
    s.data.append(copy, from, first);
    s.data.append(copy, 0, length - first);
    for (const Blank& b : unfinished.blanks)
        blankAtEveryPass(s.data, s.begin, size, b);
    return s;
}

// Lines with "\r\n" become lines with "\n".
void print(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i)
        if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n'))
            out += text[i];
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
}

volatile std::sig_atomic_t s_stop = 0;
void onSignal(int) {
    s_stop = 1;
}

int ring(bool follow) {
    SharedView ring(kRingName, false, 0);
    if (ring.size() < kRingHeaderBytes)
        return fail("no shared-memory ring (no process traces with Output SM)");
    const trc::RingHeader header = trc::ReadRingHeader(ring.data());
    if (header.version != trc::kRingVersion)
        return fail("the ring is of version " + std::to_string(header.version) +
                    ", this k4trace reads version " + std::to_string(trc::kRingVersion) +
                    " (a program of another build writes it)");
    RingSnapshot last = snapshot(ring);
    if (!last.valid)
        return fail("the ring cannot be read (lock not free, or its header does not fit)");
    print(trc::RingWholeLines(last.data, last.wholeFirst));
    if (!follow)
        return 0;
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    while (s_stop == 0) {
        timespec pause{0, kFollowIntervalMs * 1000000L};
        ::nanosleep(&pause, nullptr);
        RingSnapshot now = snapshot(ring);
        if (!now.valid)
            continue;
        if (now.size != last.size) {
            last = std::move(now);
            continue;
        }
        if (now.begin > last.end) {
            std::fprintf(stderr, "k4trace: lines were overwritten before they could be read\n");
            print(trc::RingWholeLines(now.data, now.wholeFirst));
        } else if (now.end > last.end) {
            // The last look ended at a line end: every line is written whole at one place.
            print(trc::RingWholeLines(now.data.substr(static_cast<std::size_t>(last.end - now.begin)), true));
        }
        last = std::move(now);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (K4AnswerVersion(argc, argv, "k4trace"))
        return 0;
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
        std::fputs(kUsage, args.empty() ? stderr : stdout);
        return args.empty() ? 1 : 0;
    }
    const std::string& cmd = args[0];
    if (cmd == "set" && args.size() == 3)
        return set(args[1].c_str(), args[2].c_str());
    if (cmd == "unset" && args.size() == 2)
        return unset(args[1].c_str());
    if (cmd == "show" && args.size() == 1)
        return show();
    if (cmd == "ring" && (args.size() == 1 || (args.size() == 2 && args[1] == "--follow")))
        return ring(args.size() == 2);
    std::fputs(kUsage, stderr);
    return 1;
}
