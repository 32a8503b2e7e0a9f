// k4pgpc: the access point list and its property sheets. Without arguments it opens the window of
// the Qt front end when that is built in; every command runs on the command line without a display.
#include "host/k4pgpc/K4pgpcCli.h"

// Provided by the Qt front end when it is linked in: runs the window, `open` and the overview of
// --help; answers kNotAWindowCommand for every other command.
extern "C" int K4PgpcGuiMain(int argc, char** argv) __attribute__((weak));

namespace {
constexpr int kNotAWindowCommand = -1;
}

int main(int argc, char** argv) {
    if (K4PgpcGuiMain != nullptr) {
        const int rc = K4PgpcGuiMain(argc, argv);
        if (rc != kNotAWindowCommand)
            return rc;
    }
    return K4PgpcCliMain(argc, argv);
}
