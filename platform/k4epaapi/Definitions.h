// A device's parameter definitions from the catalog (its kind, the layers that define a
// parameter) and the one rule for which choices a device may have. Shared by the API's files.
#pragma once

#include "platform/k4epaapi/Catalog.h"

#include <memory>
#include <string>
#include <vector>

namespace k4store {

using CatalogPtr = std::shared_ptr<const Catalog>;

// A text argument the store can read.
inline bool readable(const char* s) {
    return s != nullptr;
}

struct DeviceKind {
    std::string cpType;
    std::string board;
};

// The device's network type and board as stored.
DeviceKind kindOf(const char* device);

// The definitions of `parameter` for the device's board and network type, most specific first.
Catalog::Resolved definitionsOf(const CatalogPtr& catalog, const char* device, const char* parameter);

// The first layer (most specific first) whose definition has the attribute.
const LangText* attributeOf(const Catalog::Resolved& r, const char* attribute);

const ParamDef* mostSpecificList(const Catalog::Resolved& r);
const ParamDef* averageList(const Catalog::Resolved& r);

// A choice is valid for a device only when its network type and its board both allow it.
bool allowed(const Catalog::Resolved& r, const std::string& value);

// The entry `value` names in `def` (by value or alias), if the device may have it.
const EnumEntry* allowedEntry(const Catalog::Resolved& r, const ParamDef* def, const std::string& value);

} // namespace k4store
