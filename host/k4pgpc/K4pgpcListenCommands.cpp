// listen: a live station table of the bus in the terminal (in place on a terminal, as lines
// otherwise, JSON for scripts); detect: the detection headless, and with --apply the rate and the
// highest address written through the store's checks in one transaction.
#include "host/k4pgpc/K4pgpcListenCommands.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <iostream>

#include <nlohmann/json.hpp>

#include "host/k4pgpc/K4pgpcBusTable.h"
#include "host/k4pgpc/K4pgpcDetection.h"
#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcTransfer.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/k4onlinx/BusListener.h"

namespace {

// The tick intervals passed to Listen: a table redrawn in place is refreshed twice a second, while
// output that goes to a file or pipe gains a whole new block each time and so gets one only every
// second.
constexpr unsigned kTickMs = 500;
constexpr unsigned kLineTickMs = 1000;

// The one link between the signal handler and the running command: Search and Listen are both
// given its address, so the same Ctrl+C reaches whichever of them is at work. It is atomic because
// the handler can interrupt the code that reads it at any point.
std::atomic<bool> g_stop{false};

// Nothing but the store to the flag happens here, since printing or closing a port is not allowed
// inside a signal handler. The command does that work after Listen has returned.
void onSignal(int) {
    g_stop = true;
}

// Ctrl+C and a termination end the listening cleanly: the port is closed, the last table shown.
class StopOnSignal {
public:
    // The flag is cleared before the handlers go in; the other way round, a signal arriving
    // between the two steps would be wiped out. The flags of the action stay zero, so without
    // SA_RESTART a blocking system call comes back with EINTR instead of resuming.
    StopOnSignal() {
        g_stop = false;
        struct sigaction sa {};
        sa.sa_handler = onSignal;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGINT, &sa, &m_int);
        sigaction(SIGTERM, &sa, &m_term);
    }
    // Puts back the dispositions saved by the constructor. Both commands declare this object
    // before the listener, and locals are destroyed in reverse order, so the handlers are still in
    // place while the listener is torn down.
    ~StopOnSignal() {
        sigaction(SIGINT, &m_int, nullptr);
        sigaction(SIGTERM, &m_term, nullptr);
    }

private:
    struct sigaction m_int {};
    struct sigaction m_term {};
};

// What resolve finds out for a command. The network keeps its PROFIBUS default for a port named
// directly, because no access point is there to tell otherwise.
struct Target {
    std::string path;
    fdl::Network network = fdl::Network::Profibus;
    std::string device; // empty for a port named directly
};

// Decides by the form of the name alone, without looking whether the port exists. COM or com must
// be followed by digits to the end: "COM3" is a port, while "COM" and "COMPANY" are taken as
// device names.
bool looksLikePort(const std::string& name) {
    return name.rfind("/dev/", 0) == 0 || name.rfind("\\Device\\", 0) == 0 || name.rfind("tty", 0) == 0 ||
           (name.size() > 3 && (name.rfind("COM", 0) == 0 || name.rfind("com", 0) == 0) &&
            name.find_first_not_of("0123456789", 3) == std::string::npos);
}

// The port of a device (its ComPort, ComDriverName) or a port as named; false with the reason said.
bool resolve(const std::string& name, bool portAllowed, Target& t) {
    std::string error;
    // A port named directly never touches the store, so listen works on it even where no access
    // points are set up.
    if (portAllowed && looksLikePort(name)) {
        t.path = k4onlinx::PortPath(name, error);
    } else {
        if (!K4PgpcStoreReady())
            return false;
        if (!K4PgpcDeviceExists(name)) {
            std::cerr << "k4pgpc: no logical device \"" << name << "\"\n";
            return false;
        }
        t.device = name;
        t.network = k4onlinx::DeviceNetwork(name);
        t.path = k4onlinx::DevicePortPath(name, error);
    }
    // An empty path is the failure sign of both branches, and the error text is the one left by
    // the call that gave no path.
    if (t.path.empty()) {
        std::cerr << "k4pgpc: " << error << "\n";
        return false;
    }
    return true;
}

// Turns the outcome of a search into the exit code. There is no default label: a failed search,
// like a value outside the enumeration, leaves the switch and ends as K4PGPC_FAILURE. reachRate
// handles a stopped search itself before asking here.
int outcomeCode(fdl::RateSearchResult::Outcome o) {
    switch (o) {
    case fdl::RateSearchResult::Outcome::Found:
    case fdl::RateSearchResult::Outcome::Stopped:
        return K4PGPC_OK;
    case fdl::RateSearchResult::Outcome::NoTraffic:
        return K4PGPC_NO_TRAFFIC;
    case fdl::RateSearchResult::Outcome::NoRate:
        return K4PGPC_NO_RATE;
    case fdl::RateSearchResult::Outcome::Failed:
        break;
    }
    return K4PGPC_FAILURE;
}

// Tells on standard error how each rate did, so that standard output holds just the table or the
// JSON document.
void sayTrials(const fdl::RateSearchResult& r) {
    for (const fdl::RateTrial& t : r.trials)
        std::cerr << "k4pgpc:   " << t.rate.text << ": " << t.counts.goodFrames << " good frames in "
                  << t.counts.characters << " characters, " << t.listenedMs << " ms\n";
    if (r.limited)
        std::cerr << "k4pgpc:   the port takes no rate from " << r.limit.text << " on (" << r.error << ")\n";
}

// Runs the rate search (or sets the rate asked for); returns K4PGPC_OK when the line is at a rate.
int reachRate(k4onlinx::BusListener& listener, const Target& t, const fdl::Rate* asked) {
    std::string error;
    // A rate asked for is set without any search, and whether the line really runs at it is not
    // tested here. listen finds that out afterwards from the counts of its decoder.
    if (asked != nullptr) {
        if (!listener.SetRate(*asked, error)) {
            std::cerr << "k4pgpc: " << error << "\n";
            return K4PGPC_FAILURE;
        }
        return K4PGPC_OK;
    }
    std::cerr << "k4pgpc: searching the rate of the " << fdl::NetworkName(t.network) << " network on "
              << t.path << "\n";
    const fdl::RateSearchResult r = listener.Search(t.network, &g_stop);
    sayTrials(r);
    // The error text is left out when the search was limited, because sayTrials has then printed
    // it together with the rate at which the port gave up.
    if (r.outcome == fdl::RateSearchResult::Outcome::Found)
        std::cerr << "k4pgpc: rate found: " << r.rate.text << "\n";
    else
        std::cerr << "k4pgpc: " << fdl::OutcomeText(r.outcome)
                  << (r.error.empty() || r.limited ? "" : ": " + r.error) << "\n";
    // A search that was stopped has settled on no rate, so it must not count as success here: the
    // callers go on to Listen only after K4PGPC_OK.
    return r.outcome == fdl::RateSearchResult::Outcome::Stopped ? K4PGPC_FAILURE : outcomeCode(r.outcome);
}

// Takes digits only, so a sign, a blank or a unit is refused. With at most seven digits the
// largest value is 9999999, which strtoul and unsigned both hold. On refusal `out` keeps its old
// value.
bool number(const std::string& text, unsigned& out) {
    if (text.empty() || text.size() > 7 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = static_cast<unsigned>(std::strtoul(text.c_str(), nullptr, 10));
    return true;
}

} // namespace

// The steps build on each other: the target gives the port and the network, the open port is
// needed for the rate, and the rate for listening. Each failure returns at once, and the
// destructors then restore the signals.
int K4PgpcCmdListen(const std::vector<std::string>& args) {
    std::string name;
    const fdl::Rate* asked = nullptr;
    unsigned seconds = 0;
    bool json = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--json") {
            json = true;
        } else if (a == "--rate" && i + 1 < args.size()) {
            const std::string& v = args[++i];
            // "auto" leaves `asked` as it is; while that is null, reachRate searches. Any other
            // text has to be a rate that ParseKbps knows, otherwise the command ends before a port
            // is opened.
            if (v != "auto" && (asked = fdl::ParseKbps(v)) == nullptr) {
                std::cerr << "k4pgpc: " << v << " kbit/s is no rate of these networks\n";
                return K4PGPC_USAGE;
            }
        } else if (a == "--seconds" && i + 1 < args.size()) {
            // Zero is accepted here, unlike in detect, and means the same as leaving the option
            // out.
            if (!number(args[++i], seconds))
                return K4PGPC_USAGE;
        } else if (name.empty() && a.rfind("--", 0) != 0) {
            name = a;
        } else {
            // Also reached by an option whose value is missing at the end of the line, by an
            // unknown option and by a second name.
            return K4PGPC_USAGE;
        }
    }
    if (name.empty())
        return K4PGPC_USAGE;
    Target t;
    if (!resolve(name, true, t))
        return K4PGPC_FAILURE;
    StopOnSignal signals;
    k4onlinx::BusListener listener(k4onlinx::BusListener::ConfiguredSettings());
    std::string error;
    if (!listener.Open(t.path, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    if (const int rc = reachRate(listener, t, asked); rc != K4PGPC_OK)
        return rc;

    const bool terminal = !json && ::isatty(STDOUT_FILENO) == 1;
    std::size_t shown = 0; // lines of the table on the terminal now, redrawn in place
    // Draws the present state of the listener. It serves both as the tick during listening and for
    // the last table afterwards, and `shown` carries the height of the previous table from one
    // call to the next.
    auto show = [&]() {
        const std::vector<std::string> lines = K4PgpcBusLines(K4PgpcBusViewOf(
            listener.CurrentRate().text, listener.Picture(), listener.Counts(), listener.NowMs()));
        // Moves the cursor up to the first line of the old table and clears from there to the end
        // of the screen, so a shorter table leaves no remains. The first call must skip this:
        // terminals read a count of 0 as 1 and would erase the line above.
        if (terminal && shown > 0)
            std::cout << "\033[" << shown << "F\033[J";
        for (const std::string& l : lines)
            std::cout << l << "\n";
        if (!terminal)
            std::cout << "\n";
        // Without the flush a reader at the end of a pipe would get the blocks late, whenever the
        // buffer happened to fill.
        std::cout.flush();
        shown = lines.size();
    };
    // JSON gets an empty tick, so that standard output carries one complete document at the end
    // and no tables before it.
    const std::function<void()> tick = json ? std::function<void()>() : std::function<void()>(show);
    // The result is kept and judged only after the output below, so that a listening that broke
    // off still shows what was heard until then.
    const bool ok = listener.Listen(seconds * 1000, &g_stop, error, tick, terminal ? kTickMs : kLineTickMs);
    if (json)
        std::cout << K4PgpcBusJson(listener.CurrentRate().text, listener.Picture(), listener.Counts(),
                                   listener.NowMs())
                         .dump(2)
                  << "\n";
    else
        show();
    if (!ok) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    const fdl::DecoderCounts c = listener.Counts();
    // Even one good frame is success. Otherwise the characters decide: none at all gives 3, while
    // 200 characters without a good frame give 4, since something is sending but not readably at
    // this rate.
    return c.goodFrames > 0 ? K4PGPC_OK : c.characters == 0 ? K4PGPC_NO_TRAFFIC : K4PGPC_NO_RATE;
}

// Takes an access point only, because the findings are compared with its values and, with --apply,
// written to it. Without --apply the command just reports.
int K4PgpcCmdDetect(const std::vector<std::string>& args) {
    std::string device;
    bool apply = false;
    bool json = false;
    unsigned seconds = 0;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--apply")
            apply = true;
        else if (a == "--json")
            json = true;
        else if (a == "--seconds" && i + 1 < args.size()) {
            // Zero is refused because below it stands for "not given", where the configured
            // listening time stays in force.
            if (!number(args[++i], seconds) || seconds == 0)
                return K4PGPC_USAGE;
        } else if (device.empty() && a.rfind("--", 0) != 0)
            device = a;
        else
            return K4PGPC_USAGE;
    }
    if (device.empty())
        return K4PGPC_USAGE;
    Target t;
    // With ports not allowed even "COM1" is looked up as a device name, so t.device is filled
    // whenever this succeeds.
    if (!resolve(device, false, t))
        return K4PGPC_FAILURE;
    StopOnSignal signals;
    k4onlinx::BusListener::Settings settings = k4onlinx::BusListener::ConfiguredSettings();
    if (seconds != 0)
        settings.listenMs = seconds * 1000;
    k4onlinx::BusListener listener(settings);
    std::string error;
    if (!listener.Open(t.path, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    if (const int rc = reachRate(listener, t, nullptr); rc != K4PGPC_OK)
        return rc;
    // No tick is passed: nothing is shown while listening, and the findings are read only once it
    // is over.
    if (!listener.Listen(settings.listenMs, &g_stop, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    const k4onlinx::BusFindings f = listener.Findings();
    const K4PgpcDetection d = K4PgpcDetectionOf(t.device, f);
    if (json) {
        // "rate" is the text for people, "baudrate" the key as the parameter stores it. A negative
        // highest address means that none was heard and becomes null, so a script cannot take it
        // for an address.
        nlohmann::json j = {{"device", t.device},
                            {"port", t.path},
                            {"rate", f.rate.text},
                            {"baudrate", f.rate.key},
                            {"highestAddress", f.highestAddress < 0 ? nlohmann::json(nullptr)
                                                                    : nlohmann::json(f.highestAddress)},
                            {"dp", f.dp}};
        if (!apply) {
            std::cout << j.dump(2) << "\n";
            return K4PGPC_OK;
        }
        const K4PgpcApplyResult r = K4PgpcApplyDetection(t.device, d);
        j["written"] = r.written;
        nlohmann::json refused = nlohmann::json::array();
        for (const K4PgpcRefusal& x : r.refusals)
            refused.push_back({{"name", x.name}, {"value", x.value}, {"reason", x.reason}});
        j["refused"] = refused;
        if (!r.message.empty())
            j["error"] = r.message;
        // The document is printed before the exit code is chosen, so a failed write also delivers
        // its refusals and its error to the script.
        std::cout << j.dump(2) << "\n";
        return r.ok ? K4PGPC_OK : K4PGPC_FAILURE;
    }
    std::cout << "rate " << f.rate.text << " (baudrate " << f.rate.key << ")\n";
    std::cout << "highest address "
              << (f.highestAddress < 0 ? std::string("not heard (no gap poll)")
                                       : std::to_string(f.highestAddress))
              << "\n";
    std::cout << "DP traffic " << (f.dp ? "yes" : "no") << "\n";
    std::cout << "bus times other than the rate: not observable by listening\n";
    if (!apply)
        return K4PGPC_OK;
    const K4PgpcApplyResult r = K4PgpcApplyDetection(t.device, d);
    // Refusals come before the test of r.ok, since they are what explains a failure.
    for (const K4PgpcRefusal& x : r.refusals)
        std::cout << "refused " << x.name << " \"" << x.value << "\": " << x.reason << "\n";
    if (!r.ok) {
        std::cerr << "k4pgpc: nothing written" << (r.message.empty() ? "" : ": " + r.message) << "\n";
        return K4PGPC_FAILURE;
    }
    for (const std::string& w : r.written)
        std::cout << "written " << w << "\n";
    // An empty list with r.ok set is a success: there was no difference left to write.
    if (r.written.empty())
        std::cout << "nothing to write: the access point holds what was found\n";
    return K4PGPC_OK;
}
