// Taking what a bus listener found into an access point: the rate and the highest station address,
// checked by the store as the sheet checks them and written in one transaction, or nothing.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/k4pgpc/K4pgpcTransfer.h"
#include "platform/k4onlinx/BusListener.h"

struct K4PgpcDetection {
    std::vector<std::pair<std::string, std::string>> values; // parameter, value
};

struct K4PgpcApplyResult {
    bool ok = false;
    std::vector<std::string> written;    // "baudrate 3", ...
    std::vector<K4PgpcRefusal> refusals; // when set, nothing was written
    std::string message;                 // why nothing was written otherwise
};

// The values the findings give the device: baudrate always, highest_adr when the gap polls showed it.
K4PgpcDetection K4PgpcDetectionOf(const std::string& device, const k4onlinx::BusFindings& findings);
// Writes the values that differ from the device's. A PROFIBUS device whose bus profile is not
// user-defined gets that profile's bus parameters for the new rate in the same transaction, as
// the store applies a profile, so that its times fit the rate.
K4PgpcApplyResult K4PgpcApplyDetection(const std::string& device, const K4PgpcDetection& detection);
