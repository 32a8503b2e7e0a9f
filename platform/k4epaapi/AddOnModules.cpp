// Add-on modules that put their own pages into a sheet.
#include "platform/k4epaapi/K4EPAAPI.h"

#include "platform/k4epaapi/Definitions.h"
#include "platform/k4epaapi/StoreCore.h"

#include "platform/win/Library.h"

#include <string>

using namespace k4store;

namespace {

// An add-on module is named ("K4WTSCPX.DLL") and found by the name rule. Its name comes from a
// device entry, which an imported registry file may carry, so a directory part is refused: it
// would load whatever code that file points at.
bool addOnModuleName(const char* module) {
    if (!readable(module) || !*module)
        return false;
    const std::string name = module;
    return name.find_first_of("/\\") == std::string::npos && name != "." && name != "..";
}

} // namespace

K4STATUS KVCF_DLL_AddPage(const char* module, const char* page, void* sheet) {
    CatalogPtr cat;
    if (K4STATUS st = begin("KVCF_DLL_AddPage", module, page, cat))
        return st;
    if (!addOnModuleName(module))
        return K4_STORE_INVALID_PARAMETER;
    HMODULE h = LoadLibraryA(module);
    if (h == nullptr)
        return K4_STORE_MOD_NOT_FOUND;
    using AddPage = K4STATUS (*)(const char*, void*);
    auto add = reinterpret_cast<AddPage>(GetProcAddress(h, kAddPageEntry));
    if (add == nullptr) {
        FreeLibrary(h);
        return K4_STORE_PROC_NOT_FOUND;
    }
    // The page belongs to the module: it stays loaded until the store shuts down.
    keepModule(h);
    return add(page != nullptr ? page : "", sheet);
}
