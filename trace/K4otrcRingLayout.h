// The layout of what tracing processes share with each other and with k4trace: the names of the
// shared objects and the shared-memory ring's header, writer slots and damage log, with their
// readers. The trace facility, k4trace and the tests all take it from here.
#pragma once

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <vector>

namespace trc {

constexpr const char* kMutexName = "Global\\K4TRACE_MUTEX";
constexpr const char* kSectionName = "Global\\K4TRACE_SECTION";
constexpr const char* kRingName = "Global\\K4SDD_Trace";
// Which trace file is current and how long it is, so that every process sees a rotation at once
// while it keeps its file open.
constexpr const char* kFileStateName = "Global\\K4TRACE_FILES";

// The ring: a header of little-endian 32-bit words, the data area after it, spare bytes, and at the
// next 64-byte boundary the table of writer slots (below).
constexpr std::uint32_t kRingHeaderBytes = 64;
constexpr std::uint32_t kRingSpareBytes = 4;
// 2: the write offset and the wrap count form one 64-bit word, and the writer slots follow the data.
constexpr std::uint32_t kRingVersion = 2;
// The largest data area a ring may have (sm_size is capped there, and a reader refuses more).
constexpr std::uint32_t kRingMaxDataSize = 64u << 20;
enum RingField {
    // The write offset (low half) and the wrap count (high half) are one little-endian 64-bit word,
    // changed with one compare-and-swap, so that a reader never pairs an offset that has wrapped
    // with a count that has not.
    kRingWriteOffset = 0,
    kRingWrapCount,
    kRingDataSize,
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

// A writer slot: two cache lines (processors fetch lines in pairs) that one writer holds for one
// record, so that a reader can tell which places in the ring are still being written. Before it
// takes a place the writer makes `seq` odd and names there the place it tries to take (start and
// end as positions, see RingHeader); once its line is published it makes `seq` even again and
// gives the slot back (owner 0). A writer takes the slot it held last when it is free, so a record
// usually finds it in its core's cache and costs no trip of a shared cache line for it. A place is
// taken before its older bytes are overwritten, and those bytes (with the line ends they hold)
// would otherwise read as lines.
struct RingSlot {
    std::uint32_t owner; // the holder's process id, 0 while free
    std::uint32_t reserved;
    std::uint64_t seq;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t spare[12];
};
constexpr std::uint32_t kRingSlotCount = 128;
constexpr std::uint32_t kRingSlotBytes = 128;
static_assert(sizeof(RingSlot) == kRingSlotBytes, "a slot is a pair of cache lines");

// A place overwritten late: a writer held up for longer than the others took to write the whole
// ring wrote its line over newer ones (at the positions that followed its own by whole rings, up to
// `seen`, the write position it found afterwards). A writer that finds this notes it in the next
// entry of a small log after the slots, so that readers leave those lines out. `seq` is odd while
// the entry is written.
struct RingDamage {
    std::uint64_t seq;
    std::uint64_t start;
    std::uint64_t end;
    std::uint64_t seen;
};
constexpr std::uint32_t kRingDamageCount = 64;
// The log's entry count (the next entry is this modulo kRingDamageCount), in a cache line of its own.
constexpr std::uint32_t kRingDamageHeadBytes = 64;

// Where the slot table of a ring with `dataSize` data bytes starts, where the damage log does, and
// the bytes the whole ring maps.
constexpr std::uint64_t RingSlotsOffset(std::uint32_t dataSize) {
    return (kRingHeaderBytes + static_cast<std::uint64_t>(dataSize) + kRingSpareBytes + kRingSlotBytes - 1) /
           kRingSlotBytes * kRingSlotBytes;
}
constexpr std::uint64_t RingDamageOffset(std::uint32_t dataSize) {
    return RingSlotsOffset(dataSize) + static_cast<std::uint64_t>(kRingSlotCount) * kRingSlotBytes;
}
constexpr std::uint64_t RingMapBytes(std::uint32_t dataSize) {
    return RingDamageOffset(dataSize) + kRingDamageHeadBytes +
           static_cast<std::uint64_t>(kRingDamageCount) * sizeof(RingDamage);
}
// The data size of a ring that maps `mapSize` bytes, for a ring whose creator died before it wrote the
// header (0 when it is too small for a ring).
constexpr std::uint32_t RingDataSizeOfMapping(std::uint64_t mapSize) {
    const std::uint64_t fixed = kRingHeaderBytes + kRingSpareBytes + (RingMapBytes(0) - RingSlotsOffset(0));
    return mapSize > fixed + 2 && mapSize - fixed <= kRingMaxDataSize
               ? static_cast<std::uint32_t>(mapSize - fixed)
               : 0;
}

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
    // The data area and the slot table it claims lie inside `mapSize` mapped bytes and the offset
    // inside the data area.
    bool fits(std::uint64_t mapSize) const {
        return mapSize >= kRingHeaderBytes && dataSize != 0 && dataSize <= kRingMaxDataSize &&
               RingMapBytes(dataSize) <= mapSize && writeOffset <= dataSize;
    }
    // The oldest data (at the write offset) begins a whole line.
    bool oldestIsWholeLine() const {
        return dataSize != 0 && lineStart == ((writeOffset % dataSize) | kRingLineStartKnown);
    }
};

inline RingHeader ReadRingHeader(const void* mapping) {
    const auto* h = static_cast<const std::uint32_t*>(mapping);
    RingHeader r;
    const std::uint64_t place = __atomic_load_n(reinterpret_cast<const std::uint64_t*>(h), __ATOMIC_ACQUIRE);
    r.writeOffset = static_cast<std::uint32_t>(place);
    r.wrapCount = static_cast<std::uint32_t>(place >> 32);
    r.dataSize = __atomic_load_n(&h[kRingDataSize], __ATOMIC_ACQUIRE);
    r.enabled = __atomic_load_n(&h[kRingEnabled], __ATOMIC_ACQUIRE);
    r.attached = __atomic_load_n(&h[kRingAttached], __ATOMIC_ACQUIRE);
    r.version = __atomic_load_n(&h[kRingVersionField], __ATOMIC_ACQUIRE);
    r.lineStart = __atomic_load_n(&h[kRingLineStart], __ATOMIC_ACQUIRE);
    return r;
}

// A writer slot as a reader sees it: its words read while `seq` stayed the same.
struct RingSlotState {
    std::uint32_t owner = 0;
    std::uint64_t seq = 0;
    std::uint64_t start = 0;
    std::uint64_t end = 0;
    bool busy() const { return (seq & 1u) != 0; }
};

inline const RingSlot* RingSlots(const void* mapping, std::uint32_t dataSize) {
    return reinterpret_cast<const RingSlot*>(static_cast<const unsigned char*>(mapping) +
                                             RingSlotsOffset(dataSize));
}

inline std::uint64_t* RingDamageHead(void* mapping, std::uint32_t dataSize) {
    return reinterpret_cast<std::uint64_t*>(static_cast<unsigned char*>(mapping) +
                                            RingDamageOffset(dataSize));
}
inline const RingDamage* RingDamageLog(const void* mapping, std::uint32_t dataSize) {
    return reinterpret_cast<const RingDamage*>(static_cast<const unsigned char*>(mapping) +
                                               RingDamageOffset(dataSize) + kRingDamageHeadBytes);
}

// The entries of the damage log that were whole when read.
inline std::vector<RingDamage> ReadRingDamage(const void* mapping, std::uint32_t dataSize) {
    std::vector<RingDamage> out;
    const RingDamage* log = RingDamageLog(mapping, dataSize);
    for (std::uint32_t i = 0; i < kRingDamageCount; ++i) {
        RingDamage d{};
        d.seq = __atomic_load_n(&log[i].seq, __ATOMIC_ACQUIRE);
        d.start = __atomic_load_n(&log[i].start, __ATOMIC_RELAXED);
        d.end = __atomic_load_n(&log[i].end, __ATOMIC_RELAXED);
        d.seen = __atomic_load_n(&log[i].seen, __ATOMIC_RELAXED);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (d.seq != 0 && (d.seq & 1u) == 0 && __atomic_load_n(&log[i].seq, __ATOMIC_RELAXED) == d.seq)
            out.push_back(d);
    }
    return out;
}

// The process that owns a slot has ended (a slot busy in its name is a place it never finished).
inline bool RingOwnerGone(std::uint32_t pid) {
    return pid != 0 && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH;
}

inline RingSlotState ReadRingSlot(const RingSlot& slot) {
    RingSlotState s;
    // The owner changes it within a few instructions; a look that saw it change is taken again.
    for (int look = 0; look < 1000; ++look) {
        s.seq = __atomic_load_n(&slot.seq, __ATOMIC_ACQUIRE);
        s.owner = __atomic_load_n(&slot.owner, __ATOMIC_RELAXED);
        s.start = __atomic_load_n(&slot.start, __ATOMIC_RELAXED);
        s.end = __atomic_load_n(&slot.end, __ATOMIC_RELAXED);
        __atomic_thread_fence(__ATOMIC_ACQUIRE);
        if (__atomic_load_n(&slot.seq, __ATOMIC_RELAXED) == s.seq)
            break;
    }
    return s;
}

// The data area of a mapped ring.
inline const char* RingData(const void* mapping) {
    return static_cast<const char*>(mapping) + kRingHeaderBytes;
}

} // namespace trc
