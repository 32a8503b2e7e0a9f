// The calling thread's last error, as the Win32-shaped services of this layer set it.
#pragma once

#include "win32.h"

DWORD GetLastError();
void SetLastError(DWORD code);
