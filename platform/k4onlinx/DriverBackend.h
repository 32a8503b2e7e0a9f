// The seam between K4ONLINX and a bus driver: one backend object per open handle. There are the
// simulated driver and the listener on a serial port; a driver for real hardware goes in beside
// them (DriverSettings names which one a logical device uses).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace k4onlinx {

// Where a backend hands its confirmation blocks. Deliver may be called from any thread.
class ConfirmationSink {
public:
    virtual ~ConfirmationSink() = default;
    // The block is ready now.
    virtual void Deliver(std::vector<std::uint8_t> block) = 0;
    // The block is ready when the process's virtual clock reaches dueMs (on the UI thread).
    virtual void DeliverAt(std::vector<std::uint8_t> block, unsigned long long dueMs) = 0;
};

class DriverBackend {
public:
    virtual ~DriverBackend() = default;
    // 0 when open, else a driver error number. With `async` the outcome follows as the
    // confirmation of an FDL_GET_START_RESULT request.
    virtual std::int32_t Open(const std::string& device, bool async) = 0;
    // 0 when the request was accepted, else a driver error number.
    virtual std::int32_t Send(const std::uint8_t* block, std::size_t length) = 0;
    // Stops all work; no confirmation is delivered afterwards.
    virtual void Close() = 0;
};

// The backend that `device` is configured for, or nullptr and a message in *error.
std::unique_ptr<DriverBackend> MakeBackend(const std::string& device, ConfirmationSink& sink,
                                           std::string* error);

} // namespace k4onlinx
