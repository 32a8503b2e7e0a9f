// K4ONLINX: the bus driver's online interface as the module calls it. Handles are small numbers
// >= 0; a negative result is a failure whose error number SCP_get_errno gives (per thread).
// SCP_open_async is an optional entry: callers look it up by name and must cope without it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/win/win32.h"

extern "C" {
std::int32_t SCP_open(const char* logDevice);
std::int32_t SCP_open_async(const char* logDevice);
// From now on the driver posts `message` to `hWnd` whenever a confirmation is ready.
std::int32_t SetNorixHWndMsg(std::int32_t handle, HWND hWnd, std::uint32_t message);
std::int32_t SCP_send(std::int32_t handle, std::uint16_t length, const void* block);
// Takes the oldest ready confirmation: *received gets its length (0: none ready). A block longer
// than bufferSize is not taken and fails with K4ONLINX_ERR_BUFFER.
std::int32_t SCP_receive(std::int32_t handle, std::uint16_t timeout, std::uint16_t* received,
                         std::uint16_t bufferSize, void* buffer);
std::int32_t SCP_close(std::int32_t handle);
std::int32_t SCP_get_errno();
}

// Driver error numbers (what SCP_get_errno and a confirmation's error field carry)
constexpr std::int32_t K4ONLINX_ERR_NONE = 0;
constexpr std::int32_t K4ONLINX_ERR_BAD_HANDLE = 0x0201;     // no such handle open
constexpr std::int32_t K4ONLINX_ERR_NO_DRIVER = 0x0202;      // no driver behind the device
constexpr std::int32_t K4ONLINX_ERR_OPEN_REFUSED = 0x0203;   // the driver refused to open
constexpr std::int32_t K4ONLINX_ERR_SEND_REFUSED = 0x0204;   // the driver refused the request
constexpr std::int32_t K4ONLINX_ERR_BAD_REQUEST = 0x0205;    // a request block it cannot read
constexpr std::int32_t K4ONLINX_ERR_BUFFER = 0x0206;         // the receive buffer is too small
constexpr std::int32_t K4ONLINX_ERR_BAD_ARGUMENT = 0x0207;   // a null device name or buffer
constexpr std::int32_t K4ONLINX_ERR_CONFIGURATION = 0x0208;  // backend or scenario unusable
constexpr std::int32_t K4ONLINX_ERR_NO_ASYNC_OPEN = 0x0209;  // this driver opens synchronously only
constexpr std::int32_t K4ONLINX_ERR_PORT = 0x020A;           // the listener's port cannot be opened or set
constexpr std::int32_t K4ONLINX_ERR_ADDRESS_IN_USE = 0x0315; // the own station address is taken

// For tests and diagnostics: every request block the driver accepted for reading, in order, of all
// handles of this process; K4ONLINX_LOG names a file that gets each one as a line of hex too.
struct K4OnlinxRequest {
    std::string device;
    std::vector<std::uint8_t> block;
};
std::vector<K4OnlinxRequest> K4OnlinxRequestLog();
void K4OnlinxClearRequestLog();
// The number of handles open now.
int K4OnlinxOpenHandles();
