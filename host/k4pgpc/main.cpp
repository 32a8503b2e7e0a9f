// k4pgpc: the access point list and its property sheets. Without arguments it opens the window of
// the Qt front end when that is built in; every command runs on the command line without a display.
#include "host/K4ProgramVersion.h"
#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcWindowPart.h"

#include <poll.h>
#include <unistd.h>
#include <csignal>
#include <iostream>

namespace {

// A command whose output could not be written all did not do its job: exit code 1. A closed pipe
// (`k4pgpc list | head -1`) is no news to the user and goes without a message.
int FinishOutput(int rc) {
    std::cout.flush();
    if (std::cout)
        return rc;
    // Nothing asked of it: poll reports only the error of a pipe whose reader is gone.
    pollfd out{STDOUT_FILENO, 0, 0};
    if (::poll(&out, 1, 0) != 1 || (out.revents & POLLERR) == 0)
        std::cerr << "k4pgpc: the output could not be written\n";
    return rc == K4PGPC_OK ? K4PGPC_FAILURE : rc;
}

} // namespace

int main(int argc, char** argv) {
    // A closed output is a write error that the command sees and ends on cleanly, never a signal
    // that kills it half-way.
    ::signal(SIGPIPE, SIG_IGN);
    if (K4AnswerVersion(argc, argv, "k4pgpc"))
        return FinishOutput(K4PGPC_OK);
    // The window, `open` and the overview of --help come from the window part, loaded only for
    // them; every other command runs without it.
    if (const int rc = K4PgpcRunWindowPart(argc, argv); rc != kK4PgpcNotAWindowCommand)
        return FinishOutput(rc);
    return FinishOutput(K4PgpcCliMain(argc, argv));
}
