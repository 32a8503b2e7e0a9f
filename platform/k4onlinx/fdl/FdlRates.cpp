// The rate table. 750 kbit/s is a rate of the device catalog that some stations run at, beside
// the rates every network names.
#include "platform/k4onlinx/fdl/FdlRates.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>

namespace fdl {

const std::vector<Rate>& AllRates() {
    // Built once at the first call and never changed, so the pointers RateOfKey and ParseKbps
    // return stay valid until the program ends. Rows must stay ascending by rate, since RatesOf
    // keeps their order; the keys do not ascend (45.45 kbit/s has key 5).
    static const std::vector<Rate> rates = {
        {9600, 0, "9.6 kbit/s"},    {19200, 1, "19.2 kbit/s"},   {45450, 5, "45.45 kbit/s"},
        {93750, 2, "93.75 kbit/s"}, {187500, 3, "187.5 kbit/s"}, {500000, 4, "500 kbit/s"},
        {750000, 6, "750 kbit/s"},  {1500000, 7, "1.5 Mbit/s"},  {3000000, 8, "3 Mbit/s"},
        {6000000, 10, "6 Mbit/s"},  {12000000, 11, "12 Mbit/s"},
    };
    return rates;
}

std::vector<Rate> RatesOf(Network network, unsigned maxBitsPerSecond) {
    // Left empty for PROFIBUS, which below means no selection by network.
    std::vector<unsigned> wanted;
    if (network == Network::Ppi)
        wanted = {9600, 19200, 187500};
    else if (network == Network::Mpi)
        wanted = {19200, 187500, 1500000};
    std::vector<Rate> out;
    for (const Rate& r : AllRates()) {
        // The limit itself is still allowed: MPI with 187500 gives 19200 and 187500.
        if (maxBitsPerSecond != 0 && r.bitsPerSecond > maxBitsPerSecond)
            continue;
        if (wanted.empty() || std::find(wanted.begin(), wanted.end(), r.bitsPerSecond) != wanted.end())
            out.push_back(r);
    }
    return out;
}

// Key 12 has no row of its own, so the returned rate carries key 5; the recursion ends there
// because key 5 is in the table.
const Rate* RateOfKey(int key) {
    for (const Rate& r : AllRates())
        if (r.key == key)
            return &r;
    // 12 is 45.45 kbit/s behind a segment coupler: the same rate on the wire.
    return key == 12 ? RateOfKey(5) : nullptr;
}

const Rate* ParseKbps(const std::string& text) {
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    // Keeps out what strtod would accept: signs, spaces, exponents, "inf". "auto" ends here too.
    if (t.empty() || t.find_first_not_of("0123456789.") != std::string::npos || t.size() > 10)
        return nullptr;
    char* end = nullptr;
    const double kbps = std::strtod(t.c_str(), &end);
    // "1.5.2" stops strtod at the second point, and a lone "." converts nothing.
    if (end == nullptr || *end != '\0')
        return nullptr;
    for (const Rate& r : AllRates()) {
        // Less than 1 bit/s of tolerance absorbs floating-point rounding, as in 45.45 * 1000.
        const double diff = kbps * 1000.0 - r.bitsPerSecond;
        if (diff > -1.0 && diff < 1.0)
            return &r;
    }
    return nullptr;
}

// An unknown name returns false and leaves `network` as it was.
bool ParseNetwork(const std::string& text, Network& network) {
    std::string t;
    for (char ch : text)
        t.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(ch))));
    if (t == "PROFIBUS")
        network = Network::Profibus;
    else if (t == "MPI")
        network = Network::Mpi;
    else if (t == "PPI")
        network = Network::Ppi;
    else
        return false;
    return true;
}

const char* NetworkName(Network network) {
    switch (network) {
    case Network::Mpi:
        return "MPI";
    case Network::Ppi:
        return "PPI";
    case Network::Profibus:
        break;
    }
    return "PROFIBUS";
}

} // namespace fdl
