// The VXD output: the device "\\.\K4ONLINX.VXD", one device control request per line.
#include "K4otrcDevice.h"

#include "K4otrcOutput.h"
#include "platform/win/Device.h"
#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"

namespace trc {

namespace {

// Passes trace lines to a driver through one module-wide handle. Opening, writing and closing each
// test that handle, so a line that arrives while the device is not open is dropped silently.
constexpr DWORD kVxdWriteLine = 2;
constexpr const char* kVxdDevice = "\\\\.\\K4ONLINX.VXD";
constexpr const char* kVxdNoIoctl = "Unable to open VxD, device does not support DeviceIOCTL";
constexpr const char* kVxdOpenFailed = "Unable to open VxD, got error code !";

HANDLE s_device = INVALID_HANDLE_VALUE;

} // namespace

void OpenDevice() {
    if (s_device != INVALID_HANDLE_VALUE)
        return;
    s_device = CreateFileA(kVxdDevice, 0, 0, nullptr, CREATE_NEW, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    // The handle stays invalid after a failure, so the next OpenDevice call tries again.
    if (s_device == INVALID_HANDLE_VALUE)
        ErrorLine(GetLastError() == static_cast<DWORD>(ERROR_NOT_SUPPORTED) ? kVxdNoIoctl : kVxdOpenFailed,
                  true);
}

void CloseDevice() {
    if (s_device != INVALID_HANDLE_VALUE)
        CloseHandle(s_device);
    s_device = INVALID_HANDLE_VALUE;
}

void WriteDeviceLine(const char* line, int length) {
    // The extra byte covers the terminating zero, so line[length] must be readable: a 50-character
    // line goes out as 51 bytes.
    if (s_device != INVALID_HANDLE_VALUE)
        DeviceIoControl(s_device, kVxdWriteLine, const_cast<char*>(line), static_cast<DWORD>(length) + 1,
                        nullptr, 0, nullptr, nullptr);
}

} // namespace trc
