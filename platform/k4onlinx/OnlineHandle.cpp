// An open handle: backend calls, notification and the queue of confirmations.
#include "platform/k4onlinx/OnlineHandle.h"

#include <cstring>

#include "platform/k4onlinx/K4ONLINX.h"
#include "platform/win/Clock.h"
#include "platform/win/DebugOutput.h"

namespace k4onlinx {

// Ties one backend to the queue of confirmations that the caller fetches. The backend calls
// Deliver or DeliverAt, possibly from its own thread; these queue the block and then post a
// message to the window set by SetNotify, and Receive takes blocks from the front. The mutex
// guards queue, window and message, but is not held during backend calls or posting. Close may run
// twice, by SCP_close and again here, so the backend has to accept a repeated Close.
OnlineHandle::~OnlineHandle() {
    Close();
}

std::int32_t OnlineHandle::Open(bool async) {
    std::string error;
    m_backend = MakeBackend(m_device, *this, &error);
    if (!m_backend) {
        // Said where someone looking for the reason reads: the page only learns that it failed.
        OutputDebugStringA(("K4ONLINX: " + m_device + ": " + error + "\n").c_str());
        return K4ONLINX_ERR_CONFIGURATION;
    }
    return m_backend->Open(m_device, async);
}

std::int32_t OnlineHandle::Send(const std::uint8_t* block, std::size_t length) {
    return m_backend ? m_backend->Send(block, length) : K4ONLINX_ERR_BAD_HANDLE;
}

// Blocks queued before this call get no message afterwards; they wait for a Receive.
void OnlineHandle::SetNotify(HWND hWnd, UINT message) {
    std::lock_guard lock(m_mutex);
    m_hWnd = hWnd;
    m_message = message;
}

std::int32_t OnlineHandle::Receive(std::uint16_t* received, std::uint16_t bufferSize, void* buffer) {
    std::lock_guard lock(m_mutex);
    *received = 0;
    if (m_ready.empty())
        return K4ONLINX_ERR_NONE;
    const Ready& first = m_ready.front();
    if (first.timed && first.due > win::K4GetClock().NowMs())
        return K4ONLINX_ERR_NONE;
    if (first.block.size() > bufferSize)
        return K4ONLINX_ERR_BUFFER;
    std::memcpy(buffer, first.block.data(), first.block.size());
    *received = static_cast<std::uint16_t>(first.block.size());
    m_ready.pop_front();
    return K4ONLINX_ERR_NONE;
}

void OnlineHandle::Close() {
    // Comes before the lock: the driver's thread may be inside Deliver waiting for this mutex, and
    // a backend that waits for its thread would then hang. Clearing afterwards also removes what
    // arrived meanwhile.
    if (m_backend)
        m_backend->Close();
    std::lock_guard lock(m_mutex);
    m_ready.clear();
    m_hWnd = nullptr;
}

void OnlineHandle::Deliver(std::vector<std::uint8_t> block) {
    HWND hWnd = nullptr;
    UINT message = 0;
    {
        std::lock_guard lock(m_mutex);
        // Queued before the message is posted, so a window that reacts at once finds the block.
        m_ready.push_back(Ready{false, 0, std::move(block)});
        hWnd = m_hWnd;
        message = m_message;
    }
    if (hWnd != nullptr)
        ::PostMessageA(hWnd, message, static_cast<WPARAM>(m_handle), 0);
}

void OnlineHandle::DeliverAt(std::vector<std::uint8_t> block, unsigned long long dueMs) {
    HWND hWnd = nullptr;
    UINT message = 0;
    {
        std::lock_guard lock(m_mutex);
        m_ready.push_back(Ready{true, dueMs, std::move(block)});
        hWnd = m_hWnd;
        message = m_message;
    }
    if (hWnd != nullptr)
        ::K4PostMessageAt(hWnd, message, static_cast<WPARAM>(m_handle), 0, dueMs);
}

} // namespace k4onlinx
