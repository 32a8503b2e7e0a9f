// --version of the programs: one line with the program's name and the package's version, which
// the build gives as K4_VERSION.
#pragma once

#include <cstdio>
#include <cstring>

#ifndef K4_VERSION
#error "K4_VERSION: the package's version, defined by the program's CMakeLists"
#endif

// True when the command line is `PROGRAM --version` and the line was printed.
inline bool K4AnswerVersion(int argc, char** argv, const char* program) {
    if (argc != 2 || std::strcmp(argv[1], "--version") != 0)
        return false;
    std::printf("%s %s\n", program, K4_VERSION);
    std::fflush(stdout);
    return true;
}
