// The SM output: the ring in shared memory that every tracing process writes and k4trace reads.
#pragma once

#include <cstdint>

#include "platform/win/win32.h"

#pragma GCC visibility push(hidden)
namespace trc {

constexpr std::uint32_t kRingHeaderBytes = 64;
constexpr std::uint32_t kRingSpareBytes = 4;
constexpr std::uint32_t kRingVersion = 1;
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

// Creates or opens the ring with the data size `smSize` and attaches to it. Call with the lock held.
void AttachRing(const SECURITY_ATTRIBUTES* sa, std::uint32_t smSize);
void DetachRing();
// A ring is mapped and attached in this process.
bool RingAttached();
void WriteRingLine(const char* line, int length);

} // namespace trc
#pragma GCC visibility pop
