// The listener driver backend: answers the detection requests from what it hears on the device's
// serial port, never sending on the bus. Phase 1 searches the rate, phase 2 listens at the rate
// the page stored and reports what passive listening can know: the highest station address and,
// where DP traffic was heard, the DP profile; where only the rate is known it says so. Its work
// runs on a thread of its own in real time and is handed over when done.
#pragma once

#include <atomic>
#include <mutex>
#include <thread>

#include "platform/k4onlinx/BusListener.h"
#include "platform/k4onlinx/DriverBackend.h"

namespace k4onlinx {

class ListenerDriver : public DriverBackend {
public:
    explicit ListenerDriver(ConfirmationSink& sink,
                            BusListener::Settings settings = BusListener::ConfiguredSettings());
    ~ListenerDriver() override;
    ListenerDriver(const ListenerDriver&) = delete;
    ListenerDriver& operator=(const ListenerDriver&) = delete;

    std::int32_t Open(const std::string& device, bool async) override;
    std::int32_t Send(const std::uint8_t* block, std::size_t length) override;
    void Close() override;

private:
    // The report confirmation of the device's phase; Phase1 and Phase2 fill in what they found.
    std::vector<std::uint8_t> Report(std::uint16_t tag);
    void Phase1(std::vector<std::uint8_t>& report);
    void Phase2(std::vector<std::uint8_t>& report);
    void Say(const std::string& text) const;

    ConfirmationSink& m_sink;
    BusListener m_listener;
    std::string m_device;
    fdl::Network m_network = fdl::Network::Profibus;
    bool m_auto = false; // the device finds PROFIBUS or MPI
    int m_phase = 0;
    int m_rateKey = -1; // the device's rate, read at the open
    std::int32_t m_openError = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_mutex; // guards m_thread
    std::thread m_thread;
};

} // namespace k4onlinx
