// The SM output: lines copied into the shared-memory ring after its 64-byte header, wrapping at
// the end of the data area.
#include "K4otrcRing.h"

#include <cstring>

#include "K4otrcOutput.h"
#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"
#include "platform/win/Process.h"

namespace trc {

namespace {

HANDLE s_ring = nullptr;
unsigned char* s_ringView = nullptr;
std::uint64_t s_ringMapSize = 0;
DWORD s_ringPid = 0; // a forked child shares the view but not the attachment

std::uint32_t* ringHeader() {
    return reinterpret_cast<std::uint32_t*>(s_ringView);
}

// A header is trusted only when the data area it claims lies inside what is mapped.
bool ringFits(const std::uint32_t* h, std::uint64_t mapSize) {
    return mapSize >= kRingHeaderBytes &&
           kRingHeaderBytes + static_cast<std::uint64_t>(h[kRingDataSize]) + kRingSpareBytes <= mapSize &&
           h[kRingWriteOffset] <= h[kRingDataSize];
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
    const std::uint64_t want = static_cast<std::uint64_t>(smSize) + kRingHeaderBytes + kRingSpareBytes;
    HANDLE h = CreateFileMappingA(INVALID_HANDLE_VALUE, sa, PAGE_READWRITE, static_cast<DWORD>(want >> 32),
                                  static_cast<DWORD>(want), kRingName);
    if (h == nullptr) {
        const DWORD error = GetLastError();
        if (error == static_cast<DWORD>(ERROR_ACCESS_DENIED) ||
            error == static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY))
            ReportRefusedObject(kRingName, error);
        return;
    }
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    const std::uint64_t mapSize = GetFileMappingSize(h);
    void* view = mapSize >= kRingHeaderBytes ? MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
    if (view == nullptr) {
        CloseHandle(h);
        return;
    }
    auto* hdr = static_cast<std::uint32_t*>(view);
    // A ring whose creator died before it wrote the header (all zero) is made anew here, with the
    // size the creator gave the object.
    const bool halfMade = existed && hdr[kRingVersionField] == 0 && hdr[kRingDataSize] == 0 &&
                          hdr[kRingAttached] == 0 && mapSize >= kRingHeaderBytes + kRingSpareBytes + 2;
    if (!existed || halfMade) {
        std::memset(hdr, 0, kRingHeaderBytes);
        hdr[kRingDataSize] =
            existed ? static_cast<std::uint32_t>(mapSize - kRingHeaderBytes - kRingSpareBytes) : smSize;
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

bool RingAttached() {
    return s_ringView != nullptr;
}

void DetachRing() {
    if (s_ringView == nullptr)
        return;
    std::uint32_t* hdr = ringHeader();
    if (s_ringPid == GetCurrentProcessId() && hdr[kRingAttached] > 0)
        --hdr[kRingAttached];
    ReleaseView(s_ringView, s_ring);
    s_ringMapSize = 0;
}

// Lines are written without the trace lock, so that processes tracing together do not wait for
// each other: a writer reserves its place with one compare-and-swap on the header's write offset
// (reservation order is the order of the lines), copies its line there, and publishes it by
// writing its first byte last. Until then that byte is kRingUnpublished, which a reader takes as a
// line not yet written (or whose writer died) and skips; zeros before a line are a place whose
// writer died before it could mark it, and the reader skips them alone.
void WriteRingLine(const char* line, int length) {
    if (s_ringView == nullptr || length <= 0)
        return;
    std::uint32_t* hdr = ringHeader();
    // The header is one cache line that every writer changes with each line, and on machines whose
    // cores sit in groups far apart each move of it between cores costs more than the record. A
    // record moves it once: an empty atomic change takes it for writing at once, so the reads
    // below, the reservation and the other header words find it on this core.
    std::uint32_t start = __atomic_fetch_add(&hdr[kRingWriteOffset], 0, __ATOMIC_RELAXED);
    if (__atomic_load_n(&hdr[kRingEnabled], __ATOMIC_RELAXED) == 0 || !ringFits(hdr, s_ringMapSize))
        return;
    const std::uint32_t size = __atomic_load_n(&hdr[kRingDataSize], __ATOMIC_RELAXED);
    const std::uint32_t n = static_cast<std::uint32_t>(length);
    if (size == 0 || n + 2 > size)
        return;
    unsigned char* data = s_ringView + kRingHeaderBytes;
    std::uint64_t end = 0;
    std::uint32_t next = 0;
    do {
        if (start > size)
            return; // a header changed behind our back: not written
        end = static_cast<std::uint64_t>(start) + n + 2;
        // The offset passes the data size only when the line goes beyond it; a line that ends
        // exactly at the end leaves the offset there.
        next = static_cast<std::uint32_t>(end > size ? end - size : end);
    } while (!__atomic_compare_exchange_n(&hdr[kRingWriteOffset], &start, next, true, __ATOMIC_ACQ_REL,
                                          __ATOMIC_RELAXED));
    // The header line is this core's from the empty change above to here: everything the record
    // changes in the header is done now, before the slow reads and copies below let other writers
    // take it away. A line that passes the end raises the wrap count.
    if (end > size) {
        std::uint32_t wraps = __atomic_load_n(&hdr[kRingWrapCount], __ATOMIC_RELAXED);
        while (wraps != 0xFFFFFFFFu &&
               !__atomic_compare_exchange_n(&hdr[kRingWrapCount], &wraps, wraps + 1, true, __ATOMIC_RELEASE,
                                            __ATOMIC_RELAXED)) {
        }
    }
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
}

} // namespace trc
