// The FILE output: two rotating trace files, kept open, whose current number and size every
// tracing process shares.
#pragma once

#include <cstddef>
#include <string>

#pragma GCC visibility push(hidden)
namespace trc {

// Chooses the current file for the settings just read. Call with the trace lock held.
void PrepareFile();
// Without the lock at start: the files are chosen at the first line that holds the lock.
void UnprepareFile();
// Appends the line and "\n" to the current file, rotating by the size limit.
void WriteFileLine(const char* line, int length);
// The same for a record's line in a buffer of at least `length` + 1 bytes: its end is written
// into the buffer, so the line is not copied first.
void WriteFileRecord(char* line, std::size_t length);
// Closes the file and lets go of the shared file state.
void ReleaseFile();
// The base the files are named by (without number and ".TRC"), worked out when still empty.
const std::string& FileBase();
void ClearFileBase();

} // namespace trc
#pragma GCC visibility pop
