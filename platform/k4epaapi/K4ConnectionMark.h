// The open-connection mark of an access point and why an access point opens read-only. The mark
// (device entry OpenConnection "true") makes every sheet only show the device; the module records
// beside it which process holds it (OpenConnectionHolder), so that a mark left behind by a process
// that was killed can be told from one that is still held, and cleared.
//
// For every program that opens access points (the sheet, k4pgpc's commands and its list window):
//   K4StoreReadOnlyState(device)      -> why the device opens read-only, if it does
//   K4StoreReadOnlyText(state)        -> the same as one English line for the command line
//   K4StoreClearStaleConnection(dev)  -> removes a mark whose recorded holder no longer runs
// and for the module's search, which sets the mark while its results are shown:
//   K4StoreMarkConnection / K4StoreUnmarkConnection.
#pragma once

#include "platform/k4epaapi/K4EPAAPI.h"

#include <string>

// Device entries of the mark.
constexpr char K4_NDI_OPEN_CONNECTION[] = "OpenConnection";
constexpr char K4_NDI_OPEN_CONNECTION_HOLDER[] = "OpenConnectionHolder";
constexpr char K4_NDI_CONFIGURED_BY_XDB[] = "ConfiguredByXdb";

// The process that holds a mark: its id, its start time (clock ticks after boot, field 22 of
// /proc/PID/stat) and the boot it ran in (/proc/sys/kernel/random/boot_id). Stored as the text
// "PID START BOOT"; the start time tells a holder from a later process that got its id.
struct K4ConnectionHolder {
    long pid = 0;
    unsigned long long startTime = 0;
    std::string bootId;

    static K4ConnectionHolder Current();
    // False for a text that is not "PID START BOOT" with a positive id.
    static bool Parse(const std::string& text, K4ConnectionHolder& holder);
    std::string Text() const;
    // Whether this process still runs: the same id, start time and boot, and not a zombie. A
    // holder that cannot be looked at (no /proc) counts as running.
    bool Runs() const;
};

// The state of the open-connection mark.
enum class K4ConnectionMark {
    None,    // no mark: OpenConnection absent or not "true"
    Held,    // marked, and the recorded holder still runs
    Stale,   // marked, and the recorded holder no longer runs: K4StoreClearStaleConnection clears it
    Foreign, // marked by another program (no holder recorded, or one this store cannot read): respected
};

// Why a device opens read-only; the sheet opens read-only when any of these holds.
struct K4ReadOnlyState {
    K4ConnectionMark mark = K4ConnectionMark::None;
    K4ConnectionHolder holder;        // when mark is Held or Stale
    bool configuredByXdb = false;     // ConfiguredByXdb "true"
    bool storeWriteProtected = false; // the registry refuses writes to the logical devices
    bool ReadOnly() const { return mark != K4ConnectionMark::None || configuredByXdb || storeWriteProtected; }
};

// Reads the device's entries and the store's write access; nothing is written.
K4ReadOnlyState K4StoreReadOnlyState(const char* device);
// One line on why the device opens read-only ("" when it does not), e.g. "open connection held
// by process 4711" or "open connection of process 4711, which no longer runs (stale)".
std::string K4StoreReadOnlyText(const K4ReadOnlyState& state);

// Sets OpenConnection "true" with this process as its holder (one transaction). Fails, like every
// write, for a device that does not exist.
K4STATUS K4StoreMarkConnection(const char* device);
// Removes OpenConnection and its holder (one transaction); 0 also when neither was there.
K4STATUS K4StoreUnmarkConnection(const char* device);

// Status of K4StoreClearStaleConnection when the mark is not stale (none, held, or foreign): the
// mark is left as it is.
constexpr K4STATUS K4_STORE_MARK_NOT_STALE = 4317; // ERROR_INVALID_OPERATION
// Clears a stale mark: in one transaction, looks at the mark again and removes OpenConnection and
// its holder only when the holder still does not run; reports the clearing to the event log
// (source "K4EPAAPI"). 0 when cleared, K4_STORE_MARK_NOT_STALE when there was nothing stale,
// else the store's status. The caller writes its own trace line.
K4STATUS K4StoreClearStaleConnection(const char* device);
