// One open handle of K4ONLINX: its backend, the window and message it notifies, and the
// confirmations that wait to be received.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "platform/afx/WinUser.h"
#include "platform/k4onlinx/DriverBackend.h"

namespace k4onlinx {

class OnlineHandle : public ConfirmationSink {
public:
    OnlineHandle(std::int32_t handle, std::string device) : m_handle(handle), m_device(std::move(device)) {}
    ~OnlineHandle() override;

    // Opens through the device's backend; 0 or a driver error number.
    std::int32_t Open(bool async);
    std::int32_t Send(const std::uint8_t* block, std::size_t length);
    void SetNotify(HWND hWnd, UINT message);
    // 0 and *received = 0 when nothing is ready; K4ONLINX_ERR_BUFFER for a block over bufferSize.
    std::int32_t Receive(std::uint16_t* received, std::uint16_t bufferSize, void* buffer);
    // Stops the backend; nothing is delivered afterwards.
    void Close();
    const std::string& Device() const { return m_device; }

    void Deliver(std::vector<std::uint8_t> block) override;
    void DeliverAt(std::vector<std::uint8_t> block, unsigned long long dueMs) override;

private:
    struct Ready {
        bool timed; // ready only from `due` on the process's clock
        unsigned long long due;
        std::vector<std::uint8_t> block;
    };

    const std::int32_t m_handle;
    const std::string m_device;
    std::unique_ptr<DriverBackend> m_backend;
    std::mutex m_mutex; // guards what follows
    HWND m_hWnd = nullptr;
    UINT m_message = 0;
    std::deque<Ready> m_ready;
};

} // namespace k4onlinx
