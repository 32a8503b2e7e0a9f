// The SM output: the ring in shared memory that every tracing process writes and k4trace reads.
#pragma once

#include <cstdint>

#include "K4otrcRingLayout.h"
#include "platform/win/win32.h"

#pragma GCC visibility push(hidden)
namespace trc {

// Creates or opens the ring with the data size `smSize` and attaches to it. Call with the lock held.
void AttachRing(const SECURITY_ATTRIBUTES* sa, std::uint32_t smSize);
void DetachRing();
// A ring is mapped and attached in this process.
bool RingAttached();
void WriteRingLine(const char* line, int length);

} // namespace trc
#pragma GCC visibility pop
