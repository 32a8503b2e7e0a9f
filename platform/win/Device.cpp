// Device nodes behind the Win32 device calls.
#include "Device.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <strings.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "LastError.h"

namespace {

constexpr const char* kVxdName = "\\\\.\\K4ONLINX.VXD";
constexpr const char* kVxdDefaultNode = "/dev/k4onlinx";

struct DeviceObject : K4KernelObject {
    DeviceObject() : K4KernelObject(Kind::Device) {}
    ~DeviceObject() override {
        if (fd >= 0)
            ::close(fd);
    }
    int fd = -1;
};

DWORD errorFromErrno(int e) {
    switch (e) {
    case ENOENT:
    case ENOTDIR:
        return ERROR_FILE_NOT_FOUND;
    case EACCES:
    case EPERM:
    case EROFS:
        return ERROR_ACCESS_DENIED;
    case ENOTTY:
    case ENXIO:
    case ENODEV:
    case EOPNOTSUPP:
        return ERROR_NOT_SUPPORTED;
    case EINVAL:
        return ERROR_INVALID_PARAMETER;
    default:
        return ERROR_GEN_FAILURE;
    }
}

} // namespace

HANDLE CreateFileA(LPCSTR lpFileName, DWORD, DWORD, const SECURITY_ATTRIBUTES*, DWORD, DWORD, HANDLE) {
    if (lpFileName == nullptr || ::strcasecmp(lpFileName, kVxdName) != 0) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    const char* node = std::getenv("K4_VXD_DEVICE");
    if (node == nullptr || *node == '\0')
        node = kVxdDefaultNode;
    const int fd = ::open(node, O_RDWR | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        SetLastError(errorFromErrno(errno));
        return INVALID_HANDLE_VALUE;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode)) {
        ::close(fd);
        SetLastError(ERROR_NOT_SUPPORTED);
        return INVALID_HANDLE_VALUE;
    }
    auto* dev = new DeviceObject;
    dev->fd = fd;
    SetLastError(ERROR_SUCCESS);
    return dev;
}

BOOL DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                     LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned, LPVOID) {
    auto* o = static_cast<K4KernelObject*>(hDevice);
    if (o == nullptr || hDevice == INVALID_HANDLE_VALUE || o->kind != K4KernelObject::Kind::Device) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    K4DeviceIoBuffer io{lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, 0};
    if (::ioctl(static_cast<DeviceObject*>(o)->fd, static_cast<unsigned long>(dwIoControlCode), &io) < 0) {
        SetLastError(errorFromErrno(errno));
        return FALSE;
    }
    if (lpBytesReturned != nullptr)
        *lpBytesReturned = io.returned;
    return TRUE;
}
