// What the listen command and the bus monitor window show of a bus: a header line with the rate
// and the error counts, one row per station (address, type, frames per second, last seen), and
// the same as JSON for scripts.
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "platform/k4onlinx/BusListener.h"

struct K4PgpcBusRow {
    std::string station;  // "5"
    std::string type;     // "master (ring)", "slave", "master ready", ...
    std::string rate;     // frames per second, "12.5"
    std::string lastSeen; // "0.2 s ago", "left 3.4 s ago"
};

struct K4PgpcBusView {
    std::string header;             // rate, frames, error counts
    std::string summary;            // ring, highest address, DP
    std::vector<K4PgpcBusRow> rows; // by address
};

// rateText: the rate heard at ("187.5 kbit/s"), or what the search said.
K4PgpcBusView K4PgpcBusViewOf(const std::string& rateText, const fdl::BusPicture& picture,
                              const fdl::DecoderCounts& counts, unsigned long long nowMs);
// The table as text lines: header, summary, column titles, rows.
std::vector<std::string> K4PgpcBusLines(const K4PgpcBusView& view);
nlohmann::json K4PgpcBusJson(const std::string& rate, const fdl::BusPicture& picture,
                             const fdl::DecoderCounts& counts, unsigned long long nowMs);
// The station type in words.
std::string K4PgpcStationType(const fdl::StationInfo& station);
