// One trace point in a function compiled as the module's code is, so that a test can read the
// machine code that a disabled trace point costs.
#include "trace/K4otrc.h"

extern "C" int K4DisabledPointProbe(int value) {
    K4TRACE(TRC_INFO, "Probe: ", "Wert %d", value);
    return value + 1;
}
