// The bus table in words and as JSON.
#include "host/k4pgpc/K4pgpcBusTable.h"

#include <cstdio>

#include <nlohmann/json.hpp>

namespace {

// Turns a bus picture and the decoder's counts into display texts, into padded table lines or into
// JSON. K4PgpcBusViewOf formats the texts, K4PgpcBusLines only pads those into columns, and
// K4PgpcBusJson bypasses the view and works from the same picture so that scripts get unrounded
// numbers. Both paths take station types and ring membership from the same helpers, so table and
// JSON agree. No state is kept between calls, and nowMs has to come from the clock that stamped
// lastSeenMs.
std::string fixed(double v, int digits = 1) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.*f", digits, v);
    return buffer;
}

// The times are unsigned, so a thenMs later than nowMs would wrap to a huge age; it is shown as
// 0.0 instead. 5400 and 5200 give "0.2 s ago".
std::string ago(unsigned long long nowMs, unsigned long long thenMs) {
    return fixed(static_cast<double>(nowMs > thenMs ? nowMs - thenMs : 0) / 1000.0) + " s ago";
}

// The first master is repeated at the end to close the loop: 2 and 5 give "2 -> 5 -> 2". The empty
// test has to come before front(), which is undefined on an empty vector.
std::string ring(const std::vector<int>& masters) {
    std::string s;
    for (int m : masters)
        s += (s.empty() ? "" : " -> ") + std::to_string(m);
    return masters.empty() ? "none" : s + " -> " + std::to_string(masters.front());
}

bool inRing(const fdl::BusPicture& p, int address) {
    for (int m : p.ring)
        if (m == address)
            return true;
    return false;
}

} // namespace

// The master flag outranks the type code. A code outside the four cases falls back to whether the
// station has answered or was merely heard.
std::string K4PgpcStationType(const fdl::StationInfo& s) {
    if (s.master)
        return "master";
    switch (s.type) {
    case static_cast<int>(fdl::StationType::Slave):
        return "slave";
    case static_cast<int>(fdl::StationType::MasterNotReady):
        return "master not ready";
    case static_cast<int>(fdl::StationType::MasterReady):
        return "master ready";
    case static_cast<int>(fdl::StationType::MasterInRing):
        return "master in ring";
    default:
        return s.answers ? "answers" : "heard";
    }
}

K4PgpcBusView K4PgpcBusViewOf(const std::string& rateText, const fdl::BusPicture& p,
                              const fdl::DecoderCounts& c, unsigned long long nowMs) {
    K4PgpcBusView v;
    v.header = "rate " + rateText + "  frames " + std::to_string(c.goodFrames) + " (" +
               fixed(p.framesPerSecond) + "/s)  bad check sums " + std::to_string(c.badChecksums) +
               "  character errors " + std::to_string(c.charErrors) + "  stray bytes " +
               std::to_string(c.strayBytes) + "  quality " + fixed(c.Quality(), 2);
    std::string dp = p.dpStartup && p.dpCyclic ? "start-up and cyclic exchange"
                     : p.dpStartup             ? "start-up"
                     : p.dpCyclic              ? "cyclic exchange"
                                               : "none";
    // A negative highest address means that none was heard; the JSON writes null for the same
    // case.
    v.summary = "ring " + ring(p.ring) + "  highest address " +
                (p.highestAddress < 0 ? std::string("not heard") : std::to_string(p.highestAddress)) +
                "  DP " + dp;
    for (const fdl::StationInfo& s : p.stations) {
        K4PgpcBusRow r;
        r.station = std::to_string(s.address);
        r.type = K4PgpcStationType(s);
        if (s.master && inRing(p, s.address))
            r.type += " (ring)";
        r.rate = fixed(s.framesPerSecond);
        r.lastSeen = (s.present ? "" : "left, ") + ago(nowMs, s.lastSeenMs);
        v.rows.push_back(r);
    }
    return v;
}

std::vector<std::string> K4PgpcBusLines(const K4PgpcBusView& v) {
    std::vector<std::string> lines = {v.header, v.summary};
    // Titles and rows use the same column widths, so change both formats together. The widths are
    // minimums: a longer type shifts its row instead of being cut, while snprintf cuts the whole
    // line at 159 characters.
    char buffer[160];
    std::snprintf(buffer, sizeof buffer, "%-8s %-22s %10s  %s", "station", "type", "frames/s", "last seen");
    lines.emplace_back(buffer);
    for (const K4PgpcBusRow& r : v.rows) {
        std::snprintf(buffer, sizeof buffer, "%-8s %-22s %10s  %s", r.station.c_str(), r.type.c_str(),
                      r.rate.c_str(), r.lastSeen.c_str());
        lines.emplace_back(buffer);
    }
    return lines;
}

nlohmann::json K4PgpcBusJson(const std::string& rate, const fdl::BusPicture& p, const fdl::DecoderCounts& c,
                             unsigned long long nowMs) {
    // Created explicitly as an array so that a bus without stations yields [] and not null.
    nlohmann::json stations = nlohmann::json::array();
    for (const fdl::StationInfo& s : p.stations)
        stations.push_back({{"address", s.address},
                            {"type", K4PgpcStationType(s)},
                            {"master", s.master},
                            {"inRing", s.master && inRing(p, s.address)},
                            {"present", s.present},
                            {"frames", s.frames},
                            {"framesPerSecond", s.framesPerSecond},
                            {"lastSeenMsAgo", nowMs > s.lastSeenMs ? nowMs - s.lastSeenMs : 0}});
    return {
        {"rate", rate},
        {"frames", c.goodFrames},
        {"characters", c.characters},
        {"badChecksums", c.badChecksums},
        {"characterErrors", c.charErrors},
        {"strayBytes", c.strayBytes},
        {"quality", c.Quality()},
        {"ring", p.ring},
        {"highestAddress", p.highestAddress < 0 ? nlohmann::json(nullptr) : nlohmann::json(p.highestAddress)},
        {"dp", {{"startup", p.dpStartup}, {"cyclic", p.dpCyclic}}},
        {"stations", stations}};
}
