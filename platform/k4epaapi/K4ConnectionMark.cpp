// The open-connection mark with its holder, and why an access point opens read-only (see
// K4ConnectionMark.h).
#include "platform/k4epaapi/K4ConnectionMark.h"

#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/EventLog.h"
#include "platform/win/Process.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemKeys.h"

#include <cstdio>
#include <cstring>
#include <sstream>
#include <strings.h>

namespace {

// Turns three device entries into a read-only verdict and manages the two entries that make up the
// mark. MarkOf is the shared core: it reads the flag, then parses the holder, then asks Runs()
// whether that process is alive. Both the state query and the clearing go through it, so they
// agree on what counts as stale. The entries are written and removed inside store transactions,
// while the query only reads and probes access.
constexpr char kEventSource[] = "K4EPAAPI";
constexpr WORD kEventCategory = 1;
constexpr DWORD kEventStaleMarkCleared = 0x40001501; // informational

bool IsTrue(const std::string& text) {
    return strcasecmp(text.c_str(), "true") == 0;
}

// An absent entry and a failed read both come back as "", which IsTrue takes as false and Parse
// rejects.
std::string Ndi(const char* device, const char* entry) {
    std::string text;
    return KVCF_LogDeviceGetNdi(device, entry, text) == K4_STORE_OK ? text : std::string();
}

void ReportCleared(const char* device, const K4ConnectionHolder& holder) {
    HANDLE source = RegisterEventSourceA(nullptr, kEventSource);
    const std::string what = "veraltete Markierung OpenConnection entfernt, Prozess " +
                             std::to_string(holder.pid) + " läuft nicht mehr";
    LPCSTR strings[] = {device, what.c_str()};
    ReportEventA(source, EVENTLOG_INFORMATION_TYPE, kEventCategory, kEventStaleMarkCleared, nullptr, 2, 0,
                 strings, nullptr);
    DeregisterEventSource(source);
}

// The mark as the entries hold it now.
K4ConnectionMark MarkOf(const char* device, K4ConnectionHolder& holder) {
    if (!IsTrue(Ndi(device, K4_NDI_OPEN_CONNECTION)))
        return K4ConnectionMark::None;
    // The holder is filled only when its text parses; for Foreign it keeps its defaults, pid 0.
    if (!K4ConnectionHolder::Parse(Ndi(device, K4_NDI_OPEN_CONNECTION_HOLDER), holder))
        return K4ConnectionMark::Foreign;
    return holder.Runs() ? K4ConnectionMark::Held : K4ConnectionMark::Stale;
}

} // namespace

K4ConnectionHolder K4ConnectionHolder::Current() {
    K4ConnectionHolder h;
    h.pid = static_cast<long>(GetCurrentProcessId());
    char state = 0;
    K4ProcessStat(h.pid, state, h.startTime);
    h.bootId = K4BootId();
    return h;
}

bool K4ConnectionHolder::Parse(const std::string& text, K4ConnectionHolder& holder) {
    std::istringstream in(text);
    K4ConnectionHolder h;
    std::string extra;
    // Exactly three fields are needed: "4711 5000 abc" passes, "4711 5000" fails at the boot id,
    // and a fourth word lands in extra and fails too. The caller's holder is untouched on failure.
    if (!(in >> h.pid >> h.startTime >> h.bootId) || h.pid <= 0 || (in >> extra))
        return false;
    holder = h;
    return true;
}

// Must stay in the order Parse reads. With an empty boot id only two fields remain, so Parse
// refuses the text and the mark reads as Foreign.
std::string K4ConnectionHolder::Text() const {
    return std::to_string(pid) + " " + std::to_string(startTime) + " " + bootId;
}

bool K4ConnectionHolder::Runs() const {
    const std::string boot = K4BootId();
    if (boot.empty()) {
        // No /proc to look at: only a certain "no such process" counts as gone.
        return K4ProcessMayExist(pid);
    }
    // Another boot: the machine restarted since (a power cut), so nothing of then still runs.
    if (boot != bootId)
        return false;
    // Start times count from boot, so they are comparable only now that the boots match. A
    // recorded start of 5000 against 9000 for the same pid means the id was reused.
    char state = 0;
    unsigned long long start = 0;
    if (!K4ProcessStat(pid, state, start))
        return false;
    // A zombie has ended; only its parent has not collected it yet.
    return start == startTime && state != 'Z' && state != 'X';
}

K4ReadOnlyState K4StoreReadOnlyState(const char* device) {
    K4ReadOnlyState s;
    if (device == nullptr)
        return s;
    s.mark = MarkOf(device, s.holder);
    s.configuredByXdb = IsTrue(Ndi(device, K4_NDI_CONFIGURED_BY_XDB));
    HKEY key = nullptr;
    // Opening for write tests access without changing anything. Only a denial counts as
    // protection; other errors, such as a missing key, do not.
    s.storeWriteProtected =
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, kLogDevicesKey, 0, KEY_WRITE, &key) == ERROR_ACCESS_DENIED;
    if (key != nullptr)
        RegCloseKey(key);
    return s;
}

std::string K4StoreReadOnlyText(const K4ReadOnlyState& state) {
    std::string text;
    // Joins the reasons with "; ", for example "open connection held by process 4711; configured
    // by XDB". With no reason the text stays empty.
    const auto add = [&](const std::string& part) { text += (text.empty() ? "" : "; ") + part; };
    const std::string pid = std::to_string(state.holder.pid);
    switch (state.mark) {
    case K4ConnectionMark::None:
        break;
    case K4ConnectionMark::Held:
        add("open connection held by process " + pid);
        break;
    case K4ConnectionMark::Stale:
        add("open connection of process " + pid + ", which no longer runs (stale)");
        break;
    case K4ConnectionMark::Foreign:
        add("open connection of another program");
        break;
    }
    if (state.configuredByXdb)
        add("configured by XDB");
    if (state.storeWriteProtected)
        add("the store is write-protected");
    return text;
}

K4STATUS K4StoreMarkConnection(const char* device) {
    const std::string holder = K4ConnectionHolder::Current().Text();
    return K4StoreTransaction([&] {
        if (const K4STATUS st = KVCF_LogDeviceSetNdi(device, K4_NDI_OPEN_CONNECTION_HOLDER, holder.c_str()))
            return st;
        return KVCF_LogDeviceSetNdi(device, K4_NDI_OPEN_CONNECTION, "true");
    });
}

K4STATUS K4StoreUnmarkConnection(const char* device) {
    return K4StoreTransaction([&] {
        for (const char* entry : {K4_NDI_OPEN_CONNECTION, K4_NDI_OPEN_CONNECTION_HOLDER}) {
            const K4STATUS st = KVCF_LogDeviceDelNdi(device, entry);
            // An entry already gone is no failure, so unmarking can be repeated.
            if (st != K4_STORE_OK && st != K4_STORE_NOT_FOUND)
                return st;
        }
        return K4_STORE_OK;
    });
}

K4STATUS K4StoreClearStaleConnection(const char* device) {
    if (device == nullptr)
        return K4_STORE_INVALID_PARAMETER;
    K4ConnectionHolder holder;
    // Looked at again under the write lock: a search that set the mark anew meanwhile keeps it.
    const K4STATUS st = K4StoreTransaction([&]() -> K4STATUS {
        if (MarkOf(device, holder) != K4ConnectionMark::Stale)
            return K4_STORE_MARK_NOT_STALE;
        // Stale implies that both entries were just read, so here, unlike in unmarking, a missing
        // one is an error.
        for (const char* entry : {K4_NDI_OPEN_CONNECTION, K4_NDI_OPEN_CONNECTION_HOLDER})
            if (const K4STATUS del = KVCF_LogDeviceDelNdi(device, entry); del != K4_STORE_OK)
                return del;
        return K4_STORE_OK;
    });
    // Reported only after the transaction succeeded, with the holder that MarkOf filled in inside
    // it.
    if (st == K4_STORE_OK)
        ReportCleared(device, holder);
    return st;
}
