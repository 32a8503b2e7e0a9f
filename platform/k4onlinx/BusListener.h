// A bus listener on a serial port: the rate search, then listening at a rate with the frames going
// into the station table. Used by the listener driver backend and by the host's listen, detect and
// bus monitor. Time is the platform's monotonic clock: a real line delivers in real time, whatever
// clock the UI host drives. The picture may be read from another thread while it listens.
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/k4onlinx/SerialLine.h"
#include "platform/k4onlinx/fdl/FdlDecoder.h"
#include "platform/k4onlinx/fdl/RateSearch.h"
#include "platform/k4onlinx/fdl/StationTable.h"
#include "platform/win/Clock.h"

namespace k4onlinx {

// What passive listening can say of a network: the rate, the highest station address from the
// gap polls, and whether it runs DP. Bus times other than the rate are not observable.
struct BusFindings {
    bool rateKnown = false;
    fdl::Rate rate{};
    int highestAddress = -1; // -1: no gap poll heard
    bool dp = false;
};

// The network a logical device is for, from its CP_TYPE: MPI, PPI, else PROFIBUS (L2, and a device
// that finds PROFIBUS or MPI, AUTO_PRO, which *automatic tells).
fdl::Network DeviceNetwork(const std::string& device, bool* automatic = nullptr);

class BusListener {
public:
    struct Settings {
        unsigned dwellMs = 1000;       // the longest time at one rate of the search
        unsigned listenMs = 5000;      // how long detection listens at the rate found
        unsigned maxBitsPerSecond = 0; // the adapter's top rate; 0: whatever it takes
    };
    // The settings of the driver's settings key and the environment (K4_LISTEN_DWELL_MS,
    // K4_LISTEN_MS, K4_LISTEN_MAX_RATE), else the defaults.
    static Settings ConfiguredSettings();

    BusListener() = default;
    explicit BusListener(Settings settings) : m_settings(settings) {}

    bool Open(const std::string& path, std::string& error);
    void Close();
    const std::string& Path() const { return m_line.Path(); }
    const Settings& GetSettings() const { return m_settings; }

    // Searches the network's rates; on success the line stays at the rate found.
    fdl::RateSearchResult Search(fdl::Network network, const std::atomic<bool>* stop = nullptr);
    bool SetRate(const fdl::Rate& rate, std::string& error);
    // Listens at the rate set for up to ms (0: until stopped), the frames into the table; `tick`
    // is called about every tickMs. False and a message when the line fails.
    bool Listen(unsigned ms, const std::atomic<bool>* stop, std::string& error,
                const std::function<void()>& tick = {}, unsigned tickMs = 500);

    fdl::BusPicture Picture() const;
    fdl::DecoderCounts Counts() const;
    // The rate set last, and whether one is.
    bool HasRate() const { return m_hasRate; }
    const fdl::Rate& CurrentRate() const { return m_rate; }
    unsigned long long NowMs() const { return m_clock.NowMs(); }
    // What listening found for a network of this type.
    BusFindings Findings() const;

private:
    Settings m_settings;
    SerialLine m_line;
    mutable win::MonotonicClock m_clock;
    mutable std::mutex m_mutex; // guards the decoder and the table for readers on other threads
    fdl::StationTable m_table;
    fdl::FdlDecoder m_decoder{&m_table};
    bool m_hasRate = false;
    fdl::Rate m_rate{};
};

} // namespace k4onlinx
