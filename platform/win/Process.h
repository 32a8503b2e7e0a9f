// Process and thread identity in their Win32 shape.
#pragma once

#include "win32.h"

DWORD GetCurrentProcessId(); // getpid()
DWORD GetCurrentThreadId();  // gettid()
