// The debugger output channel: standard error, or the file named by K4_DEBUG_OUTPUT.
#pragma once

#include "win32.h"

void OutputDebugStringA(LPCSTR text);
