// Reads of two processes on one registry: a value written by the other process through the
// registry library is read at once, whatever state the shared change counter is in, also by a
// process whose cache kept its entries over a transaction of its own; a value written by another
// program straight through SQLite is read once the store looks again, and is not taken for the
// value a transaction writes again.
#include "StoreFixture.h"

#include "platform/win/Registry.h"
#include "platform/win/RegistryTransaction.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

namespace {

constexpr const char* kDevice = "PC Adapter(PROFIBUS)";
constexpr const char* kName = "coherence";
constexpr int kRounds = 200;

enum class CounterState { Usable, ReadableByOthers, WrongSize, RemovedHalfWay, ThroughALink };

struct CounterCase {
    const char* label;
    CounterState state;
};

class StoreCoherenceTest : public StoreTest, public ::testing::WithParamInterface<CounterCase> {
protected:
    std::string file() const { return m_env.registryFile(); }
    std::string counterFile() const { return file() + "-k4shm"; }

    // A counter file that the store must refuse, made before anything opens it.
    void plantCounter(mode_t mode, off_t size) const {
        const int fd = ::open(counterFile().c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::fchmod(fd, mode), 0);
        ASSERT_EQ(::ftruncate(fd, size), 0);
        ::close(fd);
    }
};

// One byte each way per round; false when the other process is gone.
bool sendByte(int fd) {
    const char c = 'x';
    return ::write(fd, &c, 1) == 1;
}
bool waitByte(int fd) {
    char c = 0;
    return ::read(fd, &c, 1) == 1;
}

// The writer's part of round `r`: one write, or (every other time a writer comes) a store
// transaction, after whose commit the writer's cache keeps what it had read and what it wrote.
bool writeRound(int r) {
    const std::string value = std::to_string(r);
    if (r % 4 < 2)
        return LogDeviceSetValue(kDevice, kName, value.c_str()) == 0;
    return K4StoreTransaction([&] {
               if (const K4STATUS st = LogDeviceSetValue(kDevice, "coherence_other", value.c_str()))
                   return st;
               return LogDeviceSetValue(kDevice, kName, value.c_str());
           }) == 0;
}

// The rounds both processes play: the writer of a round writes its number and tells the other,
// which had the old value in its cache and must now read the new one. `first` is 0 for the
// process that writes the even rounds. Returns the number of rounds that read something else.
int playRounds(int first, int in, int out, const std::function<void(int)>& atRound) {
    int wrong = 0;
    for (int r = 1; r <= kRounds; ++r) {
        atRound(r);
        if (r % 2 == first) {
            std::string own;
            if (!writeRound(r) || LogDeviceGetValue(kDevice, kName, own) != 0 || own != std::to_string(r))
                ++wrong;
            if (!sendByte(out) || !waitByte(in))
                return wrong + 1;
        } else {
            std::string before;
            LogDeviceGetValue(kDevice, kName, before); // keeps the old value in the cache
            if (!waitByte(in))
                return wrong + 1;
            std::string now;
            if (LogDeviceGetValue(kDevice, kName, now) != 0 || now != std::to_string(r))
                ++wrong;
            if (!sendByte(out))
                return wrong + 1;
        }
    }
    return wrong;
}

TEST_P(StoreCoherenceTest, AWriteOfAnotherProcessIsReadAtOnce) {
    const CounterCase c = GetParam();
    if (c.state == CounterState::ReadableByOthers)
        plantCounter(0644, 64);
    if (c.state == CounterState::WrongSize)
        plantCounter(0600, 8);
    ASSERT_EQ(K4StoreStart(), 0);
    set(kDevice, kName, "0");
    ASSERT_EQ(get(kDevice, kName), "0");
    if (c.state == CounterState::Usable) {
        struct stat st {};
        ASSERT_EQ(::stat(counterFile().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }

    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const auto removeHalfWay = [&](int r) {
        if (c.state == CounterState::RemovedHalfWay && r == kRounds / 2)
            ::unlink(counterFile().c_str());
    };
    // The other process names the same file through a symbolic link in another folder.
    const std::string link = m_dir + "/elsewhere/registry.db";
    if (c.state == CounterState::ThroughALink) {
        ASSERT_EQ(::mkdir((m_dir + "/elsewhere").c_str(), 0700), 0);
        ASSERT_EQ(::symlink(file().c_str(), link.c_str()), 0);
    }
    const pid_t child = spawn([&] {
        if (c.state == CounterState::ThroughALink) {
            ::setenv("K4_REGISTRY", link.c_str(), 1);
            K4RegistryReset();
        }
        return std::min(playRounds(1, toChild[0], toParent[1], [](int) {}), 100);
    });
    const int wrong = playRounds(0, toParent[0], toChild[1], removeHalfWay);
    EXPECT_EQ(wrong, 0) << c.label;
    EXPECT_EQ(exitCode(child), 0) << c.label;
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);
    if (c.state == CounterState::RemovedHalfWay) {
        // The first write after the removal made the counter anew.
        struct stat st {};
        EXPECT_EQ(::stat(counterFile().c_str(), &st), 0);
    }
    if (c.state == CounterState::ThroughALink) {
        struct stat st {};
        EXPECT_NE(::lstat((link + "-k4shm").c_str(), &st), 0) << "a counter of its own beside the link";
    }
}

INSTANTIATE_TEST_SUITE_P(Counter, StoreCoherenceTest,
                         ::testing::Values(CounterCase{"usable", CounterState::Usable},
                                           CounterCase{"readable by others", CounterState::ReadableByOthers},
                                           CounterCase{"of the wrong size", CounterState::WrongSize},
                                           CounterCase{"removed half-way", CounterState::RemovedHalfWay},
                                           CounterCase{"reached through a link", CounterState::ThroughALink}),
                         [](const auto& info) {
                             switch (info.param.state) {
                             case CounterState::Usable:
                                 return std::string("Usable");
                             case CounterState::ReadableByOthers:
                                 return std::string("ReadableByOthers");
                             case CounterState::WrongSize:
                                 return std::string("WrongSize");
                             case CounterState::ThroughALink:
                                 return std::string("ThroughALink");
                             default:
                                 return std::string("RemovedHalfWay");
                             }
                         });

// The other process writes while this one's cache holds the old value and before a transaction
// of this process commits: keeping the entries over that commit must not keep the old value.
TEST_F(StoreCoherenceTest, AWriteOfAnotherProcessBeforeOurCommitIsNotHiddenByIt) {
    ASSERT_EQ(K4StoreStart(), 0);
    set(kDevice, "coherence_other", "old");
    ASSERT_EQ(get(kDevice, "coherence_other"), "old");
    ASSERT_EQ(exitCode(spawn([] { return LogDeviceSetValue(kDevice, "coherence_other", "theirs"); })), 0);
    ASSERT_EQ(K4StoreTransaction([] { return LogDeviceSetValue(kDevice, kName, "ours"); }), 0);
    EXPECT_EQ(get(kDevice, "coherence_other"), "theirs");
    EXPECT_EQ(get(kDevice, kName), "ours");
}

// Another program's write, straight through SQLite from a child process.
int foreignWrite(const std::string& file, const std::string& value) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
        return 1;
    sqlite3_busy_timeout(db, 5000);
    sqlite3_stmt* st = nullptr;
    int rc = sqlite3_prepare_v2(db, "UPDATE vals SET data = ?1 WHERE lname = ?2", -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_blob(st, 1, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(st, 2, kName, -1, SQLITE_STATIC);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    const int changed = sqlite3_changes(db);
    sqlite3_close(db);
    return rc == SQLITE_DONE && changed == 1 ? 0 : 2;
}

using StoreForeignWriterTest = StoreCoherenceTest;

TEST_F(StoreForeignWriterTest, AnotherProgramsWriteIsReadOnceTheStoreLooksAgain) {
    ASSERT_EQ(K4StoreStart(), 0);
    ASSERT_EQ(get(kDevice, kName), "<none>");
    // Written in a transaction: the cache keeps its entries, with this value, after the commit.
    ASSERT_EQ(K4StoreTransaction([] { return LogDeviceSetValue(kDevice, kName, "ours"); }), 0);
    ASSERT_EQ(get(kDevice, kName), "ours");

    // Seen by a read soon after, without anything else happening in this process.
    ASSERT_EQ(exitCode(spawn([&] { return foreignWrite(file(), "theirs 1"); })), 0);
    std::string seen = get(kDevice, kName);
    for (int i = 0; i < 500 && seen != "theirs 1"; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        seen = get(kDevice, kName);
    }
    EXPECT_EQ(seen, "theirs 1");

    // Seen by the first read of a store opened anew.
    ASSERT_EQ(get(kDevice, kName), "theirs 1");
    ASSERT_EQ(exitCode(spawn([&] { return foreignWrite(file(), "theirs 2"); })), 0);
    K4StoreShutdown();
    EXPECT_EQ(get(kDevice, kName), "theirs 2");

    // Our own write after theirs is read at once, in this process and in another.
    set(kDevice, kName, "ours again");
    EXPECT_EQ(get(kDevice, kName), "ours again");
    EXPECT_EQ(exitCode(spawn([] { return get(kDevice, kName) == "ours again" ? 0 : 1; })), 0);
}

// Reads inside a store transaction, which may come from the cache, see every commit before the
// transaction began: of another program, of another process, of this one past the store.
TEST_F(StoreForeignWriterTest, AReadInsideATransactionSeesEveryCommitBeforeIt) {
    ASSERT_EQ(K4StoreStart(), 0);
    set(kDevice, kName, "ours");
    const auto readInside = [] {
        std::string seen = "<failed>";
        EXPECT_EQ(K4StoreTransaction([&] {
                      seen = get(kDevice, kName);
                      return LogDeviceSetValue(kDevice, "coherence_other", seen.c_str());
                  }),
                  0);
        return seen;
    };
    // Two transactions: the cache holds the value as the first one began and the second confirmed.
    ASSERT_EQ(readInside(), "ours");
    ASSERT_EQ(readInside(), "ours");
    ASSERT_EQ(exitCode(spawn([&] { return foreignWrite(file(), "theirs"); })), 0);
    EXPECT_EQ(readInside(), "theirs");
    ASSERT_EQ(exitCode(spawn([] { return LogDeviceSetValue(kDevice, kName, "other process"); })), 0);
    EXPECT_EQ(readInside(), "other process");
    // Again held and confirmed by two transactions, then a write of this process past the store.
    ASSERT_EQ(get(kDevice, kName), "other process");
    ASSERT_EQ(readInside(), "other process");
    ASSERT_EQ(readInside(), "other process");
    const std::string key = std::string("SOFTWARE\\Korvant\\Norix\\LogDevices\\") + kDevice;
    ASSERT_EQ(RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), kName, REG_SZ, "past the store", 15), 0);
    EXPECT_EQ(readInside(), "past the store");
}

// A write of the text the cache holds is left out, and still told to the observers; a value
// changed since by another process or program is written all the same, by a write in a
// transaction and by one of its own.
TEST_F(StoreForeignWriterTest, AnEqualWriteIsLeftOutOnlyWhileTheFileHoldsIt) {
    ASSERT_EQ(K4StoreStart(), 0);
    set(kDevice, kName, "ours");
    // A transaction confirms the cache's state; the read after it is kept.
    ASSERT_EQ(K4StoreTransaction([] { return LogDeviceSetValue(kDevice, "coherence_other", "x"); }), 0);
    ASSERT_EQ(get(kDevice, kName), "ours");
    {
        ChangeLog log;
        unsigned long before = 0, after = 0;
        ASSERT_EQ(K4StoreTransaction([&] {
                      before = K4RegistryTransactionWrites();
                      const K4STATUS st = LogDeviceSetValue(kDevice, kName, "ours");
                      after = K4RegistryTransactionWrites();
                      return st;
                  }),
                  0);
        EXPECT_EQ(after, before);
        EXPECT_EQ(log.lines,
                  std::vector<std::string>{std::string("write ") + kDevice + " " + kName + " \"ours\""});
    }
    const std::function<int()> others[] = {
        [&] { return foreignWrite(file(), "theirs"); },
        [] { return LogDeviceSetValue(kDevice, kName, "theirs"); },
    };
    const std::function<int()> ours[] = {
        [] { return K4StoreTransaction([] { return LogDeviceSetValue(kDevice, kName, "ours"); }); },
        [] { return LogDeviceSetValue(kDevice, kName, "ours"); },
    };
    for (const auto& write : ours)
        for (const auto& other : others) {
            ASSERT_EQ(get(kDevice, kName), "ours"); // held by the cache when the other one writes
            ASSERT_EQ(exitCode(spawn(other)), 0);
            ASSERT_EQ(write(), 0);
            EXPECT_EQ(exitCode(spawn([] { return get(kDevice, kName) == "ours" ? 0 : 1; })), 0);
        }
}

TEST_F(StoreForeignWriterTest, WithoutACounterEveryReadSeesAnotherProgramsWrite) {
    plantCounter(0644, 64);
    ASSERT_EQ(K4StoreStart(), 0);
    set(kDevice, kName, "ours");
    ASSERT_EQ(get(kDevice, kName), "ours");
    for (int i = 0; i < 5; ++i) {
        const std::string value = "theirs " + std::to_string(i);
        ASSERT_EQ(exitCode(spawn([&] { return foreignWrite(file(), value); })), 0);
        EXPECT_EQ(get(kDevice, kName), value);
    }
}

} // namespace
