// The station times that follow from the bus times Tqui, Tset, Min Tsdr and Max Tsdr, in bit
// times: the one arithmetic behind the bus parameter page and the store's derivation.
#pragma once

#include <algorithm>
#include <cstdint>
#include <limits>

struct K4StationTimes {
    std::int64_t trdy = 0;
    std::int64_t tid1 = 0;
    std::int64_t tid2 = 0;
};

namespace k4stationtimes {

// Trdy never goes below this many bit times.
inline constexpr std::int64_t kMinTrdy = 11;
// The idle time after a frame: Tqui + 2 Tset + 35.
inline constexpr std::int64_t kIdleBase = 35;

// The sums are made in 128 bits and held at the limits of 64 instead of wrapping: the inputs are
// whatever was typed or stored.
using Wide = __int128;
constexpr std::int64_t held(Wide n) {
    constexpr Wide lo = std::numeric_limits<std::int64_t>::min();
    constexpr Wide hi = std::numeric_limits<std::int64_t>::max();
    return static_cast<std::int64_t>(n < lo ? lo : n > hi ? hi : n);
}

} // namespace k4stationtimes

// Trdy = max(Tqui+1, MinTsdr-1, 11), Tid1 = max(Tqui+2*Tset+35, MinTsdr),
// Tid2 = max(Tqui+2*Tset+35, MaxTsdr).
constexpr K4StationTimes K4DeriveStationTimes(std::int64_t tqui, std::int64_t tset, std::int64_t minTsdr,
                                              std::int64_t maxTsdr) {
    using namespace k4stationtimes;
    const std::int64_t idle = held(Wide{tqui} + 2 * Wide{tset} + kIdleBase);
    K4StationTimes t;
    t.trdy = std::max({held(Wide{tqui} + 1), held(Wide{minTsdr} - 1), kMinTrdy});
    t.tid1 = std::max(idle, minTsdr);
    t.tid2 = std::max(idle, maxTsdr);
    return t;
}
