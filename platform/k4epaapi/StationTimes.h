// The station times trdy, tid1 and tid2 derived from a device's stored bus times.
#pragma once

#include "platform/k4epaapi/Catalog.h"
#include "platform/k4epaapi/K4EPAAPI.h"

#include <string>
#include <utility>
#include <vector>

namespace k4store {

using Writes = std::vector<std::pair<std::string, std::string>>;

// The station times that follow from the stored bus times (K4DeriveStationTimes, the bus parameter
// page's arithmetic). From a time that is missing or no valid time nothing is derived: the derived times
// stay as they were and the status says why. Needs a store transaction (three writes, one change).
//
// `written`: what the caller wrote before in the same transaction (under its write lock, so the
// registry holds exactly that); those values are taken from it instead of read back.
K4STATUS deriveStationTimes(const Catalog& catalog, const std::string& device,
                            const Writes* written = nullptr);

} // namespace k4store
