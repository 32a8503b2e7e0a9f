// The detection's values through the store's checks and one transaction.
#include "host/k4pgpc/K4pgpcDetection.h"

#include "host/k4pgpc/K4pgpcDevices.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"

namespace {
constexpr char kRate[] = "baudrate";
constexpr char kHighest[] = "highest_adr";
constexpr char kProfile[] = "busparam";
constexpr char kUserDefinedProfile[] = "3";
} // namespace

K4PgpcDetection K4PgpcDetectionOf(const std::string& device, const k4onlinx::BusFindings& f) {
    (void)device;
    K4PgpcDetection d;
    if (f.rateKnown)
        d.values.emplace_back(kRate, std::to_string(f.rate.key));
    if (f.highestAddress >= 0)
        d.values.emplace_back(kHighest, std::to_string(f.highestAddress));
    return d;
}

K4PgpcApplyResult K4PgpcApplyDetection(const std::string& device, const K4PgpcDetection& detection) {
    K4PgpcApplyResult r;
    std::vector<std::pair<std::string, std::string>> changes;
    for (const auto& [name, value] : detection.values) {
        if (K4PgpcValueOf(device, name.c_str()) == value)
            continue;
        const K4STATUS status = LogDeviceCheckValue(device.c_str(), name.c_str(), value.c_str());
        if (status != 0)
            r.refusals.push_back(K4PgpcTransfer::Refusal(device, name, value, status));
        else
            changes.emplace_back(name, value);
    }
    if (!r.refusals.empty())
        return r;
    bool rateChanged = false;
    for (const auto& c : changes)
        rateChanged = rateChanged || c.first == kRate;
    const std::string profile = K4PgpcValueOf(device, kProfile);
    const bool reapply = rateChanged && !profile.empty() && profile != kUserDefinedProfile;
    std::vector<std::string> written;
    const K4STATUS status = K4StoreTransaction([&]() -> K4STATUS {
        for (const auto& [name, value] : changes) {
            if (const K4STATUS st = LogDeviceSetValue(device.c_str(), name.c_str(), value.c_str()); st != 0) {
                r.message = "the store refused " + name + " (status " + std::to_string(st) + ")";
                return st;
            }
            written.push_back(name + " " + value);
        }
        if (reapply) {
            if (const K4STATUS st = KVCF_LogDeviceEnumSetProfile(device.c_str(), kProfile, profile.c_str());
                st != 0) {
                r.message = "the bus profile " + profile + " has no bus parameters for this rate (status " +
                            std::to_string(st) + ")";
                return st;
            }
            written.push_back("the bus parameters of profile " + profile + " for the new rate");
        }
        return 0;
    });
    if (status != 0) {
        if (r.message.empty())
            r.message = "the store could not write (status " + std::to_string(status) + ")";
        return r;
    }
    r.ok = true;
    r.written = written;
    return r;
}
