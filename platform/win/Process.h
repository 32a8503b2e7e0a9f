// Process and thread identity in their Win32 shape. On the original platform both are a read of the
// thread's own block; here they are asked of the kernel once per thread and then read inline from
// the thread's storage (a forked child asks again). Beyond Win32, what tells one run of a process
// from a later one that got its id.
#pragma once

#include <string>

#include "win32.h"

// The ids this thread learnt, 0 until it asks. Initial-exec: a fixed offset from the thread
// pointer, so that a read costs no call.
extern __thread DWORD k4_tlsProcessId __attribute__((tls_model("initial-exec")));
extern __thread DWORD k4_tlsThreadId __attribute__((tls_model("initial-exec")));
// Asks the kernel for both ids of the calling thread and keeps them; returns the process id.
DWORD K4LearnCurrentIds();

inline DWORD GetCurrentProcessId() { // getpid()
    const DWORD id = k4_tlsProcessId;
    return id != 0 ? id : K4LearnCurrentIds();
}

inline DWORD GetCurrentThreadId() { // gettid()
    if (k4_tlsThreadId == 0)
        K4LearnCurrentIds();
    return k4_tlsThreadId;
}

// Beyond Win32: the id of the machine's current boot (/proc/sys/kernel/random/boot_id), empty
// where there is no /proc.
std::string K4BootId();
// The state letter and start time (clock ticks after boot, field 22 of /proc/PID/stat) of process
// `pid`; false when it has none.
bool K4ProcessStat(long pid, char& state, unsigned long long& startTime);
// False only where the kernel says for certain that no process `pid` exists.
bool K4ProcessMayExist(long pid);
