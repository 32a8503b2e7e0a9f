// The K4TRACEENGINE output: the outside trace engine library, loaded at run time.
#pragma once

#pragma GCC visibility push(hidden)
namespace trc {

// Loads the library and takes its four entry points unless loaded; what is missing is reported.
void LoadEngine();
// Closes the engine's handle when it was opened and lets the library go.
void UnloadEngine();
// A failing open or write is reported once per start: this starts the count again.
void ResetEngineReports();
void WriteEngineLine(const char* line, int length);

} // namespace trc
#pragma GCC visibility pop
