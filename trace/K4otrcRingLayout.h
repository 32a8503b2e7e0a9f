// The layout of what tracing processes share with each other and with k4trace: the names of the
// shared objects and the shared-memory ring's header, with one reader of that header. The trace
// facility, k4trace and the tests all take it from here.
#pragma once

#include <cstdint>

namespace trc {

constexpr const char* kMutexName = "Global\\K4TRACE_MUTEX";
constexpr const char* kSectionName = "Global\\K4TRACE_SECTION";
constexpr const char* kRingName = "Global\\K4SDD_Trace";
// Which trace file is current and how long it is, so that every process sees a rotation at once
// while it keeps its file open.
constexpr const char* kFileStateName = "Global\\K4TRACE_FILES";

// The ring: a header of little-endian 32-bit words, the data area after it, then spare bytes.
constexpr std::uint32_t kRingHeaderBytes = 64;
constexpr std::uint32_t kRingSpareBytes = 4;
constexpr std::uint32_t kRingVersion = 1;
// The largest data area a ring may have (sm_size is capped there, and a reader refuses more).
constexpr std::uint32_t kRingMaxDataSize = 64u << 20;
enum RingField {
    kRingWriteOffset = 0,
    kRingDataSize,
    kRingWrapCount,
    kRingEnabled,
    kRingAttached,
    kRingVersionField,
    // The first reserved word: the data offset after the last write, with kRingLineStartKnown when
    // the data there begins a whole line. A reader that does not know it skips to the first line
    // end after a wrap, as it did before.
    kRingLineStart
};
constexpr std::uint32_t kRingLineStartKnown = 0x80000000u;
// The first byte of a line whose place is taken but that is not published yet. It differs from
// 0, which a never written ring holds: a writer that died between taking its place and marking
// it leaves zeros there, and the reader then knows where the next writer's line begins.
constexpr unsigned char kRingUnpublished = 0x01;

// The header words as another process reads them while writers go on.
struct RingHeader {
    std::uint32_t writeOffset = 0;
    std::uint32_t dataSize = 0;
    std::uint32_t wrapCount = 0;
    std::uint32_t enabled = 0;
    std::uint32_t attached = 0;
    std::uint32_t version = 0;
    std::uint32_t lineStart = 0;

    // Every byte ever written to the ring counted: wraps times the data size plus the offset.
    std::uint64_t position() const { return static_cast<std::uint64_t>(wrapCount) * dataSize + writeOffset; }
    // The data area it claims lies inside `mapSize` mapped bytes and the offset inside it.
    bool fits(std::uint64_t mapSize) const {
        return mapSize >= kRingHeaderBytes && dataSize != 0 && dataSize <= kRingMaxDataSize &&
               kRingHeaderBytes + static_cast<std::uint64_t>(dataSize) <= mapSize && writeOffset <= dataSize;
    }
    // The oldest data (at the write offset) begins a whole line.
    bool oldestIsWholeLine() const {
        return dataSize != 0 && lineStart == ((writeOffset % dataSize) | kRingLineStartKnown);
    }
};

inline RingHeader ReadRingHeader(const void* mapping) {
    const auto* h = static_cast<const std::uint32_t*>(mapping);
    RingHeader r;
    r.writeOffset = __atomic_load_n(&h[kRingWriteOffset], __ATOMIC_ACQUIRE);
    r.dataSize = __atomic_load_n(&h[kRingDataSize], __ATOMIC_ACQUIRE);
    r.wrapCount = __atomic_load_n(&h[kRingWrapCount], __ATOMIC_ACQUIRE);
    r.enabled = __atomic_load_n(&h[kRingEnabled], __ATOMIC_ACQUIRE);
    r.attached = __atomic_load_n(&h[kRingAttached], __ATOMIC_ACQUIRE);
    r.version = __atomic_load_n(&h[kRingVersionField], __ATOMIC_ACQUIRE);
    r.lineStart = __atomic_load_n(&h[kRingLineStart], __ATOMIC_ACQUIRE);
    return r;
}

// The data area of a mapped ring.
inline const char* RingData(const void* mapping) {
    return static_cast<const char*>(mapping) + kRingHeaderBytes;
}

} // namespace trc
