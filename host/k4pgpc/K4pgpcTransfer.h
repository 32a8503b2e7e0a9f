// Access points in and out of the store as whole devices: read one for a file, import one from a
// file after the store's own check of every value, duplicate and rename. Every change is one
// transaction of the store: it is there completely or not at all.
#pragma once

#include <string>
#include <vector>

#include "host/k4pgpc/K4pgpcAccessPointFile.h"

// A value the store's check refused, and why, in words for the user.
struct K4PgpcRefusal {
    std::string name;
    std::string value;
    std::string reason;   // English, as the command line prints it
    std::string reasonDe; // the same in German for the German window (empty: the English one)
    // The refusal as one line in the language of the letter, the field named by its page label.
    std::string Line(char letter) const;
};

struct K4PgpcTransferResult {
    bool ok = false;
    // Why nothing was done when it is not one or more refused values (the name exists, ...).
    std::string message;
    bool nameTaken = false;              // refused because another access point has the name
    std::vector<K4PgpcRefusal> refusals; // when set, nothing was written
    std::vector<std::string> notes;      // what the user should know although it worked
};

class K4PgpcTransfer {
public:
    // Device entries that belong to this machine's window and connections, not to the access
    // point: the sheet's last page and the open-connection mark. An export leaves them out.
    static bool IsMachineEntry(const std::string& entry);

    // The device's values and entries (without the machine's entries), its network type, board
    // and the catalog version. False with `error` when the device is missing or cannot be read.
    static bool Read(const std::string& device, K4PgpcAccessPoint& ap, std::string& error);

    // Writes `ap` as the device `name`. Refused with a message when the name breaks the store's
    // naming rule, names an existing device and `replace` is not set, or names a device with an
    // open connection; refused with the list of refusals when the store's check refuses a value.
    static K4PgpcTransferResult Import(const K4PgpcAccessPoint& ap, const std::string& name, bool replace);
    // A new device `newName` with the values and entries of `device`.
    static K4PgpcTransferResult Duplicate(const std::string& device, const std::string& newName);
    // The device under a new name, with everything it holds (its window state too).
    static K4PgpcTransferResult Rename(const std::string& device, const std::string& newName);

    // Why the store's check (LogDeviceCheckValue) refused `value` of `name` with `status`, in words,
    // from the parameter's definition for the device's network type and board; in German for the
    // letter A, else in English.
    static std::string RefusalReason(const std::string& device, const std::string& name,
                                     const std::string& value, int status, char letter = 'B');
    // The refusal of `value` with its reasons in both languages.
    static K4PgpcRefusal Refusal(const std::string& device, const std::string& name, const std::string& value,
                                 int status);
    // The store's rule for a device name: empty when `name` keeps it, else the rule it breaks.
    static std::string NameFault(const std::string& name);
    // The name as the registry has it (its case), or empty when there is no such device.
    static std::string ExistingName(const std::string& device);
    // The name to propose for a new access point made from `base` (a template or a device): `base`
    // while no access point has it, else the first free "base (2)", "base (3)", ...
    static std::string FreeName(const std::string& base);
};
