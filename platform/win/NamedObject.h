// Named kernel objects shared between processes: mutexes and file mappings over files in memory.
// A name `Global\X` (or `Local\X`) is the file `X.u<uid>` of this user, prefixed by K4_SHM_PREFIX,
// created 0600 in a folder where only this user can make names (K4PrivateFolder: the runtime
// folder, else /dev/shm/k4trace.u<uid>); with K4_SHM_GROUP naming a group it is `X.g<gid>` of that
// group, created 0660 in /dev/shm/k4trace.g<gid>. A folder that another account made is refused. The security
// attributes' grants do not widen this: on this system an object that every account may write lets any of
// them crash or silence every tracing process. An existing object is used only when its owner (or group) and
// mode are those; a mutex also needs its size. Refused objects fail with ERROR_ACCESS_DENIED. New objects
// reserve their pages at creation, so a full shared-memory folder fails then (ERROR_NOT_ENOUGH_MEMORY), not
// at a later access.
#pragma once

#include <cstdint>
#include <string>

#include "KernelObject.h"
#include "win32.h"

constexpr DWORD SYNCHRONIZE = 0x00100000;
constexpr DWORD MUTEX_ALL_ACCESS = 0x001F0001;
constexpr DWORD PAGE_READONLY = 0x02;
constexpr DWORD PAGE_READWRITE = 0x04;
constexpr DWORD FILE_MAP_WRITE = 0x0002;
constexpr DWORD FILE_MAP_READ = 0x0004;
constexpr DWORD FILE_MAP_ALL_ACCESS = 0x000F001F;
constexpr LONG ERROR_NOT_OWNER = 288;

// A robust, process-shared, recursive mutex. A holder that died leaves it abandoned: the next
// wait makes it consistent and returns WAIT_ABANDONED, owning it.
HANDLE CreateMutexA(const SECURITY_ATTRIBUTES* lpMutexAttributes, BOOL bInitialOwner, LPCSTR lpName);
HANDLE OpenMutexA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
BOOL ReleaseMutex(HANDLE hMutex);
DWORD WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds);

// Beyond Win32: a mutex looked up once from its handle, for a caller that takes it at every call
// of a hot path (the check of a handle is a lookup in the table of open handles under its own
// lock, which costs more than the uncontended mutex). The same waits and results as
// WaitForSingleObject and ReleaseMutex; valid until the handle is closed. Null for a handle that
// is not a mutex.
struct K4MUTEX_REF;
K4MUTEX_REF* K4MutexOfHandle(HANDLE hMutex);
DWORD K4WaitForMutex(K4MUTEX_REF* pMutex, DWORD dwMilliseconds);
BOOL K4ReleaseMutex(K4MUTEX_REF* pMutex);

// File mappings backed by the paging file only (hFile INVALID_HANDLE_VALUE). An existing object
// keeps its size; MapViewOfFile with 0 bytes maps all of it.
HANDLE CreateFileMappingA(HANDLE hFile, const SECURITY_ATTRIBUTES* lpAttributes, DWORD flProtect,
                          DWORD dwMaximumSizeHigh, DWORD dwMaximumSizeLow, LPCSTR lpName);
HANDLE OpenFileMappingA(DWORD dwDesiredAccess, BOOL bInheritHandle, LPCSTR lpName);
LPVOID MapViewOfFile(HANDLE hFileMappingObject, DWORD dwDesiredAccess, DWORD dwFileOffsetHigh,
                     DWORD dwFileOffsetLow, std::size_t dwNumberOfBytesToMap);
BOOL UnmapViewOfFile(LPCVOID lpBaseAddress);

// Beyond Win32: the size of a mapping object in bytes (0 for a bad handle), so that a reader can
// check that what a header claims fits what is mapped.
std::uint64_t GetFileMappingSize(HANDLE hFileMappingObject);
// The file that a named object lives in (folder + "/" + K4_SHM_PREFIX + name + owner).
std::string K4SharedObjectName(LPCSTR lpName);
// The folder of the named objects; `usable` tells whether it is this user's (or the group's).
std::string K4SharedObjectFolder(bool* usable = nullptr);
// Removes a named object from the system; handles that are open keep working.
BOOL K4RemoveNamedObject(LPCSTR lpName);
