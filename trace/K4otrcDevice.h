// The VXD output: the driver device, which takes every line by device control.
#pragma once

#pragma GCC visibility push(hidden)
namespace trc {

// Opens the device unless open; a failure says why on the output and the debugger channel.
void OpenDevice();
void CloseDevice();
void WriteDeviceLine(const char* line, int length);

} // namespace trc
#pragma GCC visibility pop
