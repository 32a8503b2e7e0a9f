// K4PgpcTransfer: whole access points through the store's calls. An import checks every value with
// LogDeviceCheckValue for the network type and board the file names, inside the one transaction
// that then writes them, so that a refusal or a failed write leaves the store as it was.
#include "host/k4pgpc/K4pgpcTransfer.h"

#include <cstring>
#include <functional>
#include <strings.h>

#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcFieldLabels.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/SystemKeys.h"
#include "trace/K4otrc.h"

namespace {

// Reads a device out of the store as two lists of name and text pairs, its values and its ndi
// entries, and writes such lists back as a device. Reading resolves the stored spelling of the
// name first, then walks both sides. The writing operations do their refusals about names and
// connections first, and only then hand a body to Transact, which turns the body's status, message
// and refusals into the result. Duplicating is a read followed by an import and so passes the
// value check again, while renaming copies the raw lists without it.
constexpr char kOpenConnection[] = "OpenConnection";
// Compared without regard to case. An entry listed here is dropped by Read and by an import, and
// therefore by Duplicate, but Rename still carries it along.
constexpr const char* kMachineEntries[] = {"KVCF_Register#", kOpenConnection};
// Compared with std::string::size(), so it counts bytes: 255 passes, 256 is refused.
constexpr std::size_t kMaxNameLength = 255;
// A body of the transaction that stops because of refused values returns this, so that the
// transaction keeps nothing; the caller reports the refusals.
constexpr K4STATUS kRefused = K4_STORE_INVALID_DATA;

using Pairs = std::vector<std::pair<std::string, std::string>>;
using EnumFn = K4STATUS (*)(const std::string& device, unsigned long index, char* name,
                            unsigned long* nameLength, char* data, unsigned long* dataLength);

// Brings the store's call into the shape of EnumFn, so that one ReadSide serves both sides of a
// device.
K4STATUS EnumValue(const std::string& device, unsigned long index, char* name, unsigned long* nameLength,
                   char* data, unsigned long* dataLength) {
    return KVCF_LogDeviceGetEnumValue(device.c_str(), nullptr, index, name, nameLength, data, dataLength);
}

K4STATUS EnumNdi(const std::string& device, unsigned long index, char* name, unsigned long* nameLength,
                 char* data, unsigned long* dataLength) {
    return LogDeviceGetEnumNdiValue(device.c_str(), index, name, nameLength, data, dataLength);
}

// Every name of one side of the device, whatever its length: the enumeration says how long a name
// is when asked without a buffer, and the texts are then read whole by name.
K4STATUS ReadSide(const std::string& device, EnumFn enumerate,
                  K4STATUS (*get)(const char*, const char*, std::string&), Pairs& out) {
    // One call per index in the common case: the enumeration goes on from the index before at the
    // cost of one row, but asking for the same index twice counts it from the start again, which
    // made a device of many values quadratic. Only a name longer than the buffer asks twice.
    constexpr unsigned long kNameBuffer = 1024;
    // The loop has no bound of its own: it ends when the store reports no more items, or at the
    // first other failure. On a failure the pairs read so far stay in `out`, so the caller has to
    // go by the status.
    for (unsigned long index = 0;; ++index) {
        std::string name(kNameBuffer, '\0');
        // The text comes from `get` further down; this buffer only gives the enumeration somewhere
        // to write, and its content is not looked at.
        char data[1];
        // Both lengths go in as the buffer sizes and may come back changed, so they are set anew
        // for each index.
        unsigned long nameLength = kNameBuffer, dataSize = sizeof data;
        K4STATUS st = enumerate(device, index, name.data(), &nameLength, data, &dataSize);
        if (st == K4_STORE_NO_MORE_ITEMS)
            return K4_STORE_OK;
        // A name of 1500 characters does not fit the 1024 bytes: the second call, without buffers,
        // leaves the needed length in nameLength, the buffer is made that long, and the third call
        // reads the name.
        if (st == K4_STORE_MORE_DATA) {
            unsigned long dataLength = 0;
            nameLength = 0;
            st = enumerate(device, index, nullptr, &nameLength, nullptr, &dataLength);
            // Asked without a buffer, the store may answer with either status; both mean that
            // nameLength now holds the length.
            if (st != K4_STORE_MORE_DATA && st != K4_STORE_OK)
                return st;
            name.assign(nameLength, '\0');
            dataSize = sizeof data;
            nameLength = static_cast<unsigned long>(name.size());
            st = enumerate(device, index, name.data(), &nameLength, data, &dataSize);
        }
        if (st != K4_STORE_OK)
            return st;
        // The buffer is usually much longer than the name. Without this cut the zero bytes behind
        // it would stay part of the string, and comparisons, messages and the exported name would
        // carry them.
        name.resize(std::strlen(name.c_str()));
        std::string value;
        if ((st = get(device.c_str(), name.c_str(), value)) != K4_STORE_OK)
            return st;
        out.emplace_back(std::move(name), std::move(value));
    }
}

K4STATUS GetValue(const char* device, const char* name, std::string& value) {
    return LogDeviceGetValue(device, name, value);
}

K4STATUS GetNdi(const char* device, const char* name, std::string& value) {
    return KVCF_LogDeviceGetNdi(device, name, value);
}

// Everything the device holds, its machine entries too.
bool ReadAll(const std::string& device, Pairs& values, Pairs& ndi, std::string& error) {
    K4STATUS st = ReadSide(device, EnumValue, GetValue, values);
    // The second side is read only when the first succeeded, so `st` is the first failure and is
    // the status the message names.
    if (st == K4_STORE_OK)
        st = ReadSide(device, EnumNdi, GetNdi, ndi);
    if (st != K4_STORE_OK) {
        error = "\"" + device + "\" cannot be read (status " + std::to_string(st) + ")";
        return false;
    }
    return true;
}

std::string OpenConnectionMessage(const std::string& device) {
    return "\"" + device + "\" has an open connection (" + kOpenConnection +
           " true); close the connection first";
}

K4STATUS DeleteDevice(const std::string& device) {
    // The name becomes one level of a key path. A backslash in it would address a deeper key,
    // which is one reason NameFault refuses that character.
    const std::string key = std::string(kLogDevicesKey) + "\\" + device;
    return K4RegDelKey(key.c_str());
}

// The body of an import: network type and board first, so that the store checks every other value
// for them; nothing more is written while anything is refused.
K4STATUS WriteChecked(const K4PgpcAccessPoint& ap, const std::string& name, const std::string& replaced,
                      K4PgpcTransferResult& result) {
    // `replaced` is the stored spelling of the old device, or empty for a new one. Deleting it
    // first keeps values that the file does not mention from surviving in the new device; the
    // transaction brings it back if a later step fails.
    if (!replaced.empty())
        if (K4STATUS st = DeleteDevice(replaced); st != K4_STORE_OK) {
            result.message = "\"" + replaced + "\" could not be replaced (status " + std::to_string(st) + ")";
            return st;
        }
    if (K4STATUS st = K4StoreCreateDevice(name.c_str()); st != K4_STORE_OK) {
        result.message = "\"" + name + "\" could not be made (status " + std::to_string(st) + ")";
        return st;
    }
    // Each of the two is written before the next check, because the check goes by what the device
    // already holds. A refusal here ends the body at once: without a valid network type and board,
    // checks of the other values would have no basis.
    for (const char* identity : {K4PGPC_CP_TYPE, K4PGPC_DEVICE_ID}) {
        const std::string& value = identity == K4PGPC_CP_TYPE ? ap.networkType : ap.board;
        if (K4STATUS st = LogDeviceCheckValue(name.c_str(), identity, value.c_str()); st != K4_STORE_OK) {
            // The reasons are put into words here, while the device exists inside the transaction,
            // because RefusalReason asks the store about the device by name.
            result.refusals.push_back(K4PgpcTransfer::Refusal(name, identity, value, st));
            return kRefused;
        }
        if (K4STATUS st = LogDeviceSetValue(name.c_str(), identity, value.c_str()); st != K4_STORE_OK) {
            result.message = std::string(identity) + " not written (status " + std::to_string(st) + ")";
            return st;
        }
    }
    // This pass only checks and collects, so that the user sees all the refused values at once.
    // With 3 bad values out of 40, the result lists three refusals and the second pass is not
    // reached.
    for (const auto& [n, v] : ap.values) {
        // Both were written above from networkType and board. A second copy in the list, in
        // whatever case, must not override them.
        if (strcasecmp(n.c_str(), K4PGPC_CP_TYPE) == 0 || strcasecmp(n.c_str(), K4PGPC_DEVICE_ID) == 0)
            continue;
        if (K4STATUS st = LogDeviceCheckValue(name.c_str(), n.c_str(), v.c_str()); st != K4_STORE_OK)
            result.refusals.push_back(K4PgpcTransfer::Refusal(name, n, v, st));
    }
    if (!result.refusals.empty()) {
        K4TRACE(TRC_ANOMALY, "Import: ", "%zu Werte abgelehnt, nichts geschrieben", result.refusals.size());
        return kRefused;
    }
    // All values have passed the check by now, so a failure here is one of the store and goes into
    // the message, not into the refusals.
    for (const auto& [n, v] : ap.values) {
        if (strcasecmp(n.c_str(), K4PGPC_CP_TYPE) == 0 || strcasecmp(n.c_str(), K4PGPC_DEVICE_ID) == 0)
            continue;
        if (K4STATUS st = LogDeviceSetValue(name.c_str(), n.c_str(), v.c_str()); st != K4_STORE_OK) {
            result.message = n + " not written (status " + std::to_string(st) + ")";
            return st;
        }
    }
    for (const auto& [n, v] : ap.ndi) {
        // Read leaves these out already, but `ap` may come from a file that still has them. The
        // note tells the user, and the import goes on.
        if (K4PgpcTransfer::IsMachineEntry(n)) {
            result.notes.push_back("entry " + n + " left out: it belongs to the machine the file came from");
            continue;
        }
        if (K4STATUS st = KVCF_LogDeviceSetNdi(name.c_str(), n.c_str(), v.c_str()); st != K4_STORE_OK) {
            result.message = "entry " + n + " not written (status " + std::to_string(st) + ")";
            return st;
        }
    }
    return K4_STORE_OK;
}

// Runs `body` as one transaction and fills in the message of a failure that the body did not name.
K4PgpcTransferResult Transact(const std::function<K4STATUS(K4PgpcTransferResult&)>& body) {
    K4PgpcTransferResult result;
    const K4STATUS st = K4StoreTransaction([&] { return body(result); });
    // Success is decided by what the transaction returns, not by what the body left in `result`.
    result.ok = st == K4_STORE_OK;
    // Covers bodies that return a bare status, such as the delete and create steps of Rename.
    if (!result.ok && result.refusals.empty() && result.message.empty())
        result.message =
            "the store could not write it (status " + std::to_string(st) + "); nothing was written";
    // A failed result carries either refusals or a message, not both, and the refusals win.
    // Callers rely on this when they test the refusals first.
    if (!result.ok && !result.refusals.empty())
        result.message.clear();
    return result;
}

// A refusal before anything is written; `label` is the operation's, for its return record.
K4PgpcTransferResult Refuse(const char* label, std::string message) {
    K4TRACE(TRC_RETURN, label, "<< return: abgelehnt: %s", message.c_str());
    // `ok` keeps its default of false, so filling in the message is enough to make this a failure.
    K4PgpcTransferResult result;
    result.message = std::move(message);
    return result;
}

} // namespace

std::string K4PgpcRefusal::Line(char letter) const {
    const bool de = K4PgpcFieldLabels::German(letter) && !reasonDe.empty();
    return K4PgpcFieldLabels::Named(name, letter) + " \"" + value + "\": " + (de ? reasonDe : reason);
}

bool K4PgpcTransfer::IsMachineEntry(const std::string& entry) {
    // A short list searched in order; "openconnection" is recognised as well as the spelling in
    // the table.
    for (const char* machine : kMachineEntries)
        if (strcasecmp(entry.c_str(), machine) == 0)
            return true;
    return false;
}

std::string K4PgpcTransfer::RefusalReason(const std::string& device, const std::string& name,
                                          const std::string& value, int status, char letter) {
    const bool de = K4PgpcFieldLabels::German(letter);
    const std::string code = std::to_string(status);
    // The value is not checked again here. The status and the parameter's definition are turned
    // into words, the special cases first and the general ones after them; the first that fits is
    // returned.
    if (status != K4_STORE_INVALID_DATA)
        return de ? "vom Parameterspeicher abgelehnt (Status " + code + ")"
                  : "refused by the store (status " + code + ")";
    if (strcasecmp(name.c_str(), K4PGPC_DEVICE_ID) == 0)
        return de ? "keine Schnittstelle aus dem Katalog dieses Rechners"
                  : "not a board of this machine's catalog";
    std::vector<std::string> list;
    // The status is not looked at: if no list comes back it stays empty, and the text falls
    // through to the type and the range. In the same way `type` stays empty when there is no
    // definition.
    KVCF_LogDeviceGetMostSpecializedEnumList(device.c_str(), name.c_str(), list);
    std::string type, lo, hi;
    LogDeviceGetParamDesc(device.c_str(), name.c_str(), "type", type);
    // A port is left out even when it has a list, so that it reaches the USB case or the range
    // below.
    if (!list.empty() && type != "port") {
        std::string choices;
        // Only the part before the first slash is shown: "2/two" gives "2". An entry without a
        // slash is kept whole, since find then returns npos.
        for (const std::string& entry : list)
            choices += (choices.empty() ? "" : ", ") + entry.substr(0, entry.find('/'));
        return (de ? "keine der Auswahlen für diesen Netztyp und diese Schnittstelle: "
                   : "not one of the choices for this network type and board: ") +
               choices;
    }
    if (type == "bool")
        return de ? "weder true noch false" : "neither true nor false";
    if (type == "port" && value == "255")
        return de ? "USB (255) bietet diese Schnittstelle nicht an"
                  : "USB (255) is not offered by this board";
    // Presence goes by the status of the call, as a parameter may have one limit, both or neither.
    // With min 1 and max 126 the text reads "not a whole number from 1 to 126"; with neither, the
    // last line names only the status.
    const bool bLo = LogDeviceGetParamDesc(device.c_str(), name.c_str(), "min", lo) == K4_STORE_OK;
    const bool bHi = LogDeviceGetParamDesc(device.c_str(), name.c_str(), "max", hi) == K4_STORE_OK;
    if (bLo && bHi)
        return de ? "keine ganze Zahl von " + lo + " bis " + hi
                  : "not a whole number from " + lo + " to " + hi;
    if (bLo)
        return de ? "keine ganze Zahl ab " + lo : "not a whole number from " + lo;
    if (bHi)
        return de ? "keine ganze Zahl bis " + hi : "not a whole number up to " + hi;
    return de ? "vom Katalog abgelehnt (Status " + code + ")"
              : "refused by the catalog (status " + code + ")";
}

K4PgpcRefusal K4PgpcTransfer::Refusal(const std::string& device, const std::string& name,
                                      const std::string& value, int status) {
    // The first call takes the default letter B and gives the English text, the second the German
    // one. Both are made now because the device may be gone once the transaction has ended.
    return {name, value, RefusalReason(device, name, value, status),
            RefusalReason(device, name, value, status, 'A')};
}

std::string K4PgpcTransfer::NameFault(const std::string& name) {
    if (name.empty())
        return "a name of an access point cannot be empty";
    if (name.size() > kMaxNameLength)
        return "a name of an access point has at most " + std::to_string(kMaxNameLength) + " characters";
    // The char must be unsigned: where plain char is signed, the bytes of a UTF-8 letter such as ä
    // (0xC3 0xA4) would be negative, fall below 0x20 and be refused as control characters.
    for (unsigned char c : name) {
        if (c == '\\')
            return "a name of an access point cannot hold a backslash (\\)";
        if (c < 0x20 || c == 0x7f)
            return "a name of an access point cannot hold a control character";
    }
    return std::string();
}

std::string K4PgpcTransfer::ExistingName(const std::string& device) {
    return K4PgpcStoredDeviceName(device);
}

std::string K4PgpcTransfer::FreeName(const std::string& base) {
    if (ExistingName(base).empty())
        return base;
    // Gaps are used: with "Line" and "Line (3)" taken, the result is "Line (2)". The name is only
    // proposed, neither reserved nor passed through NameFault; Import makes those checks when the
    // name is used.
    for (int n = 2;; ++n) {
        const std::string name = base + " (" + std::to_string(n) + ")";
        if (ExistingName(name).empty())
            return name;
    }
}

bool K4PgpcTransfer::Read(const std::string& device, K4PgpcAccessPoint& ap, std::string& error) {
    K4TRACE(TRC_START, "Read: ", ">> start: Gerät '%s'", device.c_str());
    // Clears whatever the caller's object held, so nothing of an earlier device is mixed in.
    ap = K4PgpcAccessPoint();
    const std::string existing = ExistingName(device);
    if (existing.empty()) {
        error = "no access point \"" + device + "\"";
        K4TRACE(TRC_RETURN, "Read: ", "<< return: Gerät fehlt");
        return false;
    }
    // The values go straight into `ap`; the entries take a detour through this list so that the
    // machine's own can be filtered out.
    Pairs ndi;
    if (!ReadAll(existing, ap.values, ndi, error)) {
        K4TRACE(TRC_RETURN, "Read: ", "<< return: %s", error.c_str());
        return false;
    }
    for (auto& entry : ndi)
        if (!IsMachineEntry(entry.first))
            ap.ndi.push_back(std::move(entry));
    // The stored spelling is kept, even if the caller asked in another case.
    ap.name = existing;
    // Network type and board are kept apart from the value list because an import has to write
    // them before everything else.
    ap.networkType = K4PgpcValueOf(existing, K4PGPC_CP_TYPE);
    ap.board = K4PgpcValueOf(existing, K4PGPC_DEVICE_ID);
    ap.catalogVersion = K4PgpcCatalogVersion();
    ap.program = std::string("k4pgpc ") + K4PGPC_VERSION;
    K4TRACE(TRC_RETURN, "Read: ", "<< return: %zu Werte, %zu Einträge", ap.values.size(), ap.ndi.size());
    return true;
}

K4PgpcTransferResult K4PgpcTransfer::Import(const K4PgpcAccessPoint& ap, const std::string& name,
                                            bool replace) {
    K4TRACE(TRC_START, "Import: ", ">> start: Gerät '%s', ersetzen %d", name.c_str(), replace ? 1 : 0);
    // The refusals run from the cheapest to the one that looks at the device's state, all before a
    // transaction is opened.
    if (std::string fault = NameFault(name); !fault.empty())
        return Refuse("Import: ", "\"" + name + "\" cannot be used: " + fault);
    const std::string existing = ExistingName(name);
    if (!existing.empty() && !replace) {
        K4PgpcTransferResult taken =
            Refuse("Import: ", "the access point \"" + existing + "\" exists already");
        // Lets the caller tell a taken name from other refusals and offer replacing or another
        // name.
        taken.nameTaken = true;
        return taken;
    }
    // Reached with an existing device only when `replace` is set, since the case without it has
    // returned above.
    if (!existing.empty() && K4PgpcHasOpenConnection(existing))
        return Refuse("Import: ", OpenConnectionMessage(existing));
    // `existing` is passed as the device to delete and is empty for a new one. Capturing by
    // reference is fine because Transact runs the body before it returns.
    K4PgpcTransferResult result =
        Transact([&](K4PgpcTransferResult& r) { return WriteChecked(ap, name, existing, r); });
    K4TRACE(TRC_RETURN, "Import: ", "<< return: Ergebnis %d, %zu abgelehnt", result.ok ? 1 : 0,
            result.refusals.size());
    return result;
}

K4PgpcTransferResult K4PgpcTransfer::Duplicate(const std::string& device, const std::string& newName) {
    K4TRACE(TRC_START, "Duplicate: ", ">> start: Gerät '%s' als '%s'", device.c_str(), newName.c_str());
    K4PgpcAccessPoint ap;
    std::string error;
    if (!Read(device, ap, error))
        return Refuse("Duplicate: ", error);
    // Without replacing, so a copy onto a name in use, the device's own included, is refused. A
    // stored value that the catalog no longer accepts stops the copy too.
    K4PgpcTransferResult result = Import(ap, newName, false);
    K4TRACE(TRC_RETURN, "Duplicate: ", "<< return: Ergebnis %d", result.ok ? 1 : 0);
    return result;
}

K4PgpcTransferResult K4PgpcTransfer::Rename(const std::string& device, const std::string& newName) {
    K4TRACE(TRC_START, "Rename: ", ">> start: Gerät '%s' in '%s'", device.c_str(), newName.c_str());
    const std::string existing = ExistingName(device);
    if (existing.empty())
        return Refuse("Rename: ", "no access point \"" + device + "\"");
    if (std::string fault = NameFault(newName); !fault.empty())
        return Refuse("Rename: ", "\"" + newName + "\" cannot be used: " + fault);
    // A new spelling of the same name is the same key: only the case changes.
    const std::string other = ExistingName(newName);
    // Renaming "Line" to "LINE" finds the device itself under the new name, which must not count
    // as taken; only a different device stops the rename.
    if (!other.empty() && strcasecmp(other.c_str(), existing.c_str()) != 0) {
        K4PgpcTransferResult taken = Refuse("Rename: ", "the access point \"" + other + "\" exists already");
        taken.nameTaken = true;
        return taken;
    }
    if (K4PgpcHasOpenConnection(existing))
        return Refuse("Rename: ", OpenConnectionMessage(existing));
    // Read before the transaction starts, because its first step deletes the only copy in the
    // store. The machine's entries are kept here, unlike in Read.
    Pairs values, ndi;
    std::string error;
    if (!ReadAll(existing, values, ndi, error))
        return Refuse("Rename: ", error);
    K4PgpcTransferResult result = Transact([&](K4PgpcTransferResult& r) -> K4STATUS {
        // Deleting has to come before creating: when only the case changes, both names are the
        // same key, and the opposite order would delete the new device.
        if (K4STATUS st = DeleteDevice(existing); st != K4_STORE_OK)
            return st;
        if (K4STATUS st = K4StoreCreateDevice(newName.c_str()); st != K4_STORE_OK)
            return st;
        // These values are already in the store and are not passed to LogDeviceCheckValue, so a
        // device can be renamed even when the current catalog would refuse one of them.
        for (const auto& [n, v] : values)
            if (K4STATUS st = LogDeviceSetValue(newName.c_str(), n.c_str(), v.c_str()); st != K4_STORE_OK) {
                r.message = n + " not written (status " + std::to_string(st) + "); nothing was changed";
                return st;
            }
        for (const auto& [n, v] : ndi)
            if (K4STATUS st = KVCF_LogDeviceSetNdi(newName.c_str(), n.c_str(), v.c_str());
                st != K4_STORE_OK) {
                r.message =
                    "entry " + n + " not written (status " + std::to_string(st) + "); nothing was changed";
                return st;
            }
        return K4_STORE_OK;
    });
    K4TRACE(TRC_RETURN, "Rename: ", "<< return: Ergebnis %d", result.ok ? 1 : 0);
    return result;
}
