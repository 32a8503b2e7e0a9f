// What a listener learns of a bus from its telegrams: the masters in token order, the answering
// stations with their types, the highest station address the gap polls reach, whether the traffic
// is DP, and per station its frames and when it was last heard. Pure code on the times it is given.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/k4onlinx/fdl/FdlDecoder.h"

namespace fdl {

struct StationInfo {
    int address = 0;
    bool master = false;      // passes the token or sends requests
    bool answers = false;     // sent a response or an acknowledgement
    int type = -1;            // the station type of its last response (StationType), -1 none heard
    bool present = false;     // heard within the table's absence time
    std::uint64_t frames = 0; // frames it sent
    double framesPerSecond = 0;
    unsigned long long firstSeenMs = 0;
    unsigned long long lastSeenMs = 0;
};

struct BusPicture {
    std::vector<StationInfo> stations; // every station heard, by address
    std::vector<int> ring;             // the masters present, in the order the token goes round
    int highestPolled = -1;            // the highest address a status request went to; -1 none
    int highestAddress = -1;           // what the gap polls show as the highest station address; -1 unknown
    bool dpStartup = false;            // requests to SAPs 58-62 were heard
    bool dpCyclic = false;             // data exchange without SAPs, answered, was heard
    bool Dp() const { return dpStartup || dpCyclic; }
    std::uint64_t frames = 0;
    std::uint64_t tokens = 0;
    std::uint64_t statusRequests = 0;
    double framesPerSecond = 0;
};

class StationTable : public FrameSink {
public:
    // A station not heard for absentAfterMs has left the bus (it stays in the table, not present).
    explicit StationTable(unsigned long long absentAfterMs = 3000);

    // The time of the frames that follow.
    void SetTime(unsigned long long nowMs) { m_now = nowMs; }
    void OnFrame(const Frame& frame) override;
    void Clear();
    // The bus as heard up to nowMs.
    BusPicture Picture(unsigned long long nowMs) const;

private:
    static constexpr int kStations = 128;
    struct Entry {
        bool seen = false;
        bool master = false;
        bool answers = false;
        int type = -1;
        std::uint64_t frames = 0;
        unsigned long long firstSeen = 0;
        unsigned long long lastSeen = 0;
        // Frames counted over the last full window, for the rate.
        unsigned long long windowStart = 0;
        std::uint64_t windowFrames = 0;
        double rate = 0;
        // A token frame has no check sum: one spoilt by noise names a station that is none, or
        // the wrong successor. A station counts as a master once it passed the token twice (or
        // sent a request, which is checked), and a successor once it was named twice in a row.
        std::uint64_t tokens = 0;
        bool requests = false;
        int next = -1;
        int pendingNext = -1;
        unsigned long long nextSeen = 0;
    };

    void Heard(int address);
    bool Present(const Entry& e, unsigned long long nowMs) const;

    unsigned long long m_absentAfter;
    unsigned long long m_now = 0;
    std::array<Entry, kStations> m_entries{};
    int m_lastRequestDa = -1; // who answers with a short acknowledgement
    bool m_lastRequestSrd = false;
    int m_highestPolled = -1;
    bool m_dpStartup = false;
    bool m_dpCyclic = false;
    std::uint64_t m_frames = 0;
    std::uint64_t m_tokens = 0;
    std::uint64_t m_statusRequests = 0;
    unsigned long long m_firstFrame = 0;
    unsigned long long m_windowStart = 0;
    std::uint64_t m_windowFrames = 0;
    double m_rate = 0;
};

} // namespace fdl
