// The simulated bus driver's answers and its clock.
#include "platform/k4onlinx/SimDriver.h"

#include <cstdlib>

#include "platform/k4onlinx/DriverBlocks.h"
#include "platform/k4onlinx/DriverSettings.h"
#include "platform/k4onlinx/K4ONLINX.h"
#include "platform/k4onlinx/ScpBlock.h"
#include "platform/win/Clock.h"

namespace k4onlinx {

namespace {

constexpr std::uint8_t kWrongOpcode = 2;
constexpr std::uint8_t kWrongSubsystem = 0x23;
constexpr std::size_t kShortLength = 40;
constexpr std::uint16_t kOffsetOutside = 330; // report data far behind the end of the block

} // namespace

// The scenario is copied, so later changes to the caller's object have no effect here; the sink is
// held by reference and must outlive the driver.
SimDriver::SimDriver(const SimScenario& scenario, ConfirmationSink& sink)
    : m_scenario(scenario), m_sink(sink) {}

// The thread must be joined before its member is destroyed, since destroying a joinable
// std::thread ends the program.
SimDriver::~SimDriver() {
    Close();
}

std::int32_t SimDriver::Open(const std::string& device, bool async) {
    if (!m_scenario.present)
        return K4ONLINX_ERR_NO_DRIVER;
    if (async && !m_scenario.asyncEntry)
        return K4ONLINX_ERR_NO_ASYNC_OPEN;
    // Like a real driver it takes its mode and its own address from the device's parameters.
    m_phase = DetectionPhase(device);
    const std::string address = DeviceValue(device, "ts_adr");
    m_addressInUse = !address.empty() && m_scenario.stations.count(std::atoi(address.c_str())) > 0;
    m_async = async;
    if (async)
        return K4ONLINX_ERR_NONE; // the outcome follows as the start result
    // A synchronous open takes its time on the caller's thread.
    if (m_scenario.openMs > 0)
        win::K4GetClock().Sleep(m_scenario.openMs);
    if (m_scenario.refuseOpen)
        return K4ONLINX_ERR_OPEN_REFUSED;
    if (m_addressInUse)
        return K4ONLINX_ERR_ADDRESS_IN_USE;
    return K4ONLINX_ERR_NONE;
}

std::int32_t SimDriver::Send(const std::uint8_t* block, std::size_t length) {
    std::uint16_t service = 0;
    std::uint16_t tag = 0;
    if (!ReadRequest(block, length, service, tag))
        return K4ONLINX_ERR_BAD_REQUEST;
    const SimScenario::Refuse refuse = m_scenario.refuseSend;
    if (service == scp::FDL_GET_START_RESULT) {
        if (refuse == SimScenario::Refuse::All || refuse == SimScenario::Refuse::StartResult)
            return K4ONLINX_ERR_SEND_REFUSED;
        Answer(StartResult(tag), true, m_scenario.openMs + m_scenario.startResultMs);
        return K4ONLINX_ERR_NONE;
    }
    if (service == scp::FDL_GET_REPORT) {
        if (refuse == SimScenario::Refuse::All || refuse == SimScenario::Refuse::Report)
            return K4ONLINX_ERR_SEND_REFUSED;
        Answer(Report(tag), false, m_phase == 2 ? m_scenario.report2Ms : m_scenario.report1Ms);
        return K4ONLINX_ERR_NONE;
    }
    return K4ONLINX_ERR_BAD_REQUEST;
}

std::vector<std::uint8_t> SimDriver::StartResult(std::uint16_t tag) const {
    std::vector<std::uint8_t> b = MakeConfirmation(scp::FDL_GET_START_RESULT, tag, 0);
    std::uint16_t error = 0;
    if (!m_async)
        error = 0; // opened synchronously: the open has long succeeded
    else if (m_scenario.refuseOpen)
        error = K4ONLINX_ERR_OPEN_REFUSED;
    else if (m_addressInUse)
        error = K4ONLINX_ERR_ADDRESS_IN_USE;
    if (error != 0)
        SetFailed(b, error);
    return b;
}

std::vector<std::uint8_t> SimDriver::Report(std::uint16_t tag) const {
    std::vector<std::uint8_t> b = MakeConfirmation(scp::FDL_GET_REPORT, tag, scp::kReportDataLength);
    const SimScenario& s = m_scenario;
    const SimScenario::Finding finding = m_phase == 1   ? s.phase1
                                         : m_phase == 2 ? s.phase2
                                                        : SimScenario::Finding::Fail;
    std::uint8_t* d = b.data() + scp::kHeaderLength;
    switch (finding) {
    case SimScenario::Finding::All:
        scp::Put16(b.data(), scp::kOffLStatus, scp::kLStatusFound);
        d[scp::kRepProfile] = s.mpi ? scp::kProfileMpi : s.profile;
        d[scp::kRepBaudrate] = s.baudrate;
        scp::Put16(d, scp::kRepTslot, s.tslot);
        scp::Put16(d, scp::kRepMinTsdr, s.minTsdr);
        scp::Put16(d, scp::kRepMaxTsdr, s.maxTsdr);
        d[scp::kRepTqui] = s.tqui;
        d[scp::kRepTset] = s.tset;
        scp::Put32(d, scp::kRepTtr, s.ttr);
        d[scp::kRepTgap] = s.tgap;
        d[scp::kRepHsa] = s.highestAddress;
        d[scp::kRepRetries] = s.retries;
        break;
    case SimScenario::Finding::Rate:
        scp::Put16(b.data(), scp::kOffLStatus, scp::ONLY_BAUDRATE_FOUND);
        d[scp::kRepBaudrate] = s.baudrate;
        break;
    case SimScenario::Finding::Nothing:
        scp::Put16(b.data(), scp::kOffLStatus, scp::kLStatusNoConfigData);
        break;
    case SimScenario::Finding::Fail:
        scp::Put16(b.data(), scp::kOffLStatus, kLStatusFailure);
        break;
    }
    return b;
}

// Only one kind of answer is garbled, the start result or the report as garbleStartResult selects;
// the other kind goes out unchanged.
void SimDriver::Answer(std::vector<std::uint8_t> block, bool startResult, unsigned ms) {
    if (m_scenario.garble == SimScenario::Garble::None || m_scenario.garbleStartResult != startResult) {
        Schedule(std::move(block), ms);
        return;
    }
    // A copy is spoiled because the intact block may still be needed after it.
    std::vector<std::uint8_t> bad = block;
    switch (m_scenario.garble) {
    case SimScenario::Garble::Short:
        bad.resize(kShortLength);
        break;
    case SimScenario::Garble::Opcode:
        bad[scp::kOffOpcode] = kWrongOpcode;
        break;
    case SimScenario::Garble::Subsystem:
        bad[scp::kOffSubsystem] = kWrongSubsystem;
        break;
    case SimScenario::Garble::Offset:
        scp::Put16(bad.data(), scp::kOffDataOffset, kOffsetOutside);
        break;
    case SimScenario::Garble::None:
        break;
    }
    Schedule(std::move(bad), ms);
    // A block of another subsystem is only noise on the line: the real answer follows it.
    if (m_scenario.garble == SimScenario::Garble::Subsystem)
        Schedule(std::move(block), ms);
}

void SimDriver::Schedule(std::vector<std::uint8_t> block, unsigned ms) {
    win::Clock& clock = win::K4GetClock();
    if (clock.IsVirtual()) {
        m_sink.DeliverAt(std::move(block), clock.NowMs() + ms);
        return;
    }
    std::lock_guard lock(m_mutex);
    if (m_closed)
        return;
    m_jobs.push_back(Job{std::chrono::steady_clock::now() + std::chrono::milliseconds(ms), std::move(block)});
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Work(); });
    m_wake.notify_all();
}

// Hands over jobs in the order they were queued, waiting for the due time of the front one. The
// mutex is held except while waiting and delivering.
void SimDriver::Work() {
    std::unique_lock lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
        if (m_stop)
            return;
        const auto due = m_jobs.front().due;
        // True means Close asked to stop, false means the job is due. A wake-up for a newly queued
        // job just resumes the wait, and the front job stays the same because new ones are added
        // at the back.
        if (m_wake.wait_until(lock, due, [this] { return m_stop; }))
            return;
        std::vector<std::uint8_t> block = std::move(m_jobs.front().block);
        m_jobs.pop_front();
        // The block is already out of the queue, so the lock can be released; Send and Close are
        // then not held up while the sink works.
        lock.unlock();
        m_sink.Deliver(std::move(block)); // posts from this thread
        lock.lock();
    }
}

// May be called repeatedly, as the destructor does after an explicit call: the second time there
// is no thread left to join. It waits for a delivery in progress, so it must not be called from
// within Deliver on the worker thread, which would then join itself.
void SimDriver::Close() {
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
        m_stop = true;
        m_jobs.clear();
    }
    // The lock has to be free by now: Work needs it to see m_stop and return, and join would
    // otherwise wait forever.
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

} // namespace k4onlinx
