// A tiny loadable module for the library loading tests: its attach routine logs each call to the
// file named by K4_TEST_ATTACH_LOG and refuses the load while K4_TEST_ATTACH_REFUSE is set.
#include "platform/win/win32.h"

#include <cstdio>
#include <cstdlib>

extern "C" __attribute__((visibility("default"))) BOOL K4DllMain(HINSTANCE, DWORD reason, LPVOID) {
    if (const char* log = std::getenv("K4_TEST_ATTACH_LOG")) {
        if (FILE* f = std::fopen(log, "a")) {
            std::fputs(reason == DLL_PROCESS_ATTACH ? "attach\n" : "detach\n", f);
            std::fclose(f);
        }
    }
    return reason == DLL_PROCESS_ATTACH && std::getenv("K4_TEST_ATTACH_REFUSE") != nullptr ? FALSE : TRUE;
}

extern "C" __attribute__((visibility("default"))) int K4TestAnswer() {
    return 42;
}
