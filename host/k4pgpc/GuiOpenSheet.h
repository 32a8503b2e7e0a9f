// GuiOpenSheet: `k4pgpc open DEVICE`: the property sheet of one access point in a window, played
// from a script and taken as a picture when asked.
#pragma once

#include <cstdint>

#include "platform/win/win32.h"

struct GuiOpenOptions;
namespace qthost {
class QtUiHost;
}

// The module's entry for one sheet: (owner, device, caption) -> the sheet's result.
using GuiDllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);
// The name the module exports its entry under.
constexpr char kGuiEntryName[] = "DllEntryFkt";

// Runs the sheet of o.device; the program's exit code.
int GuiOpenSheet(qthost::QtUiHost& host, GuiDllEntryFn entry, const GuiOpenOptions& o);
