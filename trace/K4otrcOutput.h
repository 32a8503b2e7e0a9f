// What the outputs of the trace facility share with its start and stop: the layout of the shared
// objects, the reports to the debugger channel and the event log, and the release of a mapping.
#pragma once

#include <cstdint>

#include "K4otrcRingLayout.h"
#include "platform/win/win32.h"

#pragma GCC visibility push(hidden)
namespace trc {

// A line's longest form that an output passes on.
constexpr std::size_t kOutputMaxLine = 389;

// One formatted number to the debugger channel.
void DebugF(const char* fmt, long value);
// An error event of the source "K4otrc" with one or two strings.
void ReportEvent(DWORD id, const char* first, const char* second);
// An error line "E <text>" to the current output; with `alsoToDebugger` also to the debugger, since
// the output that failed cannot carry its own complaint.
void ErrorLine(const char* text, bool alsoToDebugger);

// A shared object of another account, of the wrong size, or one that cannot be made (a full
// shared-memory folder, or a folder of the objects that another account made): one event per
// object and process naming the file or folder; tracing goes on without that object.
void ReportRefusedObject(const char* object, DWORD error);

// The trace lock came back abandoned: its holder died, perhaps in the middle of a line.
extern bool g_lockAbandoned;

// Unmaps a view and closes its mapping; either may be missing.
void UnmapAndClose(void* view, HANDLE mapping);
template <class View> void ReleaseView(View*& view, HANDLE& mapping) {
    UnmapAndClose(view, mapping);
    view = nullptr;
    mapping = nullptr;
}

} // namespace trc
#pragma GCC visibility pop
