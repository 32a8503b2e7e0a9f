// The bus listener: the search on the port, then reads into the decoder and the station table.
#include "platform/k4onlinx/BusListener.h"

#include <cstdlib>

#include "platform/k4onlinx/DriverSettings.h"

namespace k4onlinx {

namespace {

constexpr std::size_t kChunk = 4096;
constexpr unsigned kSliceMs = 50;

unsigned number(const char* env, const char* setting, unsigned fallback) {
    std::string text;
    if (const char* v = std::getenv(env); v != nullptr && *v != '\0')
        text = v;
    else
        text = Setting(setting);
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 9)
        return fallback;
    return static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
}

} // namespace

fdl::Network DeviceNetwork(const std::string& device, bool* automatic) {
    const std::string type = DeviceValue(device, "CP_TYPE");
    if (automatic != nullptr)
        *automatic = type == "AUTO_PRO";
    return type == "MPI" ? fdl::Network::Mpi : type == "PPI" ? fdl::Network::Ppi : fdl::Network::Profibus;
}

BusListener::Settings BusListener::ConfiguredSettings() {
    Settings s;
    s.dwellMs = number("K4_LISTEN_DWELL_MS", "ListenDwellMs", s.dwellMs);
    s.listenMs = number("K4_LISTEN_MS", "ListenMs", s.listenMs);
    s.maxBitsPerSecond = number("K4_LISTEN_MAX_RATE", "ListenMaxRate", s.maxBitsPerSecond);
    return s;
}

bool BusListener::Open(const std::string& path, std::string& error) {
    return m_line.Open(path, error);
}

void BusListener::Close() {
    m_line.Close();
}

fdl::RateSearchResult BusListener::Search(fdl::Network network, const std::atomic<bool>* stop) {
    fdl::RateSearchOptions options;
    options.dwellMs = m_settings.dwellMs;
    fdl::RateSearch search(m_line, m_clock, options);
    fdl::RateSearchResult result = search.Run(fdl::RatesOf(network, m_settings.maxBitsPerSecond), stop);
    if (result.outcome == fdl::RateSearchResult::Outcome::Found) {
        std::string error;
        if (!SetRate(result.rate, error)) {
            result.outcome = fdl::RateSearchResult::Outcome::Failed;
            result.error = error;
        }
    }
    return result;
}

bool BusListener::SetRate(const fdl::Rate& rate, std::string& error) {
    if (!m_line.SetRate(rate.bitsPerSecond, error))
        return false;
    std::lock_guard lock(m_mutex);
    m_decoder.Reset();
    m_table.Clear();
    m_rate = rate;
    m_hasRate = true;
    return true;
}

bool BusListener::Listen(unsigned ms, const std::atomic<bool>* stop, std::string& error,
                         const std::function<void()>& tick, unsigned tickMs) {
    unsigned char buffer[kChunk];
    const unsigned long long start = m_clock.NowMs();
    unsigned long long nextTick = start + tickMs;
    for (;;) {
        if (stop != nullptr && stop->load())
            return true;
        const unsigned long long now = m_clock.NowMs();
        if (ms != 0 && now >= start + ms)
            break;
        const long n = m_line.Read(buffer, sizeof buffer, kSliceMs, error);
        if (n < 0)
            return false;
        {
            std::lock_guard lock(m_mutex);
            m_table.SetTime(m_clock.NowMs());
            if (n > 0)
                m_decoder.Feed(buffer, static_cast<std::size_t>(n));
            else
                m_decoder.Flush(); // a quiet line ends whatever frame was begun
        }
        if (tick && m_clock.NowMs() >= nextTick) {
            tick();
            nextTick = m_clock.NowMs() + tickMs;
        }
    }
    std::lock_guard lock(m_mutex);
    m_decoder.Flush();
    return true;
}

fdl::BusPicture BusListener::Picture() const {
    std::lock_guard lock(m_mutex);
    return m_table.Picture(m_clock.NowMs());
}

fdl::DecoderCounts BusListener::Counts() const {
    std::lock_guard lock(m_mutex);
    return m_decoder.Counts();
}

BusFindings BusListener::Findings() const {
    BusFindings f;
    const fdl::BusPicture p = Picture();
    const fdl::DecoderCounts c = Counts();
    // The rate holds only while frames check out at it.
    f.rateKnown = m_hasRate && c.goodFrames > 0;
    f.rate = m_rate;
    f.highestAddress = p.highestAddress;
    f.dp = p.Dp();
    return f;
}

} // namespace k4onlinx
