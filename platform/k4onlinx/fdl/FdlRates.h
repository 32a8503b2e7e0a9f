// The transmission rates of the three networks: bits per second, the store's rate key and the
// text a listener shows, and which rates each network runs at.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace fdl {

struct Rate {
    unsigned bitsPerSecond;
    int key;          // the transmission-rate key of the device's "baudrate" parameter
    const char* text; // "187.5 kbit/s"
};

enum class Network { Profibus, Mpi, Ppi };

// Every rate, ascending.
const std::vector<Rate>& AllRates();
// The rates the network runs at, ascending: PPI 9.6/19.2/187.5, MPI 19.2/187.5/1500, PROFIBUS
// every rate up to maxBitsPerSecond (0: no limit).
std::vector<Rate> RatesOf(Network network, unsigned maxBitsPerSecond = 0);
// The rate of a key, or nullptr.
const Rate* RateOfKey(int key);
// "187.5", "187,5", "1500" (kbit/s) or "auto": the rate, nullptr when it is none of them.
const Rate* ParseKbps(const std::string& text);
// "PROFIBUS", "MPI", "PPI" as the devices' network types spell them (any case).
bool ParseNetwork(const std::string& text, Network& network);
const char* NetworkName(Network network);

} // namespace fdl
