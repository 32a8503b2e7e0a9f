// k4pgpc add is all or nothing: killed at any moment, or stopped by a write that fails, it leaves
// either no device or the whole template with its DefLogDevice, never a device in part.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace {

constexpr char kTemplate[] = "PC Adapter(PROFIBUS)";

class K4pgpcAddKillTest : public ModuleFixture {
protected:
    // Starts `k4pgpc add NAME --template ...` with its output gone.
    static pid_t StartAdd(const std::string& name) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            const int null = ::open("/dev/null", O_WRONLY);
            ::dup2(null, 1);
            ::dup2(null, 2);
            ::execl(K4PGPC_PATH, "k4pgpc", "add", name.c_str(), "--template", kTemplate, nullptr);
            ::_exit(127);
        }
        return pid;
    }

    static unsigned long Count(bool templ, const std::string& device) {
        unsigned long n = 0;
        for (;; ++n) {
            char name[512], data[512];
            unsigned long nameLength = sizeof name, dataLength = sizeof data;
            const K4STATUS st = templ ? TemplateGetEnumValue("DefaultLogDevices", kTemplate, n, name,
                                                             &nameLength, data, &dataLength)
                                      : KVCF_LogDeviceGetEnumValue(device.c_str(), nullptr, n, name,
                                                                   &nameLength, data, &dataLength);
            if (st != 0)
                return n;
        }
    }

    // "none", "whole" or "part" for what the store holds of `device`.
    static std::string State(const std::string& device) {
        const unsigned long values = Count(false, device);
        std::string def;
        const bool hasDefault =
            KVCF_LogDeviceGetNdi(device.c_str(), "DefLogDevice", def) == 0 && !def.empty();
        if (values == 0 && !hasDefault)
            return "none";
        if (values == Count(true, "") && hasDefault && def == kTemplate)
            return "whole";
        return "part: " + std::to_string(values) + " values" + (hasDefault ? "" : ", no DefLogDevice");
    }
};

// Rounds from K4_ADD_KILL_ROUNDS (the figure in the README comes from a run with 600); each kill
// falls at a random moment of one add's run time.
TEST_F(K4pgpcAddKillTest, KilledAnywhereItLeavesNoDeviceInPart) {
    const char* env = std::getenv("K4_ADD_KILL_ROUNDS");
    const int rounds = env != nullptr ? std::atoi(env) : 40;
    const auto t0 = std::chrono::steady_clock::now();
    int status = 0;
    ::waitpid(StartAdd("Whole"), &status, 0);
    const auto took =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0);
    ASSERT_EQ(WEXITSTATUS(status), 0);
    ASSERT_EQ(State("Whole"), "whole");

    std::mt19937 random(2027);
    std::uniform_int_distribution<long> moment(0, took.count() + took.count() / 5);
    int none = 0, whole = 0;
    for (int round = 0; round < rounds; ++round) {
        const std::string device = "K" + std::to_string(round);
        const pid_t pid = StartAdd(device);
        ::usleep(static_cast<useconds_t>(moment(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const std::string state = State(device);
        EXPECT_TRUE(state == "none" || state == "whole") << device << ": " << state;
        (state == "none" ? none : whole) += state == "none" || state == "whole" ? 1 : 0;
    }
    std::printf("add killed %d times: %d left nothing, %d the whole device, %d a device in part\n", rounds,
                none, whole, rounds - none - whole);
}

// A write that fails half way (here the 20th value of the template) leaves nothing behind.
TEST_F(K4pgpcAddKillTest, AFailingWriteLeavesNothing) {
    char name[512], data[512];
    unsigned long nameLength = sizeof name, dataLength = sizeof data;
    ASSERT_EQ(TemplateGetEnumValue("DefaultLogDevices", kTemplate, 19, name, &nameLength, data, &dataLength),
              0);
    const std::string command = std::string("K4_STORE_FAIL='LogDeviceSetValue:") + name + "=1013' '" +
                                K4PGPC_PATH + "' add Halb --template '" + kTemplate + "' 2>&1";
    const RunResult run = RunCommand(command);
    EXPECT_EQ(run.exitCode, 1) << run.Text();
    EXPECT_TRUE(run.Has("k4pgpc: \"Halb\" not added (status 1013); nothing was written")) << run.Text();
    EXPECT_EQ(State("Halb"), "none");
}

} // namespace
