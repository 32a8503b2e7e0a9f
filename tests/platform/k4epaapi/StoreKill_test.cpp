// Writers killed in the middle of single writes, store transactions and profile applications,
// and writers running side by side: the file stays sound, every write reported done is there,
// and no multi-value write is there in part.
#include "StoreFixture.h"

#include <signal.h>

#include <chrono>
#include <cstdio>
#include <random>
#include <set>
#include <sstream>
#include <thread>

namespace {

constexpr int kValuesPerTransaction = 10;

class StoreKillTest : public StoreTest {
protected:
    std::string file() const { return m_env.registryFile(); }

    // "ok" from SQLite's own check of the whole file.
    std::string integrity() const {
        sqlite3* db = nullptr;
        std::string result = "cannot open";
        if (sqlite3_open_v2(file().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
            sqlite3_exec(
                db, "PRAGMA integrity_check",
                [](void* out, int, char** cols, char**) {
                    *static_cast<std::string*>(out) = cols[0] != nullptr ? cols[0] : "";
                    return 0;
                },
                &result, nullptr);
        }
        sqlite3_close(db);
        return result;
    }

    static std::string name(const char* kind, int round, int i, int k = -1) {
        return std::string(kind) + std::to_string(round) + "_" + std::to_string(i) +
               (k >= 0 ? "_" + std::to_string(k) : std::string());
    }

    // A writer that reports every call that returned 0 as one line on `fd`, until it is killed.
    static int writer(int fd, int round, int calls) {
        for (int i = 0; i < calls; ++i) {
            char line[64];
            int n = 0;
            switch (i % 3) {
            case 0:
                if (LogDeviceSetValue("Single", name("s", round, i).c_str(), "v") == 0)
                    n = std::snprintf(line, sizeof line, "S %d\n", i);
                break;
            case 1:
                if (K4StoreTransaction([&] {
                        for (int k = 0; k < kValuesPerTransaction; ++k)
                            if (K4STATUS st = LogDeviceSetValue("Multi", name("t", round, i, k).c_str(), "v"))
                                return st;
                        return K4_STORE_OK;
                    }) == 0)
                    n = std::snprintf(line, sizeof line, "T %d\n", i);
                break;
            default:
                if (KVCF_LogDeviceEnumSetProfile("Bus", "busparam", (i / 3) % 2 == 0 ? "1" : "0") == 0)
                    n = std::snprintf(line, sizeof line, "P %d\n", i);
                break;
            }
            if (n > 0 && ::write(fd, line, static_cast<size_t>(n)) != n)
                return 1;
        }
        return 0;
    }

    static std::vector<std::string> lines(int fd, std::string text = std::string()) {
        char buf[4096];
        for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
            text.append(buf, static_cast<size_t>(n));
        std::vector<std::string> out;
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }

    // The bus parameters of the device are those of the set of its stored profile at 500 kbit/s.
    void expectWholeProfile() {
        const std::string profile = get("Bus", "busparam");
        ASSERT_TRUE(profile == "0" || profile == "1") << profile;
        EXPECT_EQ(get("Bus", "tslot"), profile == "0" ? "200" : "400");
        EXPECT_EQ(get("Bus", "ttr"), profile == "0" ? "616" : "46");
        EXPECT_EQ(get("Bus", "tid2"), "100");
    }
};

TEST_F(StoreKillTest, AWriterKilledAnywhereLosesNothingReportedAndLeavesNothingHalfDone) {
    makeDevice("Bus", "L2", "*KVRB150");
    set("Bus", "baudrate", "4");
    for (const char* device : {"Single", "Multi"})
        ASSERT_EQ(K4StoreCreateDevice(device), 0);
    ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "0"), 0);
    std::mt19937 random(4711);
    std::uniform_int_distribution<int> delayUs(0, 30000);
    constexpr int kRounds = 60;
    int reported = 0;
    for (int round = 0; round < kRounds; ++round) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        // No SQLite connection of this process crosses the fork.
        K4StoreShutdown();
        K4RegistryReset();
        const pid_t pid = spawn([&] { return writer(fds[1], round, 1000000); });
        ::close(fds[1]);
        // Killed at a random moment once it is under way (a loaded machine starts it late).
        char first = 0;
        ASSERT_EQ(::read(fds[0], &first, 1), 1);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs(random)));
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
        const auto done = lines(fds[0], std::string(1, first));
        ::close(fds[0]);
        int last = -1;
        for (const std::string& l : done) {
            const int i = std::stoi(l.substr(2));
            last = std::max(last, i);
            if (l[0] == 'S') {
                EXPECT_EQ(get("Single", name("s", round, i)), "v") << l;
            } else if (l[0] == 'T') {
                for (int k = 0; k < kValuesPerTransaction; ++k)
                    EXPECT_EQ(get("Multi", name("t", round, i, k)), "v") << l << " value " << k;
            }
            ++reported;
        }
        // The transactions begun after the last report: all of their values or none.
        for (int i = last + 1; i <= last + 3; ++i) {
            int present = 0;
            for (int k = 0; k < kValuesPerTransaction; ++k)
                present += get("Multi", name("t", round, i, k)) == "v" ? 1 : 0;
            EXPECT_TRUE(present == 0 || present == kValuesPerTransaction)
                << "round " << round << " transaction " << i << ": " << present << " values";
        }
        expectWholeProfile();
    }
    EXPECT_EQ(integrity(), "ok");
    EXPECT_GT(reported, kRounds); // the writers got on between the kills
}

TEST_F(StoreKillTest, WritersSideBySideLoseNoReportedWrite) {
    makeDevice("Bus", "L2", "*KVRB150");
    set("Bus", "baudrate", "4");
    for (const char* device : {"Single", "Multi"})
        ASSERT_EQ(K4StoreCreateDevice(device), 0);
    ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "0"), 0);
    K4StoreShutdown();
    K4RegistryReset();
    constexpr int kWriters = 4;
    constexpr int kCalls = 60;
    int fds[kWriters][2];
    pid_t pids[kWriters];
    for (int w = 0; w < kWriters; ++w) {
        ASSERT_EQ(::pipe(fds[w]), 0);
        // Every writer writes the same three devices, under names of its own.
        pids[w] = spawn([&, w] { return writer(fds[w][1], w, kCalls); });
        ::close(fds[w][1]);
    }
    for (int w = 0; w < kWriters; ++w) {
        const auto done = lines(fds[w][0]);
        ::close(fds[w][0]);
        EXPECT_EQ(exitCode(pids[w]), 0);
        EXPECT_EQ(done.size(), static_cast<size_t>(kCalls)) << "writer " << w; // none failed
        for (const std::string& l : done) {
            const int i = std::stoi(l.substr(2));
            if (l[0] == 'S') {
                EXPECT_EQ(get("Single", name("s", w, i)), "v") << w << " " << l;
            } else if (l[0] == 'T') {
                for (int k = 0; k < kValuesPerTransaction; ++k)
                    EXPECT_EQ(get("Multi", name("t", w, i, k)), "v") << w << " " << l;
            }
        }
    }
    expectWholeProfile();
    EXPECT_EQ(integrity(), "ok");
}

} // namespace
