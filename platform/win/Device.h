// Files and devices in the Win32 shape: CreateFileA of a device name "\\.\NAME" opens the device
// node and DeviceIoControl is an ioctl on it; any other name is a regular file, written with
// WriteFile. Only the bus driver's device "\\.\K4ONLINX.VXD" is known.
#pragma once

#include <cstdint>

#include "FileTime.h"
#include "NamedObject.h"
#include "Security.h"
#include "win32.h"

constexpr DWORD FILE_APPEND_DATA = 0x0004;
constexpr DWORD FILE_SHARE_READ = 0x1;
constexpr DWORD FILE_SHARE_WRITE = 0x2;
constexpr DWORD FILE_SHARE_DELETE = 0x4;
constexpr DWORD CREATE_NEW = 1;
constexpr DWORD CREATE_ALWAYS = 2;
constexpr DWORD OPEN_EXISTING = 3;
constexpr DWORD OPEN_ALWAYS = 4;
constexpr DWORD TRUNCATE_EXISTING = 5;
constexpr DWORD FILE_ATTRIBUTE_DIRECTORY = 0x10;
constexpr DWORD FILE_ATTRIBUTE_NORMAL = 0x80;
constexpr DWORD FILE_ATTRIBUTE_REPARSE_POINT = 0x400;
constexpr DWORD FILE_FLAG_OPEN_REPARSE_POINT = 0x00200000;
constexpr DWORD FILE_FLAG_DELETE_ON_CLOSE = 0x04000000;
constexpr LONG ERROR_GEN_FAILURE = 31;
constexpr LONG ERROR_DISK_FULL = 112;

// The Win32 error of a failed file or device call's errno.
DWORD K4ErrorFromErrno(int e);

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
//
// Any other name is a file path as this system writes it (K4PosixPath maps Windows ones), opened
// only when it is a regular file (a pipe or device behind a file name fails with
// ERROR_ACCESS_DENIED, without waiting for a peer). FILE_APPEND_DATA without GENERIC_WRITE appends
// every write at the end, also when other processes write the same file. With
// FILE_FLAG_OPEN_REPARSE_POINT a symbolic link is not followed: the call fails with
// ERROR_ACCESS_DENIED. New files get the mode bits of the attributes, without attributes 0666
// narrowed by the umask. OPEN_ALWAYS and CREATE_ALWAYS set ERROR_ALREADY_EXISTS when the file was
// there. Sharing modes are not enforced; FILE_FLAG_DELETE_ON_CLOSE is refused for files.
HANDLE CreateFileA(LPCSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                   const SECURITY_ATTRIBUTES* lpSecurityAttributes, DWORD dwCreationDisposition,
                   DWORD dwFlagsAndAttributes, HANDLE hTemplateFile);
// ENOTTY (the node does not know the request) is ERROR_NOT_SUPPORTED.
BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPVOID lpOverlapped);

// Writes all bytes to a file (one write() unless a signal or a full disk splits it); overlapped
// writing is not supported. FALSE when not all of them were written.
BOOL WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite, LPDWORD lpNumberOfBytesWritten,
               LPVOID lpOverlapped);
BOOL GetFileSizeEx(HANDLE hFile, LARGE_INTEGER* lpFileSize);
// Beyond Win32: the descriptor of a file handle, for a writer that keeps one file open and writes
// it at every call of a hot path (each WriteFile looks the handle up in the table of open handles
// under its lock). It belongs to the handle and is closed with it; -1 for any other handle.
int K4FileDescriptor(HANDLE hFile);
// WriteFile on such a descriptor: all bytes in one write() unless a signal or a full disk splits
// it; the number written, with the last error set when that is not all of them.
DWORD K4WriteDescriptor(int fd, const void* data, DWORD n);

// The position of a read on a handle opened for synchronous use, as on the original platform.
struct OVERLAPPED {
    DWORD Offset = 0;
    DWORD OffsetHigh = 0;
};
// Reads up to the count; with lpOverlapped at its offset without moving the file position.
BOOL ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
              OVERLAPPED* lpOverlapped);

// Beyond Win32: which file a handle or a name stands for, whether this user owns it, and how many
// names it has, so that a writer notices a file that was removed, moved, replaced or shortened
// behind its open handle, and writes only into its own files.
struct K4FILE_IDENTITY {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::uint32_t links = 0;
    BOOL bRegular = FALSE;
    BOOL bOwnedByCaller = FALSE;
};
BOOL K4GetFileIdentity(HANDLE hFile, K4FILE_IDENTITY* pIdentity);
// The name itself: a symbolic link is described, not followed.
BOOL K4GetFileIdentityByName(LPCSTR lpFileName, K4FILE_IDENTITY* pIdentity);
// Removes the name; handles that are open keep working. A symbolic link is removed itself.
BOOL DeleteFileA(LPCSTR lpFileName);

enum GET_FILEEX_INFO_LEVELS { GetFileExInfoStandard = 0 };
struct WIN32_FILE_ATTRIBUTE_DATA {
    DWORD dwFileAttributes = 0;
    FILETIME ftCreationTime{}; // the status change time: this system keeps no creation time
    FILETIME ftLastAccessTime{};
    FILETIME ftLastWriteTime{};
    DWORD nFileSizeHigh = 0;
    DWORD nFileSizeLow = 0;
};
// The name's own attributes: a symbolic link reports FILE_ATTRIBUTE_REPARSE_POINT with its own
// times and size, as on the original platform.
BOOL GetFileAttributesExA(LPCSTR lpFileName, GET_FILEEX_INFO_LEVELS fInfoLevelId, LPVOID lpFileInformation);
