// k4bussim: a simulated field bus on the master side of a pseudo-terminal pair, for the listener's
// tests. It plays a token ring (masters, slaves, gap polls, DP start-up and cyclic exchange, a
// station joining and leaving) at its rate, paced in real time. Before each burst it reads the
// rate and the character format the listener set on the terminal (TCGETS2 on the master side
// gives the slave side's settings): at the bus's rate it sends clean frames, otherwise
// bytes that do not check out, as a real line looks at the wrong rate. Whatever comes back from
// the listener's side is counted: a listener must never send.
//
//   k4bussim --rate BPS [--masters 2,5] [--slaves 20,21] [--passive 12] [--hsa N] [--dp]
//            [--noise PERCENT] [--join ADDR@MS] [--leave ADDR@MS] [--seconds N] [--silent]
//            [--link PATH] [--report PATH] [--seed N]
//
// It prints "PTY <slave path>" on its first line, then runs until the time is up or SIGTERM/SIGINT,
// and writes a report (JSON) at the end: {"listenerBytes": N, "cleanBursts": N, "wrongBursts": N}.
#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/k4onlinx/fdl/FrameWriter.h"

namespace {

using fdl::FrameWriter;
using Bytes = FrameWriter::Bytes;
using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t g_stop = 0;
void onSignal(int) {
    g_stop = 1;
}

struct Options {
    unsigned rate = 187500;
    std::vector<int> masters = {2};
    std::vector<int> slaves;
    std::vector<int> passive; // stations that answer status requests as masters not in the ring
    int hsa = 31;
    bool dp = false;
    unsigned noise = 0;              // percent of frames spoilt
    std::map<int, long> join, leave; // address -> ms
    double seconds = 3600;
    bool silent = false; // a quiet line: nothing at any rate
    std::string link, report;
    unsigned seed = 1;
};

std::vector<int> list(const char* text) {
    std::vector<int> out;
    std::stringstream in(text);
    std::string item;
    while (std::getline(in, item, ','))
        if (!item.empty())
            out.push_back(std::atoi(item.c_str()));
    return out;
}

bool at(const char* text, std::map<int, long>& into) {
    const char* sep = std::strchr(text, '@');
    if (sep == nullptr)
        return false;
    into[std::atoi(text)] = std::atol(sep + 1);
    return true;
}

bool parse(int argc, char** argv, Options& o) {
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const char* v = i + 1 < argc ? argv[i + 1] : nullptr;
        auto need = [&]() {
            if (v == nullptr)
                return false;
            ++i;
            return true;
        };
        if (a == "--dp")
            o.dp = true;
        else if (a == "--silent")
            o.silent = true;
        else if (a == "--rate" && need())
            o.rate = static_cast<unsigned>(std::atol(v));
        else if (a == "--masters" && need())
            o.masters = list(v);
        else if (a == "--slaves" && need())
            o.slaves = list(v);
        else if (a == "--passive" && need())
            o.passive = list(v);
        else if (a == "--hsa" && need())
            o.hsa = std::atoi(v);
        else if (a == "--noise" && need())
            o.noise = static_cast<unsigned>(std::atoi(v));
        else if (a == "--join" && need()) {
            if (!at(v, o.join))
                return false;
        } else if (a == "--leave" && need()) {
            if (!at(v, o.leave))
                return false;
        } else if (a == "--seconds" && need())
            o.seconds = std::atof(v);
        else if (a == "--link" && need())
            o.link = v;
        else if (a == "--report" && need())
            o.report = v;
        else if (a == "--seed" && need())
            o.seed = static_cast<unsigned>(std::atol(v));
        else
            return false;
    }
    return o.rate > 0 && !o.masters.empty();
}

class Bus {
public:
    explicit Bus(const Options& o) : m_o(o), m_random(o.seed) {}

    bool Present(int address, long nowMs) const {
        auto j = m_o.join.find(address);
        if (j != m_o.join.end() && nowMs < j->second)
            return false;
        auto l = m_o.leave.find(address);
        return l == m_o.leave.end() || nowMs < l->second;
    }

    // One token round: every master present does its work and passes the token on.
    std::vector<Bytes> Round(long nowMs) {
        std::vector<int> ring;
        for (int m : m_o.masters)
            if (Present(m, nowMs))
                ring.push_back(m);
        std::sort(ring.begin(), ring.end());
        std::vector<Bytes> out;
        for (std::size_t k = 0; k < ring.size(); ++k) {
            const int m = ring[k];
            const int next = ring[(k + 1) % ring.size()];
            if (m_o.dp && k == 0)
                DpWork(m, nowMs, out);
            else if (ring.size() > 1)
                MpiWork(m, next, out);
            GapPoll(m, next, nowMs, out);
            out.push_back(FrameWriter::Token(next, m));
        }
        return out;
    }

private:
    void DpWork(int master, long nowMs, std::vector<Bytes>& out) {
        const std::uint8_t srd = FrameWriter::Request(fdl::kReqSrdHigh, true, m_fcb = !m_fcb);
        for (int s : m_o.slaves) {
            if (!Present(s, nowMs)) {
                m_started.erase(s);
                continue;
            }
            int& step = m_started[s];
            switch (step) {
            case 0: // slave diagnosis
                out.push_back(FrameWriter::Frame(s, master, srd, {}, 60, 62));
                out.push_back(FrameWriter::Frame(master, s,
                                                 FrameWriter::Response(fdl::StationType::Slave, 0x8),
                                                 {0x02, 0x05, 0x00, 0xFF, 0x80, 0x6A}, 62, 60));
                break;
            case 1: // set parameters
                out.push_back(
                    FrameWriter::Frame(s, master, srd, {0x80, 0x01, 0x0A, 0x0B, 0x80, 0x6A, 0x00}, 61, 62));
                out.push_back(FrameWriter::ShortAck());
                break;
            case 2: // check configuration
                out.push_back(FrameWriter::Frame(s, master, srd, {0x21, 0x11}, 62, 62));
                out.push_back(FrameWriter::ShortAck());
                break;
            default: // cyclic data exchange
                out.push_back(
                    FrameWriter::Frame(s, master, srd, {static_cast<std::uint8_t>(m_random()), 0x00}));
                out.push_back(FrameWriter::Frame(master, s,
                                                 FrameWriter::Response(fdl::StationType::Slave, 0x8),
                                                 {0x01, static_cast<std::uint8_t>(m_random())}));
                break;
            }
            ++step;
        }
    }

    void MpiWork(int master, int partner, std::vector<Bytes>& out) {
        if (m_random() % 4 != 0)
            return;
        out.push_back(FrameWriter::Frame(partner, master, FrameWriter::Request(fdl::kReqSdaHigh, true),
                                         {0x31, 0x00, 0x01}, 0x32, 0x33));
        out.push_back(FrameWriter::ShortAck());
    }

    // The master asks the next address of its gap for its FDL status, up to the highest address.
    void GapPoll(int master, int next, long nowMs, std::vector<Bytes>& out) {
        std::vector<int> gap;
        for (int a = master >= m_o.hsa ? 0 : master + 1; a != next; a = a >= m_o.hsa ? 0 : a + 1) {
            if (a == master)
                break;
            gap.push_back(a);
        }
        if (gap.empty())
            return;
        std::size_t& cursor = m_gapCursor[master];
        const int a = gap[cursor++ % gap.size()];
        out.push_back(FrameWriter::Frame(a, master, FrameWriter::Request(fdl::kReqFdlStatus)));
        const bool slave = std::find(m_o.slaves.begin(), m_o.slaves.end(), a) != m_o.slaves.end();
        const bool passive = std::find(m_o.passive.begin(), m_o.passive.end(), a) != m_o.passive.end();
        const bool master2 = std::find(m_o.masters.begin(), m_o.masters.end(), a) != m_o.masters.end();
        if ((slave || passive || master2) && Present(a, nowMs)) {
            const fdl::StationType type = slave ? fdl::StationType::Slave : fdl::StationType::MasterReady;
            out.push_back(FrameWriter::Frame(master, a, FrameWriter::Response(type, 0)));
        }
    }

    const Options& m_o;
    std::mt19937 m_random;
    std::map<int, int> m_started;
    std::map<int, std::size_t> m_gapCursor;
    bool m_fcb = false;
};

// Whether the listener set the bus's rate and character format. A pseudo-terminal keeps no parity
// setting (the kernel clears PARENB on it), so of the format only 8 data bits and one stop bit
// can be seen here.
bool listenerMatches(int master, unsigned rate) {
    struct termios2 t {};
    if (ioctl(master, TCGETS2, &t) != 0)
        return false;
    unsigned speed = t.c_ispeed != 0 ? t.c_ispeed : t.c_ospeed;
    const bool format = (t.c_cflag & CSIZE) == CS8 && !(t.c_cflag & CSTOPB);
    const double diff = static_cast<double>(speed) - rate;
    return format && diff > -0.02 * rate && diff < 0.02 * rate;
}

} // namespace

int main(int argc, char** argv) {
    Options o;
    if (!parse(argc, argv, o)) {
        std::fprintf(stderr,
                     "usage: k4bussim --rate BPS [--masters A,B] [--slaves A,B] [--passive A] [--hsa N] "
                     "[--dp] [--noise PERCENT] [--join ADDR@MS] [--leave ADDR@MS] [--seconds N] [--silent] "
                     "[--link PATH] [--report PATH] [--seed N]\n");
        return 2;
    }
    std::signal(SIGTERM, onSignal);
    std::signal(SIGINT, onSignal);
    std::signal(SIGPIPE, SIG_IGN);

    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        std::perror("k4bussim: pty");
        return 1;
    }
    const std::string slavePath = ptsname(master);
    // The simulator keeps the slave side open itself, raw and without echo, so that the line stays
    // the same while listeners come and go, and nothing sent before a listener comes back as an echo.
    const int keep = open(slavePath.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (keep < 0) {
        std::perror("k4bussim: slave");
        return 1;
    }
    {
        struct termios2 t {};
        ioctl(keep, TCGETS2, &t);
        t.c_iflag = 0;
        t.c_oflag = 0;
        t.c_lflag = 0;
        t.c_cflag = CS8 | CREAD | CLOCAL | BOTHER;
        t.c_ispeed = t.c_ospeed = 9600;
        ioctl(keep, TCSETS2, &t);
    }
    if (!o.link.empty()) {
        unlink(o.link.c_str());
        if (symlink(slavePath.c_str(), o.link.c_str()) != 0) {
            std::perror("k4bussim: link");
            return 1;
        }
    }
    std::printf("PTY %s\n", slavePath.c_str());
    std::fflush(stdout);

    Bus bus(o);
    std::mt19937 random(o.seed + 1);
    unsigned long long listenerBytes = 0, clean = 0, wrong = 0;
    const auto start = Clock::now();
    auto due = start;
    std::vector<Bytes> pending;
    while (!g_stop) {
        const auto now = Clock::now();
        const long nowMs =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - start).count());
        if (nowMs >= o.seconds * 1000)
            break;
        // Whatever the listener's side wrote.
        unsigned char back[256];
        for (ssize_t n; (n = read(master, back, sizeof back)) > 0;)
            listenerBytes += static_cast<unsigned long long>(n);
        if (o.silent) {
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
            continue;
        }
        // A burst of about 2 ms of bus time (at least one token round), then the wait it takes.
        Bytes burst;
        std::size_t frames = 0;
        const std::size_t target = std::max<std::size_t>(16, o.rate / 11 / 500);
        while (burst.size() < target) {
            if (pending.empty())
                pending = bus.Round(nowMs);
            for (Bytes& f : pending) {
                if (o.noise > 0 && random() % 100 < o.noise)
                    f[random() % f.size()] ^= static_cast<std::uint8_t>(1u << (random() % 8));
                burst.insert(burst.end(), f.begin(), f.end());
                ++frames;
            }
            pending.clear();
        }
        const bool matches = listenerMatches(master, o.rate);
        if (!matches)
            for (auto& b : burst)
                b = static_cast<std::uint8_t>(random());
        (matches ? clean : wrong)++;
        // A byte 0xFF reaches a listener with PARMRK doubled by the line discipline itself.
        const ssize_t w = write(master, burst.data(), burst.size());
        (void)w; // a full queue (nobody reading) drops the burst, as a line does
        // 11 bits a character and the synchronisation time of 33 bits before each frame.
        const double bits = static_cast<double>(burst.size()) * 11.0 + static_cast<double>(frames) * 33.0;
        due += std::chrono::microseconds(static_cast<long long>(bits * 1e6 / o.rate));
        if (due > Clock::now())
            std::this_thread::sleep_until(due);
        else
            due = Clock::now();
    }
    if (!o.report.empty()) {
        if (FILE* f = std::fopen(o.report.c_str(), "w")) {
            std::fprintf(f, "{\"listenerBytes\": %llu, \"cleanBursts\": %llu, \"wrongBursts\": %llu}\n",
                         listenerBytes, clean, wrong);
            std::fclose(f);
        }
    }
    if (!o.link.empty())
        unlink(o.link.c_str());
    close(keep);
    close(master);
    return 0;
}
