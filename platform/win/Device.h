// Devices in the Win32 shape: CreateFileA of a device name "\\.\NAME" opens the device node, and
// DeviceIoControl is an ioctl on it. Only the bus driver's device "\\.\K4ONLINX.VXD" is known.
#pragma once

#include <cstdint>

#include "NamedObject.h"
#include "Security.h"
#include "win32.h"

constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr LONG ERROR_GEN_FAILURE = 31;

// What the device node receives as the argument of each ioctl; the request is the control code.
struct K4DeviceIoBuffer {
    const void* in;
    std::uint32_t inSize;
    void* out;
    std::uint32_t outSize;
    std::uint32_t returned;
};

// The device node of "\\.\K4ONLINX.VXD": K4_VXD_DEVICE, default /dev/k4onlinx. A node that is not
// a character device cannot take device control and fails with ERROR_NOT_SUPPORTED. The device is
// never created, whatever the creation disposition says.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   const SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// ENOTTY (the node does not know the request) is ERROR_NOT_SUPPORTED.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPVOID lpOverlapped);
