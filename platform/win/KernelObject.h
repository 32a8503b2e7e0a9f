// The objects behind this layer's handles (mutexes, mappings, devices, files, change
// notifications) and the table of the open ones: a handle is good only while it is in the table,
// so that a handle closed twice, or a value that is no handle of the kind asked for, gives
// ERROR_INVALID_HANDLE as the service it stands for answers, and is never deleted or read.
#pragma once

#include <cstdint>

#include "win32.h"

struct K4KernelObject {
    enum class Kind : std::uint32_t {
        Mutex = 0x4B344D58,
        Mapping = 0x4B344D50,
        Device = 0x4B344456,
        File = 0x4B344646,
        ChangeNotification = 0x4B34434E
    };
    // Enters the object into the table of open handles; the destructor takes it out.
    explicit K4KernelObject(Kind k);
    virtual ~K4KernelObject();
    K4KernelObject(const K4KernelObject&) = delete;
    K4KernelObject& operator=(const K4KernelObject&) = delete;
    const Kind kind;
};

// The open object that `handle` names if it is of `kind`, else nullptr.
K4KernelObject* K4HandleObject(HANDLE handle, K4KernelObject::Kind kind);

// Destroys the object of an open handle; FALSE with ERROR_INVALID_HANDLE for anything else.
BOOL CloseHandle(HANDLE hObject);
