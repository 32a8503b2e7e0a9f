// Benchmarks that time one of our programs as a user runs it: a process of its own, its output to
// /dev/null.
#pragma once

#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace k4bench {

// Runs `program` with `args` and returns the seconds it took. An exit status above
// `highestGoodStatus` (or a signal) ends the benchmark: a failing command measures nothing.
inline double TimeProgramRun(const char* program, const std::vector<std::string>& args,
                             int highestGoodStatus = 0) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program));
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto t0 = std::chrono::steady_clock::now();
    pid_t pid = 0;
    if (posix_spawn(&pid, program, &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    int status = 0;
    ::waitpid(pid, &status, 0);
    const auto t1 = std::chrono::steady_clock::now();
    posix_spawn_file_actions_destroy(&actions);
    if (!WIFEXITED(status) || WEXITSTATUS(status) > highestGoodStatus)
        std::abort();
    return std::chrono::duration<double>(t1 - t0).count();
}

} // namespace k4bench
