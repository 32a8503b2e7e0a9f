// The station table: each frame says who sent it and, for tokens, requests and responses, what
// the sender is; the rest is derived when the picture is asked for.
#include "platform/k4onlinx/fdl/StationTable.h"

#include <algorithm>

namespace fdl {

namespace {
constexpr unsigned long long kRateWindowMs = 1000;
constexpr unsigned long long kFirstRateMs = 200; // a first rate, before the first full window
constexpr std::uint64_t kConfirmingTokens = 2;

void count(unsigned long long now, unsigned long long& windowStart, std::uint64_t& windowFrames,
           double& rate) {
    if (now >= windowStart + kRateWindowMs) {
        const unsigned long long span = now - windowStart;
        rate = static_cast<double>(windowFrames) * 1000.0 / static_cast<double>(span);
        windowStart = now;
        windowFrames = 0;
    }
    ++windowFrames;
}

// The rate as it stands at nowMs: the last full window's; the window running now once it is long
// past (a station fell silent) or when there is no full one yet.
double rateAt(unsigned long long now, unsigned long long windowStart, std::uint64_t windowFrames, double rate,
              bool full) {
    const bool young = !full && now >= windowStart + kFirstRateMs;
    if (now >= windowStart + 2 * kRateWindowMs || young)
        return static_cast<double>(windowFrames) * 1000.0 / static_cast<double>(now - windowStart);
    return rate;
}

} // namespace

StationTable::StationTable(unsigned long long absentAfterMs) : m_absentAfter(absentAfterMs) {}

void StationTable::Clear() {
    const unsigned long long absent = m_absentAfter;
    *this = StationTable(absent);
}

void StationTable::Heard(int address) {
    Entry& e = m_entries[static_cast<std::size_t>(address)];
    if (!e.seen) {
        e.seen = true;
        e.firstSeen = m_now;
        e.windowStart = m_now;
    }
    e.lastSeen = m_now;
    ++e.frames;
    count(m_now, e.windowStart, e.windowFrames, e.rate);
}

void StationTable::OnFrame(const Frame& f) {
    if (m_frames == 0) {
        m_firstFrame = m_now;
        m_windowStart = m_now;
    }
    ++m_frames;
    count(m_now, m_windowStart, m_windowFrames, m_rate);

    switch (f.kind) {
    case FrameKind::Token: {
        ++m_tokens;
        Heard(f.sa);
        Entry& holder = m_entries[f.sa];
        if (++holder.tokens >= kConfirmingTokens)
            holder.master = true;
        if (f.da == holder.pendingNext || f.da == holder.next) {
            holder.next = f.da;
            holder.nextSeen = m_now;
        }
        holder.pendingNext = f.da;
        return;
    }
    case FrameKind::ShortAck:
        // The acknowledgement carries no address: it is the answer of the last request's station.
        if (m_lastRequestDa >= 0 && m_lastRequestDa <= kMaxStation) {
            Heard(m_lastRequestDa);
            m_entries[static_cast<std::size_t>(m_lastRequestDa)].answers = true;
        }
        m_lastRequestDa = -1;
        return;
    default:
        break;
    }
    if (f.sa > kMaxStation)
        return; // nobody sends from the broadcast address
    Heard(f.sa);
    Entry& sender = m_entries[f.sa];
    if (f.IsRequest()) {
        sender.master = true;
        sender.requests = true;
        m_lastRequestDa = f.da;
        m_lastRequestSrd = f.IsSrd() && f.dsap < 0 && f.ssap < 0;
        if (f.IsStatusRequest()) {
            ++m_statusRequests;
            if (f.da <= kMaxStation)
                m_highestPolled = std::max(m_highestPolled, static_cast<int>(f.da));
        }
        if (f.dsap >= kDpFirstSap && f.dsap <= kDpLastSap)
            m_dpStartup = true;
        return;
    }
    // A response: its station type, and a data exchange without SAPs answered is cyclic DP.
    sender.answers = true;
    sender.type = static_cast<int>(f.ResponderType());
    if (m_lastRequestSrd && m_lastRequestDa == f.sa && f.dsap < 0 && f.ssap < 0)
        m_dpCyclic = true;
    m_lastRequestDa = -1;
    m_lastRequestSrd = false;
}

bool StationTable::Present(const Entry& e, unsigned long long nowMs) const {
    return e.seen && nowMs < e.lastSeen + m_absentAfter;
}

BusPicture StationTable::Picture(unsigned long long nowMs) const {
    BusPicture p;
    int highestMaster = -1;
    for (int a = 0; a < kStations; ++a) {
        const Entry& e = m_entries[static_cast<std::size_t>(a)];
        // Heard of only through one token frame: most likely noise, not a station.
        if (!e.seen || (!e.master && !e.answers && !e.requests && e.frames < kConfirmingTokens))
            continue;
        StationInfo s;
        s.address = a;
        s.master = e.master;
        s.answers = e.answers;
        s.type = e.type;
        s.present = Present(e, nowMs);
        s.frames = e.frames;
        s.framesPerSecond =
            s.present ? rateAt(nowMs, e.windowStart, e.windowFrames, e.rate, e.windowStart != e.firstSeen)
                      : 0;
        s.firstSeenMs = e.firstSeen;
        s.lastSeenMs = e.lastSeen;
        p.stations.push_back(s);
        if (e.master && s.present)
            highestMaster = a;
    }
    // The ring: from the master that passed the token most often (surely a real one), along the
    // successors named lately, until it closes; shown from its lowest address. A master the walk
    // does not reach is present but not in the ring (joining, or made of noise).
    int start = -1;
    for (const StationInfo& s : p.stations) {
        const Entry& e = m_entries[static_cast<std::size_t>(s.address)];
        if (s.master && s.present &&
            (start < 0 || e.tokens > m_entries[static_cast<std::size_t>(start)].tokens))
            start = s.address;
    }
    std::array<bool, kStations> inRing{};
    for (int at = start; at >= 0 && at < kStations && !inRing[static_cast<std::size_t>(at)];) {
        const Entry& e = m_entries[static_cast<std::size_t>(at)];
        if (!e.master || !Present(e, nowMs))
            break;
        inRing[static_cast<std::size_t>(at)] = true;
        p.ring.push_back(at);
        at = e.next >= 0 && nowMs < e.nextSeen + m_absentAfter ? e.next : -1;
    }
    std::rotate(p.ring.begin(), std::min_element(p.ring.begin(), p.ring.end()), p.ring.end());
    p.highestPolled = m_highestPolled;
    // A master polls its gap up to the highest station address; when the highest master is itself
    // that address, nobody polls it.
    if (m_highestPolled >= 0)
        p.highestAddress = std::max(m_highestPolled, highestMaster);
    p.dpStartup = m_dpStartup;
    p.dpCyclic = m_dpCyclic;
    p.frames = m_frames;
    p.tokens = m_tokens;
    p.statusRequests = m_statusRequests;
    p.framesPerSecond =
        m_frames == 0 ? 0
                      : rateAt(nowMs, m_windowStart, m_windowFrames, m_rate, m_windowStart != m_firstFrame);
    return p;
}

} // namespace fdl
