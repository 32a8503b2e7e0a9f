// The simulated bus driver: answers the detection requests as its scenario says, with confirmation
// blocks in the driver's layout. Its work takes the scenario's time on the process's clock: on a
// virtual clock the confirmations are handed over for their due time, in real time a thread of its
// own waits and hands them over, as a real driver's thread does.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "platform/k4onlinx/DriverBackend.h"
#include "platform/k4onlinx/SimScenario.h"

namespace k4onlinx {

class SimDriver : public DriverBackend {
public:
    SimDriver(const SimScenario& scenario, ConfirmationSink& sink);
    ~SimDriver() override;
    SimDriver(const SimDriver&) = delete;
    SimDriver& operator=(const SimDriver&) = delete;

    std::int32_t Open(const std::string& device, bool async) override;
    std::int32_t Send(const std::uint8_t* block, std::size_t length) override;
    void Close() override;

    // The detection phase the device was opened in (soft_entry 4: 1, 2: 2), 0 for none.
    int Phase() const { return m_phase; }

private:
    struct Job {
        std::chrono::steady_clock::time_point due;
        std::vector<std::uint8_t> block;
    };

    std::vector<std::uint8_t> StartResult(std::uint16_t tag) const;
    std::vector<std::uint8_t> Report(std::uint16_t tag) const;
    // Hands the block over after `ms`, garbled first when the scenario says so.
    void Answer(std::vector<std::uint8_t> block, bool startResult, unsigned ms);
    void Schedule(std::vector<std::uint8_t> block, unsigned ms);
    void Work();

    SimScenario m_scenario;
    ConfirmationSink& m_sink;
    int m_phase = 0;
    bool m_async = false;
    bool m_addressInUse = false;
    bool m_closed = false;

    std::mutex m_mutex; // guards m_jobs and m_stop
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    bool m_stop = false;
    std::thread m_thread;
};

} // namespace k4onlinx
