// The listener driver backend: its port, its phases and its reports.
#include "platform/k4onlinx/ListenerDriver.h"

#include <cstdlib>

#include "platform/k4onlinx/DriverBlocks.h"
#include "platform/k4onlinx/DriverSettings.h"
#include "platform/k4onlinx/K4ONLINX.h"
#include "platform/k4onlinx/ScpBlock.h"
#include "platform/win/DebugOutput.h"

namespace k4onlinx {

namespace {
constexpr std::uint8_t kProfileDp = 0;

// The report of a port that failed: no finding, the driver's port error.
void setPortFailure(std::vector<std::uint8_t>& b) {
    scp::Put16(b.data(), scp::kOffLStatus, kLStatusFailure);
    scp::Put16(b.data(), scp::kOffErrorNumber, static_cast<std::uint16_t>(K4ONLINX_ERR_PORT));
}
} // namespace

ListenerDriver::ListenerDriver(ConfirmationSink& sink, BusListener::Settings settings)
    : m_sink(sink), m_listener(settings) {}

ListenerDriver::~ListenerDriver() {
    Close();
}

void ListenerDriver::Say(const std::string& text) const {
    // The debug channel, where someone looking for the reason reads: the page traces the error
    // number, this names the port and what was heard.
    OutputDebugStringA(("K4ONLINX: " + m_device + ": " + text + "\n").c_str());
}

std::int32_t ListenerDriver::Open(const std::string& device, bool async) {
    m_device = device;
    m_phase = DetectionPhase(device);
    m_network = DeviceNetwork(device, &m_auto);
    const std::string rate = DeviceValue(device, "baudrate");
    m_rateKey = rate.empty() ? -1 : std::atoi(rate.c_str());

    std::string error;
    const std::string path = DevicePortPath(device, error);
    if (path.empty() || !m_listener.Open(path, error)) {
        Say("Listener: " + error);
        m_openError = K4ONLINX_ERR_PORT;
        return async ? K4ONLINX_ERR_NONE : m_openError; // asynchronously the start result says it
    }
    Say("Listener: " + path + " geöffnet (nur lesend), Phase " + std::to_string(m_phase));
    return K4ONLINX_ERR_NONE;
}

std::int32_t ListenerDriver::Send(const std::uint8_t* block, std::size_t length) {
    std::uint16_t service = 0;
    std::uint16_t tag = 0;
    if (!ReadRequest(block, length, service, tag))
        return K4ONLINX_ERR_BAD_REQUEST;
    if (service == scp::FDL_GET_START_RESULT) {
        std::vector<std::uint8_t> b = MakeConfirmation(scp::FDL_GET_START_RESULT, tag, 0);
        if (m_openError != 0)
            SetFailed(b, static_cast<std::uint16_t>(m_openError));
        m_sink.Deliver(std::move(b));
        return K4ONLINX_ERR_NONE;
    }
    if (service != scp::FDL_GET_REPORT)
        return K4ONLINX_ERR_BAD_REQUEST;
    if (m_openError != 0)
        return K4ONLINX_ERR_SEND_REFUSED;
    std::lock_guard lock(m_mutex);
    if (m_thread.joinable())
        return K4ONLINX_ERR_SEND_REFUSED; // one search at a time
    m_thread = std::thread([this, tag] {
        std::vector<std::uint8_t> b = Report(tag);
        if (!m_stop.load())
            m_sink.Deliver(std::move(b));
    });
    return K4ONLINX_ERR_NONE;
}

std::vector<std::uint8_t> ListenerDriver::Report(std::uint16_t tag) {
    std::vector<std::uint8_t> b = MakeConfirmation(scp::FDL_GET_REPORT, tag, scp::kReportDataLength);
    if (m_phase == 1) {
        Phase1(b);
    } else if (m_phase == 2) {
        Phase2(b);
    } else {
        scp::Put16(b.data(), scp::kOffLStatus, kLStatusFailure);
        Say("Listener: Bericht ohne Suchphase");
    }
    return b;
}

void ListenerDriver::Phase1(std::vector<std::uint8_t>& b) {
    std::uint8_t* d = b.data() + scp::kHeaderLength;
    // A device that finds PROFIBUS or MPI hears every PROFIBUS rate, the MPI ones among them.
    const fdl::RateSearchResult r = m_listener.Search(m_network, &m_stop);
    std::string heard;
    for (const fdl::RateTrial& t : r.trials)
        heard += std::string(heard.empty() ? "" : ", ") + t.rate.text + " " +
                 std::to_string(t.counts.goodFrames) + "/" + std::to_string(t.counts.characters);
    Say(std::string("Listener: Ratensuche: ") + fdl::OutcomeText(r.outcome) +
        (r.outcome == fdl::RateSearchResult::Outcome::Found ? std::string(" ") + r.rate.text
                                                            : std::string()) +
        " (gute Rahmen/Zeichen: " + heard + ")" + (r.error.empty() ? "" : "; " + r.error));
    switch (r.outcome) {
    case fdl::RateSearchResult::Outcome::Found:
        scp::Put16(b.data(), scp::kOffLStatus, scp::ONLY_BAUDRATE_FOUND);
        d[scp::kRepBaudrate] = static_cast<std::uint8_t>(r.rate.key);
        break;
    case fdl::RateSearchResult::Outcome::NoTraffic:
    case fdl::RateSearchResult::Outcome::NoRate:
    case fdl::RateSearchResult::Outcome::Stopped:
        scp::Put16(b.data(), scp::kOffLStatus, scp::kLStatusNoConfigData);
        break;
    case fdl::RateSearchResult::Outcome::Failed:
        setPortFailure(b);
        break;
    }
}

void ListenerDriver::Phase2(std::vector<std::uint8_t>& b) {
    std::uint8_t* d = b.data() + scp::kHeaderLength;
    const fdl::Rate* rate = fdl::RateOfKey(m_rateKey);
    std::string error;
    if (rate == nullptr || !m_listener.SetRate(*rate, error) ||
        !m_listener.Listen(m_listener.GetSettings().listenMs, &m_stop, error)) {
        Say("Listener: Phase 2: " + (rate == nullptr ? "keine Rate am Gerät" : error));
        setPortFailure(b);
        return;
    }
    const BusFindings f = m_listener.Findings();
    Say(std::string("Listener: Phase 2 bei ") + rate->text + ": höchste Adresse " +
        (f.highestAddress < 0 ? std::string("nicht gehört") : std::to_string(f.highestAddress)) +
        (f.dp ? ", DP" : ", kein DP") + ", " + std::to_string(m_listener.Counts().goodFrames) +
        " gute Rahmen");
    if (!f.rateKnown) {
        scp::Put16(b.data(), scp::kOffLStatus, scp::kLStatusNoConfigData);
        return;
    }
    d[scp::kRepBaudrate] = static_cast<std::uint8_t>(rate->key);
    // Found: an MPI network with its highest address; a PROFIBUS network only where DP traffic
    // names its profile. The bus times stay 0: listening cannot know them.
    const bool mpi = m_network == fdl::Network::Mpi;
    const bool profibus = (m_network == fdl::Network::Profibus || m_auto) && f.dp;
    if (f.highestAddress >= 0 && (mpi || profibus)) {
        scp::Put16(b.data(), scp::kOffLStatus, scp::kLStatusFound);
        d[scp::kRepProfile] = mpi ? scp::kProfileMpi : kProfileDp;
        d[scp::kRepHsa] = static_cast<std::uint8_t>(f.highestAddress);
    } else {
        scp::Put16(b.data(), scp::kOffLStatus, scp::ONLY_BAUDRATE_FOUND);
    }
}

void ListenerDriver::Close() {
    m_stop = true;
    std::thread t;
    {
        std::lock_guard lock(m_mutex);
        t = std::move(m_thread);
    }
    if (t.joinable())
        t.join();
    m_listener.Close();
}

} // namespace k4onlinx
