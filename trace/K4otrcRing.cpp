// The SM output: lines copied into the shared-memory ring after its 64-byte header, wrapping at
// the end of the data area, each record through a writer slot that tells readers its place.
#include "K4otrcRing.h"

#include <chrono>
#include <cstring>
#include <sched.h>

#include "K4otrcOutput.h"
#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"
#include "platform/win/Process.h"

namespace trc {

namespace {

// How often a writer that finds every slot held yields before it drops its line.
constexpr int kSlotWaits = 1000;

HANDLE s_ring = nullptr;
unsigned char* s_ringView = nullptr;
std::uint64_t s_ringMapSize = 0;
DWORD s_ringPid = 0; // a forked child shares the view but not the attachment
// The writer slots, placed after the data size the ring had when it was attached; nullptr when
// that header did not fit the mapping.
RingSlot* s_slots = nullptr;
std::uint32_t s_slotsDataSize = 0;
// The ticks of the clock below within which the other writers cannot have written the whole ring,
// however fast they write (taken as 8 bytes a nanosecond, and the clock as at least 1 GHz).
std::uint64_t s_lapTicks = 0;
constexpr std::uint64_t kFastestBytesPerTick = 8;

// A cheap clock: the time stamp counter where there is one.
inline std::uint64_t ticks() {
#if defined(__x86_64__) || defined(__i386__)
    return __builtin_ia32_rdtsc();
#else
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
#endif
}

// The slot this thread wrote through last, tried first: it is most likely still free and its line
// still in this core's cache.
__thread std::uint32_t t_slotHint __attribute__((tls_model("initial-exec"))) = kRingSlotCount;
// ticks() when this thread's last record was done; 0 before its first.
__thread std::uint64_t t_lastTicks __attribute__((tls_model("initial-exec"))) = 0;

std::uint32_t* ringHeader() {
    return reinterpret_cast<std::uint32_t*>(s_ringView);
}
std::uint64_t* ringPlace() {
    return reinterpret_cast<std::uint64_t*>(s_ringView);
}

// A header is trusted only when the data area and the slot table it claims lie inside what is
// mapped.
bool ringFits(const std::uint32_t* h, std::uint32_t writeOffset, std::uint64_t mapSize) {
    return mapSize >= kRingHeaderBytes && RingMapBytes(h[kRingDataSize]) <= mapSize &&
           writeOffset <= h[kRingDataSize];
}

// A slot for one record: a free one, or (with `reclaim`, which asks the system about each holder)
// one whose holder process died while it was not writing or so long ago that the ring has been
// written all over since. nullptr when none is free.
RingSlot* claimSlot(RingSlot* table, std::uint32_t pid, bool reclaim) {
    const std::uint32_t size = s_slotsDataSize;
    std::uint32_t hint = t_slotHint;
    if (hint >= kRingSlotCount)
        hint = GetCurrentThreadId() % kRingSlotCount;
    for (std::uint32_t k = 0; k < kRingSlotCount; ++k) {
        const std::uint32_t i = (hint + k) % kRingSlotCount;
        std::uint32_t free = 0;
        if (__atomic_load_n(&table[i].owner, __ATOMIC_RELAXED) == 0 &&
            __atomic_compare_exchange_n(&table[i].owner, &free, pid, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            t_slotHint = i;
            return &table[i];
        }
    }
    if (!reclaim)
        return nullptr;
    const std::uint64_t place = __atomic_load_n(ringPlace(), __ATOMIC_ACQUIRE);
    const std::uint64_t written = (place >> 32) * size + static_cast<std::uint32_t>(place);
    for (std::uint32_t i = 0; i < kRingSlotCount; ++i) {
        std::uint32_t owner = __atomic_load_n(&table[i].owner, __ATOMIC_ACQUIRE);
        const std::uint64_t seq = __atomic_load_n(&table[i].seq, __ATOMIC_ACQUIRE);
        const bool overwritten = __atomic_load_n(&table[i].end, __ATOMIC_RELAXED) + size <= written;
        if (RingOwnerGone(owner) && ((seq & 1u) == 0 || overwritten) &&
            __atomic_compare_exchange_n(&table[i].owner, &owner, pid, false, __ATOMIC_ACQUIRE,
                                        __ATOMIC_RELAXED)) {
            if ((seq & 1u) != 0)
                __atomic_store_n(&table[i].seq, seq + 1, __ATOMIC_RELAXED);
            t_slotHint = i;
            return &table[i];
        }
    }
    return nullptr;
}

std::uint32_t ringCopy(unsigned char* data, std::uint32_t size, std::uint32_t offset, const char* src,
                       std::uint32_t n) {
    const std::uint32_t first = n < size - offset ? n : size - offset;
    std::memcpy(data + offset, src, first);
    std::memcpy(data, src + first, n - first);
    offset += n;
    return offset >= size ? offset - size : offset;
}

} // namespace

void AttachRing(const SECURITY_ATTRIBUTES* sa, std::uint32_t smSize) {
    if (s_ringView != nullptr)
        return;
    const std::uint64_t want = RingMapBytes(smSize);
    HANDLE h = nullptr;
    void* view = nullptr;
    bool existed = false;
    std::uint64_t mapSize = 0;
    for (int attempt = 0;; ++attempt) {
        h = CreateFileMappingA(INVALID_HANDLE_VALUE, sa, PAGE_READWRITE, static_cast<DWORD>(want >> 32),
                               static_cast<DWORD>(want), kRingName);
        if (h == nullptr)
            break;
        existed = GetLastError() == ERROR_ALREADY_EXISTS;
        mapSize = GetFileMappingSize(h);
        view = mapSize >= kRingHeaderBytes ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
        if (view == nullptr) {
            CloseHandle(h);
            return;
        }
        // A ring of an earlier version that no process is attached to any more (the ring stays
        // after the last one ends) is left by an earlier build: it makes way for a new one once.
        const auto* old = static_cast<const std::uint32_t*>(view);
        const bool stale = existed && attempt == 0 && old[kRingVersionField] != 0 &&
                           old[kRingVersionField] < kRingVersion &&
                           __atomic_load_n(&old[kRingAttached], __ATOMIC_ACQUIRE) == 0;
        if (!stale)
            break;
        UnmapViewOfFile(view);
        CloseHandle(h);
        view = nullptr;
        K4RemoveNamedObject(kRingName);
    }
    if (h == nullptr) {
        const DWORD error = GetLastError();
        if (error == static_cast<DWORD>(ERROR_ACCESS_DENIED) ||
            error == static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY))
            ReportRefusedObject(kRingName, error);
        return;
    }
    auto* hdr = static_cast<std::uint32_t*>(view);
    // A ring whose creator died before it wrote the header (all zero) is made anew here, with the
    // size the creator gave the object.
    const bool halfMade = existed && hdr[kRingVersionField] == 0 && hdr[kRingDataSize] == 0 &&
                          hdr[kRingAttached] == 0 && RingDataSizeOfMapping(mapSize) != 0;
    if (!existed || halfMade) {
        std::memset(hdr, 0, kRingHeaderBytes);
        hdr[kRingDataSize] = existed ? RingDataSizeOfMapping(mapSize) : smSize;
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
    s_slotsDataSize = hdr[kRingDataSize];
    s_lapTicks = s_slotsDataSize / kFastestBytesPerTick;
    s_slots = ringFits(hdr, hdr[kRingWriteOffset], mapSize)
                  ? reinterpret_cast<RingSlot*>(s_ringView + RingSlotsOffset(s_slotsDataSize))
                  : nullptr;
}

bool RingAttached() {
    return s_ringView != nullptr;
}

void DetachRing() {
    if (s_ringView == nullptr)
        return;
    std::uint32_t* hdr = ringHeader();
    const std::uint32_t pid = GetCurrentProcessId();
    if (s_ringPid == pid && hdr[kRingAttached] > 0)
        --hdr[kRingAttached];
    ReleaseView(s_ringView, s_ring);
    s_ringMapSize = 0;
    s_slots = nullptr;
}

namespace {

// Notes in the damage log the lines this record overwrote, when other writers got a whole ring past
// its place before it was done. Its slot still says "writing", so a reader that copies meanwhile
// leaves those lines out already.
void noteIfOverwritten(const RingSlot* slot, std::uint32_t size) {
    __atomic_thread_fence(__ATOMIC_SEQ_CST);
    const std::uint64_t place = __atomic_load_n(ringPlace(), __ATOMIC_ACQUIRE);
    const std::uint64_t seen = (place >> 32) * size + static_cast<std::uint32_t>(place);
    const std::uint64_t start = __atomic_load_n(&slot->start, __ATOMIC_RELAXED);
    if (seen <= start + size)
        return;
    std::uint64_t* head = RingDamageHead(s_ringView, size);
    auto* log = reinterpret_cast<RingDamage*>(reinterpret_cast<unsigned char*>(head) + kRingDamageHeadBytes);
    RingDamage& entry = log[__atomic_fetch_add(head, 1, __ATOMIC_RELAXED) % kRingDamageCount];
    const std::uint64_t seq = __atomic_load_n(&entry.seq, __ATOMIC_RELAXED) | 1u;
    __atomic_store_n(&entry.seq, seq, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    __atomic_store_n(&entry.start, start, __ATOMIC_RELAXED);
    __atomic_store_n(&entry.end, __atomic_load_n(&slot->end, __ATOMIC_RELAXED), __ATOMIC_RELAXED);
    __atomic_store_n(&entry.seen, seen, __ATOMIC_RELAXED);
    __atomic_store_n(&entry.seq, seq + 1, __ATOMIC_RELEASE);
}

// One line into the ring, its place named in `slot` while it is written.
void writeLine(RingSlot* slot, const char* line, std::uint32_t n) {
    std::uint32_t* hdr = ringHeader();
    // The slot says "writing" before the place is taken and names each place tried, so that a
    // reader that sees the place taken sees the slot too. This and the clock come before the
    // header is taken, so that the header stays on this core only for the few instructions up to
    // the reservation.
    const std::uint64_t idle = __atomic_load_n(&slot->seq, __ATOMIC_RELAXED);
    __atomic_store_n(&slot->seq, idle + 1, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    // The clock as this thread's last record left it: no later than the place is taken, so that
    // a hold-up right after taking it counts too (and one clock read a record is enough).
    const std::uint64_t taken = t_lastTicks;
    // The header is one cache line that every writer changes with each line, and on machines whose
    // cores sit in groups far apart each move of it between cores costs more than the record. A
    // record moves it once: an empty atomic change takes it for writing at once, so the reads
    // below, the reservation and the other header words find it on this core.
    std::uint64_t place = __atomic_fetch_add(ringPlace(), 0, __ATOMIC_RELAXED);
    const std::uint32_t size = __atomic_load_n(&hdr[kRingDataSize], __ATOMIC_RELAXED);
    // A header changed behind our back (its data size no longer the one the slots were placed
    // after, or not fitting the mapping) is not written to.
    if (__atomic_load_n(&hdr[kRingEnabled], __ATOMIC_RELAXED) == 0 || size != s_slotsDataSize ||
        !ringFits(hdr, static_cast<std::uint32_t>(place), s_ringMapSize) || size == 0 || n + 2 > size) {
        __atomic_store_n(&slot->seq, idle + 2, __ATOMIC_RELEASE);
        return;
    }
    unsigned char* data = s_ringView + kRingHeaderBytes;
    std::uint32_t start = 0;
    std::uint64_t end = 0;
    std::uint32_t next = 0;
    for (;;) {
        start = static_cast<std::uint32_t>(place);
        const std::uint32_t wraps = static_cast<std::uint32_t>(place >> 32);
        if (start > size) { // a header changed behind our back: not written
            __atomic_store_n(&slot->seq, idle + 2, __ATOMIC_RELEASE);
            return;
        }
        end = static_cast<std::uint64_t>(start) + n + 2;
        // The offset passes the data size only when the line goes beyond it, and the wrap count
        // rises with it in the same word; a line that ends exactly at the end leaves the offset there.
        next = static_cast<std::uint32_t>(end > size ? end - size : end);
        const std::uint32_t nextWraps = end > size && wraps != 0xFFFFFFFFu ? wraps + 1 : wraps;
        const std::uint64_t from = static_cast<std::uint64_t>(wraps) * size + start;
        __atomic_store_n(&slot->start, from, __ATOMIC_RELAXED);
        __atomic_store_n(&slot->end, from + n + 2, __ATOMIC_RELAXED);
        if (__atomic_compare_exchange_n(ringPlace(), &place,
                                        static_cast<std::uint64_t>(nextWraps) << 32 | next, true,
                                        __ATOMIC_ACQ_REL, __ATOMIC_RELAXED))
            break;
    }
    // A reader that copies a byte of this line sees the place taken when it reads the header after.
    __atomic_thread_fence(__ATOMIC_RELEASE);
    // The line-start word names the new offset at once, without the bit, while the header is
    // still here: a reader then never finds an older claim for this offset, since every record
    // replaces the word with its own end.
    const std::uint32_t oldest = next % size;
    __atomic_store_n(&hdr[kRingLineStart], oldest, __ATOMIC_RELAXED);
    // Once the ring is full, the byte before the new write offset ends the line that the oldest
    // data then starts with, or it does not: the reader learns which from the line-start word,
    // since the byte is overwritten now. The place is ours, so no other writer changes it. It is
    // older data, often not in this core's cache, so it is read only now, and the bit is set only
    // when this line ends where a whole line begins: rarely, with lines of any length, so that
    // the second trip of the header line it costs is rare too. Set after the next writer's end,
    // it names an offset that is no longer the write offset, which a reader ignores.
    if (__atomic_load_n(&data[static_cast<std::uint32_t>((end - 1) % size)], __ATOMIC_RELAXED) == '\n')
        __atomic_store_n(&hdr[kRingLineStart], oldest | kRingLineStartKnown, __ATOMIC_RELAXED);
    // First the line end and the unpublished mark (a write offset at the very end continues at the
    // start), so that a writer that dies after this point leaves its own line unpublished and the
    // next one intact.
    const std::uint32_t first = start == size ? 0 : start;
    const std::uint32_t body = first + 1 == size ? 0 : first + 1;
    ringCopy(data, size, static_cast<std::uint32_t>((static_cast<std::uint64_t>(body) + n - 1) % size),
             "\r\n", 2);
    __atomic_store_n(&data[first], kRingUnpublished, __ATOMIC_RELAXED);
    __atomic_thread_fence(__ATOMIC_RELEASE);
    ringCopy(data, size, body, line + 1, n - 1);
    __atomic_store_n(&data[first], static_cast<unsigned char>(line[0]), __ATOMIC_RELEASE);
    // A writer held up (preempted, stopped) while the others wrote the whole ring wrote over newer
    // lines. Only a record that took longer than the fastest writers need for the ring can have,
    // and only such a record reads the header once more to know.
    const std::uint64_t done = ticks();
    t_lastTicks = done;
    if (done - taken > s_lapTicks)
        noteIfOverwritten(slot, size);
    __atomic_store_n(&slot->seq, idle + 2, __ATOMIC_RELEASE);
}

} // namespace

// Lines are written without the trace lock, so that processes tracing together do not wait for
// each other: a writer reserves its place with one compare-and-swap on the header's write offset
// and wrap count (reservation order is the order of the lines), copies its line there, and
// publishes it by writing its first byte last. While it does, the slot it holds names the place,
// and a reader leaves that place and everything after it out of its copy. Until the first byte is
// written it is kRingUnpublished, so that a writer that died there leaves a line a reader skips;
// zeros before a line are a place whose writer died before it could mark it.
void WriteRingLine(const char* line, int length) {
    if (s_ringView == nullptr || s_slots == nullptr || length <= 0)
        return;
    // The header is not read before the writer takes it for writing (see writeLine).
    const std::uint32_t pid = GetCurrentProcessId();
    RingSlot* slot = claimSlot(s_slots, pid, true);
    // Every slot held: as many threads are between taking a place and publishing it, each for well
    // under a microsecond; one gives its slot back soon. A ring whose slots all belong to writers
    // stopped for good gets no more lines from here.
    for (int tries = 0; slot == nullptr && tries < kSlotWaits; ++tries) {
        ::sched_yield();
        slot = claimSlot(s_slots, pid, false);
    }
    if (slot == nullptr)
        return;
    writeLine(slot, line, static_cast<std::uint32_t>(length));
    __atomic_store_n(&slot->owner, 0u, __ATOMIC_RELEASE);
}

} // namespace trc
