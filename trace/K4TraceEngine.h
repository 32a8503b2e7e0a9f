// The four entry points of the outside trace engine library K4TraceEngineX, each returning 0 on
// success. A packet for TraceWrite is 0x00 0x47, the line length as 16-bit little-endian, the line.
#pragma once

#include <cstdint>

extern "C" {
using TraceOpenA_t = int (*)(const char* metaInfoFile, const char* settingsFile, const char* settingsFolder,
                             void* reserved, const char* version, void** handle);
using TraceWrite_t = int (*)(void* handle, std::uint64_t reserved, int kind, const void* packet,
                             std::uint32_t length);
using TraceCommand_t = int (*)(void* handle, const char* command);
using TraceClose_t = int (*)(void* handle);
}
