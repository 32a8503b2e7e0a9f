// The station times derived from a device's stored bus times, on their own call and after a
// profile that sets the bus times.
#include "platform/k4epaapi/StationTimes.h"

#include "platform/k4epaapi/Definitions.h"
#include "platform/k4epaapi/K4StationTimes.h"
#include "platform/k4epaapi/StoreCore.h"
#include "platform/k4epaapi/Values.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <optional>

using namespace k4store;

namespace {

// The value a write of `written` left for `name` (the last one wins), as the registry gives it
// back: cut at the first NUL like any REG_SZ read.
const std::string* writtenValue(const Writes* written, const char* name) {
    if (written == nullptr)
        return nullptr;
    for (auto it = written->rbegin(); it != written->rend(); ++it)
        if (equalsNoCase(it->first, name))
            return &it->second;
    return nullptr;
}

// A stored bus time as the spin edit that writes it reads it: an unsigned number with automatic
// base ("0x1f", "010" octal, "12"), trailing text after the digits ignored. Text without digits,
// a sign, or a number outside the descriptor's limits is no time at all.
std::optional<long> storedTime(const Catalog& catalog, const DeviceKind& kind, const char* name,
                               const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (!std::isdigit(static_cast<unsigned char>(*p)))
        return std::nullopt;
    errno = 0;
    char* end = nullptr;
    const unsigned long v = std::strtoul(p, &end, 0);
    if (errno != 0 || end == p || v > static_cast<unsigned long>(LONG_MAX))
        return std::nullopt;
    const auto r = catalog.resolve(kind.cpType, kind.board, name);
    const LangText* lo = attributeOf(r, "min");
    const LangText* hi = attributeOf(r, "max");
    const long n = static_cast<long>(v);
    if ((lo != nullptr && n < std::strtol(lo->get("en").c_str(), nullptr, 10)) ||
        (hi != nullptr && n > std::strtol(hi->get("en").c_str(), nullptr, 10)))
        return std::nullopt;
    return n;
}

} // namespace

K4STATUS k4store::deriveStationTimes(const Catalog& catalog, const std::string& device,
                                     const Writes* written) {
    // Everything the derivation reads: the kind, the four bus times and the three derived times
    // (to write only what differs).
    enum { kCpType, kBoard, kTqui, kTset, kMinTsdr, kMaxTsdr, kTrdy, kTid1, kTid2, kCount };
    static constexpr const char* kNames[kCount] = {"CP_TYPE", "DeviceID", "tqui", "tset", "MinTsdr",
                                                   "MaxTsdr", "trdy",     "tid1", "tid2"};
    std::string text[kCount];
    LONG status[kCount];
    const std::string key = deviceKey(device);
    for (int i = 0; i < kCount; ++i) {
        if (const std::string* w = writtenValue(written, kNames[i])) {
            text[i] = w->substr(0, w->find('\0'));
            status[i] = ERROR_SUCCESS;
        } else {
            status[i] = regGet(HKEY_LOCAL_MACHINE, key, kNames[i], text[i]);
        }
    }
    DeviceKind kind;
    if (status[kCpType] == ERROR_SUCCESS)
        kind.cpType = text[kCpType];
    if (status[kBoard] == ERROR_SUCCESS)
        kind.board = text[kBoard];
    long v[4];
    for (int i = 0; i < 4; ++i) {
        if (status[kTqui + i] != ERROR_SUCCESS)
            return status[kTqui + i];
        const auto n = storedTime(catalog, kind, kNames[kTqui + i], text[kTqui + i]);
        if (!n)
            return K4_STORE_INVALID_DATA;
        v[i] = *n;
    }
    const K4StationTimes times = K4DeriveStationTimes(v[0], v[1], v[2], v[3]);
    const std::int64_t derived[3] = {times.trdy, times.tid1, times.tid2};
    K4STATUS st = K4_STORE_OK;
    for (int i = 0; i < 3 && st == K4_STORE_OK; ++i)
        st = writeIfChanged(device, key, kNames[kTrdy + i], text[kTrdy + i],
                            status[kTrdy + i] == ERROR_SUCCESS, std::to_string(derived[i]));
    return st;
}

K4STATUS KVCF_SpezielleBerechnungen(const char* device) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_SpezielleBerechnungen", device, nullptr, cat))
        return st;
    if (!validDeviceName(device))
        return K4_STORE_INVALID_PARAMETER;
    return K4StoreTransaction([&] { return deriveStationTimes(*cat, device); });
}
