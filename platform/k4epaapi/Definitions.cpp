// A device's parameter definitions from the catalog and the rule for the choices it may have.
#include "platform/k4epaapi/Definitions.h"

#include "platform/k4epaapi/StoreCore.h"

using namespace k4store;

namespace {

// The definitions last resolved on this thread. A page binding a field asks for several of its
// attributes in a row, and each would look up the board, the network and three layers again. The
// catalog is held weakly and compared by owner, so a catalog loaded anew never matches, even at
// the address of one that is gone.
struct ResolvedMemo {
    std::weak_ptr<const Catalog> catalog;
    std::string cpType, board, parameter;
    Catalog::Resolved resolved;
};
thread_local ResolvedMemo t_lastResolved;

} // namespace

DeviceKind k4store::kindOf(const char* device) {
    DeviceKind k;
    const std::string key = deviceKey(device);
    regGet(HKEY_LOCAL_MACHINE, key, "CP_TYPE", k.cpType);
    regGet(HKEY_LOCAL_MACHINE, key, "DeviceID", k.board);
    return k;
}

// The device's type and board are read each time: they are what the memo is checked against.
Catalog::Resolved k4store::definitionsOf(const CatalogPtr& catalog, const char* device,
                                         const char* parameter) {
    DeviceKind k = kindOf(device);
    ResolvedMemo& m = t_lastResolved;
    if (!m.catalog.owner_before(catalog) && !catalog.owner_before(m.catalog) && m.parameter == parameter &&
        m.cpType == k.cpType && m.board == k.board)
        return m.resolved;
    m.resolved = catalog->resolve(k.cpType, k.board, parameter);
    m.catalog = catalog;
    m.cpType = std::move(k.cpType);
    m.board = std::move(k.board);
    m.parameter = parameter;
    return m.resolved;
}

const LangText* k4store::attributeOf(const Catalog::Resolved& r, const char* attribute) {
    for (const ParamDef* d : r.layers)
        if (d != nullptr)
            if (const LangText* t = d->attribute(attribute))
                return t;
    return nullptr;
}

const ParamDef* k4store::mostSpecificList(const Catalog::Resolved& r) {
    for (const ParamDef* d : r.layers)
        if (d != nullptr && d->hasEnum)
            return d;
    return nullptr;
}

const ParamDef* k4store::averageList(const Catalog::Resolved& r) {
    if (r.layers[1] != nullptr && r.layers[1]->hasEnum)
        return r.layers[1];
    if (r.layers[2] != nullptr && r.layers[2]->hasEnum)
        return r.layers[2];
    return nullptr;
}

// The network's list (else the global one) and the board's list, where each exists, must hold
// the choice. The lists the pages see, the check and the profile call all follow this one rule.
bool k4store::allowed(const Catalog::Resolved& r, const std::string& value) {
    const ParamDef* board = r.layers[0] != nullptr && r.layers[0]->hasEnum ? r.layers[0] : nullptr;
    const ParamDef* network = averageList(r);
    return (board == nullptr || board->findEntry(value) != nullptr) &&
           (network == nullptr || network->findEntry(value) != nullptr);
}

const EnumEntry* k4store::allowedEntry(const Catalog::Resolved& r, const ParamDef* def,
                                       const std::string& value) {
    const EnumEntry* e = def != nullptr ? def->findEntry(value) : nullptr;
    return e != nullptr && allowed(r, e->value) ? e : nullptr;
}
