// A tiny add-on page module: its entry records the call in the probe the test passes as sheet.
#include "AddOnProbe.h"

#include "platform/k4epaapi/K4EPAAPI.h"

#include <cstring>

extern "C" [[gnu::visibility("default")]] K4STATUS K4PropPageAdd(const char* page, void* sheet) {
    if (sheet == nullptr)
        return 87;
    auto* probe = static_cast<AddOnProbe*>(sheet);
    ++probe->calls;
    std::strncpy(probe->page, page, sizeof probe->page - 1);
    return 0;
}
