// A library that loads another by its Windows name, to show that the lookup starts beside the
// loading library and not beside the executable.
#include "platform/win/Library.h"

extern "C" __attribute__((visibility("default"))) HMODULE K4TestLoadFromHere(const char* name) {
    return LoadLibraryA(name);
}
