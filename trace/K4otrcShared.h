// What every tracing process and k4trace agree on besides the layout of the shared objects: where
// the trace settings live and how long the trace lock is waited for. Header only, so that k4trace needs
// nothing of the facility.
#pragma once

#include <cstdint>
#include <cstdlib>

namespace trc {

// Below HKEY_LOCAL_MACHINE: the settings every tracing process reads, and k4trace writes.
constexpr const char* kSettingsKey = "Software\\Korvant\\Norix\\TrcParams";

// The longest wait for the trace lock; a holder keeps it for microseconds, so running out means
// it was stopped or hangs.
constexpr std::uint32_t kLockTimeoutMs = 10000;

// The wait for the trace lock: K4_TRACE_LOCK_MS (0 to kLockTimeoutMs) shortens it for tests of a
// held lock; anything else waits the whole time-out.
inline std::uint32_t LockTimeoutMs() {
    if (const char* v = std::getenv("K4_TRACE_LOCK_MS"); v != nullptr && *v != '\0') {
        char* end = nullptr;
        const long ms = std::strtol(v, &end, 10);
        if (end != v && *end == '\0' && ms >= 0 && ms <= static_cast<long>(kLockTimeoutMs))
            return static_cast<std::uint32_t>(ms);
    }
    return kLockTimeoutMs;
}

} // namespace trc
