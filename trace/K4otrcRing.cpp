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

void DetachRing() {
    if (s_ringView == nullptr)
        return;
    std::uint32_t* hdr = ringHeader();
    if (s_ringPid == GetCurrentProcessId() && hdr[kRingAttached] > 0)
        --hdr[kRingAttached];
    ReleaseView(s_ringView, s_ring);
    s_ringMapSize = 0;
}

void WriteRingLine(const char* line, int length) {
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
    const std::uint32_t start = hdr[kRingWriteOffset];
    const std::uint64_t end = static_cast<std::uint64_t>(start) + n + 2;
    // Once the ring is full, the byte before the new write offset ends the line that the oldest
    // data then starts with, or it does not: the reader learns which from the line-start word,
    // since the byte itself is overwritten now.
    const std::uint32_t lastIndex = static_cast<std::uint32_t>((end - 1) % size);
    const bool oldestStartsALine = data[lastIndex] == '\n';
    // A write offset at the very end (the last line ended there) continues at the start.
    std::uint32_t offset = start == size ? 0 : start;
    offset = ringCopy(data, size, offset, line, n);
    ringCopy(data, size, offset, "\r\n", 2);
    // The offset passes the data size only when the line goes beyond it; a line that ends exactly
    // at the end leaves the offset there.
    std::uint32_t next = static_cast<std::uint32_t>(end);
    if (end > size) {
        next = static_cast<std::uint32_t>(end - size);
        if (hdr[kRingWrapCount] != 0xFFFFFFFFu)
            ++hdr[kRingWrapCount];
    }
    hdr[kRingLineStart] = (next % size) | (oldestStartsALine ? kRingLineStartKnown : 0);
    hdr[kRingWriteOffset] = next;
}

} // namespace trc
