// k4pgpc: the access point list and its property sheets. Without arguments it opens the window of
// the Qt front end when that is built in; every command runs on the command line without a display.
#include "host/k4pgpc/K4pgpcCli.h"

#include <cstring>

// Provided by the Qt front end when it is linked in.
extern "C" int K4PgpcGuiMain(int argc, char** argv) __attribute__((weak));

int main(int argc, char** argv) {
    const bool bGuiCommand = argc == 1 || (argc >= 2 && std::strcmp(argv[1], "open") == 0);
    if (bGuiCommand && K4PgpcGuiMain != nullptr)
        return K4PgpcGuiMain(argc, argv);
    return K4PgpcCliMain(argc, argv);
}
