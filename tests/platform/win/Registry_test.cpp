// The registry on a temporary file: persistence across processes, key and value rules, the
// failure statuses, and the computed serial port map over a fake sysfs tree.
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "platform/win/RegistryTransaction.h"
#include "tests/K4TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

namespace {

// Creates the key if it is missing and gives the first status that failed. It contains no test
// assertion, so forked children can use it too and report through their exit code. The text is
// stored with its terminating zero, hence size() + 1.
LONG setSz(HKEY root, const char* key, const char* name, const std::string& value) {
    HKEY h = nullptr;
    LONG st = RegCreateKeyExA(root, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, nullptr);
    if (st != ERROR_SUCCESS)
        return st;
    st = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                        static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
    return st;
}

// The text of a value, or the status as "#<n>".
std::string getSz(HKEY root, const char* key, const char* name) {
    HKEY h = nullptr;
    // A missing key and a missing value both come back as "#2", so a test that must tell them
    // apart has to open the key itself.
    LONG st = RegOpenKeyExA(root, key, 0, KEY_READ, &h);
    if (st != ERROR_SUCCESS)
        return "#" + std::to_string(st);
    char buf[512];
    DWORD size = sizeof buf;
    DWORD type = 0;
    st = RegQueryValueExA(h, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size);
    RegCloseKey(h);
    if (st != ERROR_SUCCESS)
        return "#" + std::to_string(st);
    // Needs a terminated buffer, which the query gives even for text that was stored without its
    // zero.
    return std::string(buf);
}

// Counts the index up from 0 until the registry reports the end. The names come in the order of
// enumeration, so callers can compare the order as well as the content.
std::vector<std::string> valueNames(HKEY h) {
    std::vector<std::string> names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        // Set anew in each round, because the call replaces the buffer size with the length of the
        // name found, without its terminator.
        DWORD len = sizeof name;
        const LONG st = RegEnumValueA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        if (st == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(st, ERROR_SUCCESS);
        // The loop has no bound of its own: after an unexpected status it would go on with ever
        // higher indexes, so it stops here with the failure recorded.
        if (st != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    return names;
}

// Gives the names directly below the key; an empty key text lists the root itself. A key that
// cannot be opened gives an empty list, the same as one without subkeys.
std::vector<std::string> subkeyNames(HKEY root, const char* key) {
    std::vector<std::string> names;
    HKEY h = nullptr;
    if (RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS)
        return names;
    for (DWORD i = 0;; ++i) {
        char name[256];
        DWORD len = sizeof name;
        if (RegEnumKeyExA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        names.emplace_back(name, len);
    }
    RegCloseKey(h);
    return names;
}

// Gives the exit code, 0 to 255, or -1 when a signal ended the child, so a killed child is not
// mistaken for one that reported a failure.
int waitChild(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Points the registry at a file in a temporary environment, away from the user's own. A test that
// changes K4_REGISTRY afterwards has to call K4RegistryReset before its next registry call, or the
// connection to the former file may stay in use.
class RegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        k4test::Options options;
        options.registryFile = "reg/registry.db";
        options.debugOutput = false;
        ASSERT_TRUE(m_env.enter("k4win", options));
        m_env.unset("K4_REGISTRY_BUSY_MS");
        // Comes after the environment is set, so that the first call of the test opens the file
        // named there and not one left from an earlier test.
        K4RegistryReset();
    }
    void TearDown() override {
        // Before leave(), so that the registry has let go of its file when the environment is
        // taken down.
        K4RegistryReset();
        m_env.leave();
    }
    k4test::Environment m_env;
};

// Uses no fixture, since the path is computed from the variables alone and no file is opened.
TEST(RegistryFile, ComesFromTheEnvironmentElseTheUsersDataFolder) {
    struct Case {
        const char* registry; // nullptr: unset
        const char* dataHome;
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/srv/k4/reg.db", "/data", "/home/u", "/srv/k4/reg.db"},
        {nullptr, "/data", "/home/u", "/data/korvant/registry.db"},
        {"", "/data", "/home/u", "/data/korvant/registry.db"},
        {nullptr, nullptr, "/home/u", "/home/u/.local/share/korvant/registry.db"},
        // A relative data folder is not a base directory: it is ignored.
        {nullptr, "relative/data", "/home/u", "/home/u/.local/share/korvant/registry.db"},
    };
    k4test::Variables variables;
    // An empty K4_REGISTRY counts as unset: the third row ends at the same path as the second.
    // With the data folder unset or relative, the path is built from HOME.
    for (const Case& c : cases) {
        variables.set("K4_REGISTRY", c.registry);
        variables.set("XDG_DATA_HOME", c.dataHome);
        variables.set("HOME", c.home);
        EXPECT_EQ(K4RegistryFilePath(), c.expected)
            << (c.registry ? c.registry : "-") << " " << (c.dataHome ? c.dataHome : "-");
    }
}

TEST_F(RegistryTest, FirstUseCreatesTheFileInTheDataFolderWithAWriteAheadLog) {
    // Takes away the file the fixture named, which leaves the data folder as the source of the
    // path.
    m_env.unset("K4_REGISTRY");
    m_env.set("XDG_DATA_HOME", m_env.file("data"));
    K4RegistryReset();
    ASSERT_EQ(setSz(HKEY_CURRENT_USER, "Software\\Korvant", "v", "1"), ERROR_SUCCESS);
    // Closes the registry's connection before the file is looked at from outside.
    K4RegistryReset();
    const std::string file = m_env.file("data/korvant/registry.db");
    ASSERT_TRUE(std::filesystem::is_regular_file(file));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA journal_mode", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "wal");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// Data goes both ways: the child must read what the parent wrote before the fork, and the parent
// must then read what the child wrote.
TEST_F(RegistryTest, ValueWrittenByOneProcessIsReadByAnother) {
    ASSERT_EQ(setSz(HKEY_CURRENT_USER, "Software\\Korvant", "Before", "parent"), ERROR_SUCCESS);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child makes no test assertions, because a failure recorded in its copy of the test
        // state would be lost. Both results go into the exit code.
        const bool sawParent = getSz(HKEY_CURRENT_USER, "Software\\Korvant", "Before") == "parent";
        const LONG st = setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix", "Language", "A");
        ::_exit(sawParent && st == ERROR_SUCCESS ? 0 : 1);
    }
    ASSERT_EQ(waitChild(pid), 0);
    // Key and value name are spelled in another case than the child used, so the lookup must
    // ignore case across processes too.
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "software\\korvant\\norix", "LANGUAGE"), "A");
    // A fresh connection sees the same file contents.
    K4RegistryReset();
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix", "Language"), "A");
}

TEST_F(RegistryTest, ConcurrentWritersLoseNothing) {
    constexpr int kWriters = 3;
    constexpr int kValues = 150;
    // Makes the file before the fork, so the children race for writing values and not for creating
    // the registry.
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Race", "", "start"), ERROR_SUCCESS);
    std::vector<pid_t> pids;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            // Each writer has its own key, and its data starts at w * 1000: writer 2 stores 2149
            // in "v149". A value that ended up under the wrong writer would show.
            const std::string key = "SOFTWARE\\Race\\Writer" + std::to_string(w);
            for (int i = 0; i < kValues; ++i)
                if (setSz(HKEY_LOCAL_MACHINE, key.c_str(), ("v" + std::to_string(i)).c_str(),
                          std::to_string(w * 1000 + i)) != ERROR_SUCCESS)
                    ::_exit(1);
            ::_exit(0);
        }
        pids.push_back(pid);
    }
    // Every child is waited for before the counting starts, so no write is still under way.
    for (pid_t pid : pids)
        EXPECT_EQ(waitChild(pid), 0);
    for (int w = 0; w < kWriters; ++w) {
        const std::string key = "SOFTWARE\\Race\\Writer" + std::to_string(w);
        HKEY h = nullptr;
        ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, KEY_READ, &h), ERROR_SUCCESS);
        // A write that reported success but was overwritten by a neighbour's commit would make
        // this count fall below 150.
        EXPECT_EQ(valueNames(h).size(), static_cast<std::size_t>(kValues));
        RegCloseKey(h);
        EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key.c_str(), "v149"), std::to_string(w * 1000 + 149));
    }
}

TEST_F(RegistryTest, KeysIgnoreCaseAndKeepTheirFirstSpelling) {
    ASSERT_EQ(
        setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix\\LogDevices\\PC Adapter(MPI)", "CP_TYPE", "MPI"),
        ERROR_SUCCESS);
    // Reaches the existing key through another spelling and adds a subkey; had the spelling
    // mattered, the listing below would show two adapters.
    ASSERT_EQ(
        setSz(HKEY_LOCAL_MACHINE, "software\\KORVANT\\norix\\logdevices\\pc adapter(mpi)\\NDI", "x", "1"),
        ERROR_SUCCESS);
    // Overwrites CP_TYPE under another spelling: the data becomes "L2" while the stored name stays
    // "CP_TYPE".
    ASSERT_EQ(
        setSz(HKEY_LOCAL_MACHINE, "software\\korvant\\norix\\logdevices\\PC ADAPTER(MPI)", "cp_type", "L2"),
        ERROR_SUCCESS);
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, "Software\\Korvant\\Norix\\LogDevices"),
              std::vector<std::string>{"PC Adapter(MPI)"});
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, "Software\\Korvant\\Norix\\LogDevices\\pc adapter(MPI)"),
              std::vector<std::string>{"NDI"});

    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\KORVANT\\NORIX\\LOGDEVICES\\PC ADAPTER(MPI)", 0,
                            KEY_READ, &h),
              ERROR_SUCCESS);
    EXPECT_EQ(valueNames(h), std::vector<std::string>{"CP_TYPE"});
    // A key opened below an opened key is the same key.
    HKEY sub = nullptr;
    // The path is relative to h, and h was itself opened in capitals.
    ASSERT_EQ(RegOpenKeyExA(h, "ndi", 0, KEY_READ, &sub), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(sub), std::vector<std::string>{"x"});
    RegCloseKey(sub);
    RegCloseKey(h);
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "Software\\Korvant\\Norix\\LogDevices\\PC Adapter(MPI)", "Cp_Type"),
              "L2");
    // The roots are separate trees.
    EXPECT_EQ(getSz(HKEY_CURRENT_USER, "Software\\Korvant\\Norix\\LogDevices\\PC Adapter(MPI)", "CP_TYPE"),
              "#" + std::to_string(ERROR_FILE_NOT_FOUND));
}

TEST_F(RegistryTest, DeleteTreeTakesSubkeysButNotNeighbours) {
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A", "p", "1"), ERROR_SUCCESS);
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A\\Ndi", "q", "2"), ERROR_SUCCESS);
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A\\Ndi\\Deep", "r", "3"), ERROR_SUCCESS);
    // "A2" and "A B" begin with the text of the deleted key but are not below it. Matching the
    // prefix without the separating backslash would take them along.
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A2", "p", "keep"), ERROR_SUCCESS);
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A B", "p", "keep"), ERROR_SUCCESS);

    // A key that still has subkeys is refused here; the tree deletion that follows is the call
    // that takes them too.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "software\\dev\\a"), ERROR_SUCCESS);

    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A", 0, KEY_READ, &h), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A\\Ndi\\Deep", 0, KEY_READ, &h),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A2", "p"), "keep");
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A B", "p"), "keep");
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A"), ERROR_FILE_NOT_FOUND);

    // A re-created key starts empty.
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A", "new", "1"), ERROR_SUCCESS);
    // This handle stays open across the deletion below, which is what makes it stale.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A", 0, KEY_READ, &h), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(h), std::vector<std::string>{"new"});
    // A handle to a key deleted meanwhile reports it.
    EXPECT_EQ(RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Dev\\A"), ERROR_SUCCESS);
    const DWORD one = 1;
    // The write must not bring the deleted key back, so it reports the deletion instead of
    // creating anything.
    EXPECT_EQ(RegSetValueExA(h, "x", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&one), 4),
              ERROR_KEY_DELETED);
    RegCloseKey(h);
}

// Values of one key set one after the other in a transaction, around deletions of that key by
// this transaction and, between two transactions, by another process.
TEST_F(RegistryTest, ATransactionSetsValuesOfAKeyAroundItsDeletion) {
    const char* key = "SOFTWARE\\Dev\\T";
    // Names the key by its path in every call and holds no handle, so a deletion in between leaves
    // the caller nothing to renew. The 2 bytes are the digit and its zero.
    const auto set = [&](const char* name) {
        return RegSetKeyValueA(HKEY_LOCAL_MACHINE, key, name, REG_SZ, "1", 2);
    };
    {
        K4RegistryTransaction txn;
        ASSERT_EQ(txn.status(), ERROR_SUCCESS);
        EXPECT_EQ(set("a"), ERROR_SUCCESS);
        EXPECT_EQ(set("b"), ERROR_SUCCESS);
        EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, key), ERROR_SUCCESS);
        // Has to create the key again inside the same transaction. If the key found for "b" were
        // still used, "c" would be attached to something that no longer exists.
        EXPECT_EQ(set("c"), ERROR_SUCCESS);
        ASSERT_EQ(txn.commit(), ERROR_SUCCESS);
    }
    // Status 2 is ERROR_FILE_NOT_FOUND: "a" went with the deletion although its own write had
    // succeeded.
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, "a"), "#2");
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, "c"), "1");

    const pid_t child = ::fork();
    if (child == 0) {
        // Drops the connection inherited from the parent; an SQLite connection must not be used
        // across a fork.
        K4RegistryReset();
        ::_exit(RegDeleteTreeA(HKEY_LOCAL_MACHINE, key) == ERROR_SUCCESS ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    {
        K4RegistryTransaction txn;
        // The key was deleted by another process since this one last wrote to it, so the write
        // must look at the file again and not rely on what it knew.
        EXPECT_EQ(set("d"), ERROR_SUCCESS);
        ASSERT_EQ(txn.commit(), ERROR_SUCCESS);
    }
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, "c"), "#2");
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, key, "d"), "1");
}

TEST_F(RegistryTest, ValuesEnumerateInCreationOrderAndEnd) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Order", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    // These names are in neither alphabetical nor reverse order, so a sorted listing cannot pass
    // for creation order.
    for (const char* n : {"zeta", "alpha", "Mid"}) {
        const DWORD v = 7;
        ASSERT_EQ(RegSetValueExA(h, n, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
    }
    // Rewriting a value keeps its place; deleting one closes the gap.
    const BYTE blob[] = {1, 2, 0, 3};
    // Changes type and length as well as data, and uses another spelling, yet the value keeps its
    // name and its place. The zero inside the blob shows that the length counts, not a terminator.
    ASSERT_EQ(RegSetValueExA(h, "ALPHA", 0, REG_BINARY, blob, sizeof blob), ERROR_SUCCESS);
    EXPECT_EQ(valueNames(h), (std::vector<std::string>{"zeta", "alpha", "Mid"}));
    ASSERT_EQ(RegDeleteValueA(h, "zeta"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueA(h, "zeta"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(valueNames(h), (std::vector<std::string>{"alpha", "Mid"}));

    char name[16];
    DWORD len = sizeof name;
    DWORD type = 0;
    BYTE data[16];
    DWORD size = sizeof data;
    ASSERT_EQ(RegEnumValueA(h, 0, name, &len, nullptr, &type, data, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    ASSERT_EQ(size, sizeof blob);
    EXPECT_EQ(std::memcmp(data, blob, sizeof blob), 0);
    // The call before left the length of "alpha" here, so the buffer size has to be set again.
    len = sizeof name;
    // Two values are left, at 0 and 1, so index 2 is the first one past the end.
    EXPECT_EQ(RegEnumValueA(h, 2, name, &len, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
    RegCloseKey(h);
}

TEST_F(RegistryTest, SmallBuffersGetMoreDataAndTheNeededSize) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Sizes", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                              &h, nullptr),
              ERROR_SUCCESS);
    // Text written without its terminator still comes back terminated, and is counted with it.
    ASSERT_EQ(RegSetValueExA(h, "text", 0, REG_SZ, reinterpret_cast<const BYTE*>("hello"), 5), ERROR_SUCCESS);
    const DWORD word = 0x12345678;
    ASSERT_EQ(RegSetValueExA(h, "word", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), 4),
              ERROR_SUCCESS);
    // A REG_DWORD must have four bytes. The refused write leaves the stored value alone, as the
    // four-byte reads in the table show.
    EXPECT_EQ(RegSetValueExA(h, "word", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&word), 2),
              ERROR_INVALID_PARAMETER);

    struct Case {
        const char* name;
        DWORD buffer; // bytes offered; 0 with no buffer asks for the size
        bool noBuffer;
        LONG status;
        DWORD size;
    };
    // The last column is the size after the call: the size needed, whether or not the buffer was
    // big enough. "hello" takes 5 + 1 = 6 bytes. For a missing value the 16 passed in stays as it
    // was.
    const Case cases[] = {
        {"text", 5, false, ERROR_MORE_DATA, 6}, {"text", 6, false, ERROR_SUCCESS, 6},
        {"text", 0, true, ERROR_SUCCESS, 6},    {"word", 3, false, ERROR_MORE_DATA, 4},
        {"word", 4, false, ERROR_SUCCESS, 4},   {"missing", 16, false, ERROR_FILE_NOT_FOUND, 16},
    };
    for (const auto& c : cases) {
        BYTE buf[16];
        // A filling that the stored data does not start with, so a partial write into a short
        // buffer is noticed at the first byte.
        std::memset(buf, 0xEE, sizeof buf);
        DWORD size = c.buffer;
        EXPECT_EQ(RegQueryValueExA(h, c.name, nullptr, nullptr, c.noBuffer ? nullptr : buf, &size), c.status)
            << c.name << " " << c.buffer;
        EXPECT_EQ(size, c.size) << c.name << " " << c.buffer;
        if (c.status == ERROR_MORE_DATA) {
            EXPECT_EQ(buf[0], 0xEE) << "wrote into a buffer that is too small";
        }
    }
    char text[6];
    DWORD size = sizeof text;
    ASSERT_EQ(RegQueryValueExA(h, "text", nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size),
              ERROR_SUCCESS);
    EXPECT_STREQ(text, "hello");

    // The same rules for the name and data of an enumerated value.
    char name[4];
    DWORD nameLen = sizeof name;
    EXPECT_EQ(RegEnumValueA(h, 0, name, &nameLen, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    // When the name does not fit, the length includes the terminator, 4 + 1 = 5. On success it is
    // the name alone, as valueNames relies on.
    EXPECT_EQ(nameLen, 5u);
    char longName[5];
    nameLen = sizeof longName;
    DWORD dataLen = 2;
    BYTE data[2];
    // The name fits exactly this time, so the status can only come from the data, which needs 6
    // bytes and is offered 2.
    EXPECT_EQ(RegEnumValueA(h, 0, longName, &nameLen, nullptr, nullptr, data, &dataLen), ERROR_MORE_DATA);
    EXPECT_EQ(dataLen, 6u);
    RegCloseKey(h);
    // The handle is gone after the first close, and the second close has to notice that.
    EXPECT_EQ(RegCloseKey(h), ERROR_INVALID_HANDLE);
}

TEST_F(RegistryTest, FileThatIsNotADatabaseIsReportedAndLeftAlone) {
    const std::string garbage = "this is a text file, not a registry\n";
    m_env.write("notadb.db", garbage);
    m_env.set("K4_REGISTRY", m_env.file("notadb.db"));
    // Sends the messages to a file, where the test can count them.
    m_env.set("K4_DEBUG_OUTPUT", m_env.debugFile());
    K4RegistryReset();

    HKEY h = nullptr;
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE", 0, KEY_READ, &h), ERROR_BADDB);
    // A second failing call without a reset in between; it must give the same status and add no
    // second message.
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", "1"), ERROR_BADDB);
    EXPECT_EQ(m_env.read("notadb.db"), garbage);
    const std::string debug = m_env.read("debug.txt");
    EXPECT_NE(debug.find(m_env.file("notadb.db")), std::string::npos) << debug;
    // The first line break being the last character means there is exactly one complete line.
    EXPECT_EQ(debug.find('\n'), debug.size() - 1) << "one line per failed open: " << debug;
}

TEST_F(RegistryTest, LockedDatabaseMakesWritesWaitThenFail) {
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lock", "old", "1"), ERROR_SUCCESS);
    // Two pipes keep the processes in step: the child writes "L" once it holds the lock, and the
    // parent writes "G" when the child may end.
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const std::string file = m_env.registryFile();
    // The child's own SQLite connection must not share lock bookkeeping with an inherited one.
    K4RegistryReset();
    const pid_t pid = ::fork();
    if (pid == 0) {
        sqlite3* db = nullptr;
        char go = 0;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN EXCLUSIVE; DELETE FROM vals;", nullptr, nullptr, nullptr) != SQLITE_OK)
            ::_exit(1);
        [[maybe_unused]] auto w = ::write(toParent[1], "L", 1);
        // Blocks with the transaction open, so the lock is held for as long as the parent needs
        // it.
        [[maybe_unused]] auto r = ::read(toChild[0], &go, 1);
        // Dies with the transaction open: the registry must come through unchanged.
        ::_exit(0);
    }
    char locked = 0;
    // Returns once the child has the lock; without this wait the parent's write could come first
    // and succeed.
    ASSERT_EQ(::read(toParent[0], &locked, 1), 1);
    m_env.set("K4_REGISTRY_BUSY_MS", "300");
    // Makes the next call open the registry anew under the short time-out.
    K4RegistryReset();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lock", "new", "2"), ERROR_BUSY);
    // Asks for 250 ms where 300 are set, which leaves room for coarse timing but still rules out
    // an immediate failure.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(250)) << "did not wait";
    // Readers still see the last committed state while a writer holds the lock.
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lock", "old"), "1");
    [[maybe_unused]] auto w = ::write(toChild[1], "G", 1);
    EXPECT_EQ(waitChild(pid), 0);

    // The child's end released the lock, and its uncommitted deletion was dropped, so the write
    // goes through and "old" is still there.
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lock", "new", "2"), ERROR_SUCCESS);
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Lock", "old"), "1");
    K4RegistryReset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)), "ok");
    sqlite3_finalize(st);
    sqlite3_close(db);
}

// A fake /sys/class/tty with the port kinds the machine may have.
class SerialCommTest : public RegistryTest {
protected:
    void SetUp() override {
        // The base part comes first, since it sets up the environment that the fake tree is
        // written into.
        RegistryTest::SetUp();
        m_env.set("K4_SYSFS_ROOT", m_env.file("sys"));
        addTty("tty0", false, nullptr); // a virtual console: no device
        addTty("ttyS0", true, "4");
        addTty("ttyS1", true, "0"); // a placeholder of the UART driver
        // Has a device but no type file, and still counts as a port: a missing type does not mean
        // the same as type 0.
        addTty("ttyUSB0", true, nullptr);
    }
    // Builds one entry: the folder, a "device" link to a folder elsewhere in the tree if there is
    // hardware, and a "type" file if a type is given. A name must be removed before it is added
    // again with a device, because creating a link that exists fails.
    void addTty(const std::string& name, bool device, const char* type) {
        const auto base = m_env.dir() / "sys/class/tty" / name;
        std::filesystem::create_directories(base);
        if (device) {
            std::filesystem::create_directories(m_env.dir() / "sys/devices" / name);
            std::filesystem::create_directory_symlink(m_env.dir() / "sys/devices" / name, base / "device");
        }
        if (type != nullptr)
            m_env.write("sys/class/tty/" + name + "/type", std::string(type) + "\n");
    }
    void removeTty(const std::string& name) {
        // Deletes the link and not the folder it points to, which addTty accepts as already there
        // when the device returns.
        std::filesystem::remove_all(m_env.dir() / "sys/class/tty" / name);
    }

    // name=data pairs in enumeration order.
    std::vector<std::string> ports() {
        std::vector<std::string> out;
        HKEY h = nullptr;
        EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DEVICEMAP\\SERIALCOMM", 0, KEY_READ, &h),
                  ERROR_SUCCESS);
        for (DWORD i = 0;; ++i) {
            // Name and data buffers and both sizes are set anew in each round, because the call
            // overwrites the sizes.
            char name[64];
            DWORD len = sizeof name;
            char data[16];
            DWORD size = sizeof data;
            DWORD type = 0;
            const LONG st =
                RegEnumValueA(h, i, name, &len, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
            if (st != ERROR_SUCCESS) {
                // Leaving the loop is right only at the end of the list; another status is
                // recorded as a failure and does not pass for a short list.
                EXPECT_EQ(st, ERROR_NO_MORE_ITEMS);
                break;
            }
            EXPECT_EQ(type, REG_SZ);
            out.push_back(std::string(name) + "=" + data);
        }
        RegCloseKey(h);
        return out;
    }
};

TEST_F(SerialCommTest, RealPortsGetStableComNumbers) {
    using V = std::vector<std::string>;
    // Of the four entries two remain: tty0 has no device and ttyS1 has type 0. The numbers are
    // given without gaps for them.
    EXPECT_EQ(ports(), (V{"\\Device\\ttyS0=COM1", "\\Device\\ttyUSB0=COM2"}));

    // The adapter goes away, another comes: the free number is not the departed one's.
    removeTty("ttyUSB0");
    addTty("ttyACM0", true, nullptr);
    // COM2 stays reserved for the absent ttyUSB0, so the newcomer gets COM3.
    EXPECT_EQ(ports(), (V{"\\Device\\ttyS0=COM1", "\\Device\\ttyACM0=COM3"}));
    addTty("ttyUSB0", true, nullptr);
    // The returning adapter has its old number again. The list goes by the kind of port, not by
    // number: COM2 stands before COM3 here, but COM7 will stand before COM3 below.
    EXPECT_EQ(ports(), (V{"\\Device\\ttyS0=COM1", "\\Device\\ttyUSB0=COM2", "\\Device\\ttyACM0=COM3"}));

    // A number the user fixed beforehand is taken as it is, also from another process.
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix\\ComPorts", "ttyUSB1", "COM7"),
              ERROR_SUCCESS);
    addTty("ttyUSB1", true, nullptr);
    // Another process must compute the same map. It also looks the port up directly, with key and
    // value name in other cases, where ports() enumerates.
    const pid_t pid = ::fork();
    if (pid == 0) {
        const bool ok =
            getSz(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", "\\device\\TTYUSB1") == "COM7";
        ::_exit(ok ? 0 : 1);
    }
    EXPECT_EQ(waitChild(pid), 0);
    EXPECT_EQ(ports(), (V{"\\Device\\ttyS0=COM1", "\\Device\\ttyUSB0=COM2", "\\Device\\ttyUSB1=COM7",
                          "\\Device\\ttyACM0=COM3"}));
}

TEST_F(SerialCommTest, ComputedKeyIsListedWithItsParents) {
    using V = std::vector<std::string>;
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant", "v", "1"), ERROR_SUCCESS);
    // HARDWARE was not written by anyone: it is listed because the computed key lies below it.
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, ""), (V{"HARDWARE", "SOFTWARE"}));
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, "Hardware"), V{"DEVICEMAP"});
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap"), V{"SERIALCOMM"});
    // The computed key belongs to the machine root alone; the user root has nothing stored yet and
    // stays empty.
    EXPECT_EQ(subkeyNames(HKEY_CURRENT_USER, ""), V{});
    // Stored keys beside them keep their order and spelling; a stored parent is not listed twice.
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\Video", "v", "1"), ERROR_SUCCESS);
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\Keyboard", "v", "1"), ERROR_SUCCESS);
    // The stored key now supplies the spelling: "Hardware" replaces "HARDWARE" and is not added
    // beside it.
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, ""), (V{"Hardware", "SOFTWARE"}));
    // The computed name is merged into its alphabetical place between the stored ones, not put at
    // either end.
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap"), (V{"Keyboard", "SERIALCOMM", "Video"}));
}

TEST_F(SerialCommTest, ComputedKeyIsReadOnly) {
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", 0, KEY_READ, &h),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(h, "\\Device\\ttyS9", 0, REG_SZ, reinterpret_cast<const BYTE*>("COM9"), 5),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueA(h, "\\Device\\ttyS0"), ERROR_ACCESS_DENIED);
    RegCloseKey(h);
    // Goes through the root and not through h, so this refusal does not depend on the read access
    // h was opened with.
    EXPECT_EQ(RegDeleteTreeA(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm"), ERROR_ACCESS_DENIED);
    // The placeholder port is hidden from a direct query as well as from the enumeration.
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "Hardware\\DeviceMap\\SerialComm", "\\Device\\ttyS1"),
              "#" + std::to_string(ERROR_FILE_NOT_FOUND));
}

} // namespace

namespace {

// ---- limits, enumeration, the file itself ----

TEST_F(RegistryTest, KeyAndValueNamesKeepTheWindowsLimits) {
    // One name at the limit and one just past it, to catch a bound that is off by one.
    const std::string part255(255, 'k'), part256(256, 'k');
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + part255).c_str(), "v", "1"), ERROR_SUCCESS);
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, ("SOFTWARE\\" + part256).c_str(), "v", "1"), ERROR_INVALID_PARAMETER);
    std::string deep = "SOFTWARE";
    // Starts at 1 because "SOFTWARE" is the first level: 1 + 511 = 512.
    for (int i = 1; i < 512; ++i)
        deep += "\\d";
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, deep.c_str(), "v", "1"), ERROR_SUCCESS); // 512 levels
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, (deep + "\\d").c_str(), "v", "1"), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Names", std::string(16383, 'n').c_str(), "1"),
              ERROR_SUCCESS);
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Names", std::string(16384, 'n').c_str(), "1"),
              ERROR_INVALID_PARAMETER);
    // The refused 256-character key left no trace. The order ignores case: "d", the run of "k",
    // then "Names", which a comparison by character code would put first.
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE"), (std::vector<std::string>{"d", part255, "Names"}));
}

// An enumeration goes on from where it stopped, but a change in between makes it count again as
// the index says (the Win32 rule), in this process and from another one.
TEST_F(RegistryTest, EnumerationByIndexHoldsAcrossChanges) {
    for (const char* v : {"a", "b", "c", "d", "e"})
        ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Enum", v, v), ERROR_SUCCESS);
    HKEY h = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Enum", 0, KEY_ALL_ACCESS, &h), ERROR_SUCCESS);
    // Asks for a single index on the same handle, so whatever position that handle remembers is
    // put to the test.
    auto at = [&](DWORD i) {
        char name[16];
        DWORD len = sizeof name;
        const LONG st = RegEnumValueA(h, i, name, &len, nullptr, nullptr, nullptr, nullptr);
        return st == ERROR_SUCCESS ? std::string(name) : "#" + std::to_string(st);
    };
    EXPECT_EQ(at(0), "a");
    EXPECT_EQ(at(1), "b");
    ASSERT_EQ(RegDeleteValueA(h, "a"), ERROR_SUCCESS);
    // Going on from "b" would give "c"; counted again after the deletion, index 2 is "d".
    EXPECT_EQ(at(2), "d"); // [b c d e] from the start
    EXPECT_EQ(at(3), "e");
    EXPECT_EQ(at(1), "c");
    // The child rewrites the data of "b", which must not move it, and tries to delete a key that
    // does not exist, which must fail.
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\Enum", "b", "changed") == ERROR_SUCCESS &&
                        RegDeleteTreeA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Enum\\None") != ERROR_SUCCESS
                    ? 0
                    : 1);
    ASSERT_EQ(waitChild(pid), 0);
    HKEY h2 = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Enum", 0, KEY_ALL_ACCESS, &h2), ERROR_SUCCESS);
    // Deletes through a second handle, so h has to learn of a change that was not made through
    // itself.
    ASSERT_EQ(RegDeleteValueA(h2, "c"), ERROR_SUCCESS);
    RegCloseKey(h2);
    EXPECT_EQ(at(2), "e"); // [b d e]
    EXPECT_EQ(at(3), "#" + std::to_string(ERROR_NO_MORE_ITEMS));
    RegCloseKey(h);
    for (const char* k : {"SOFTWARE\\Keys\\b", "SOFTWARE\\Keys\\a", "SOFTWARE\\Keys\\c"})
        ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, k, "v", "1"), ERROR_SUCCESS);
    // Created as b, a, c but listed by name: subkeys are sorted, unlike values, which keep their
    // order of creation.
    EXPECT_EQ(subkeyNames(HKEY_LOCAL_MACHINE, "SOFTWARE\\Keys"), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(RegistryTest, OnlyARegularFileIsARegistry) {
    const std::string fifo = m_env.registryFile();
    // The folder has to exist before the FIFO can be made at the registry's own path.
    std::filesystem::create_directories(m_env.file("reg"));
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    K4RegistryReset();
    // Opening a FIFO can block until the other end is opened, so the attempt runs in a child. If
    // the alarm ends it, waitChild gives -1 and the test fails.
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::alarm(10); // a hang would end the child, not the suite
        ::_exit(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", "1") == ERROR_BADDB &&
                        getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v") == "#" + std::to_string(ERROR_BADDB)
                    ? 0
                    : 1);
    }
    EXPECT_EQ(waitChild(pid), 0);
}

// A registry that another account made at the name in a folder everyone may write is not used:
// one line says why, and the file stays as it is. In a folder of the user's own it is used.
TEST_F(RegistryTest, AForeignFileInASharedFolderIsRefused) {
    std::filesystem::create_directories(m_env.file("shared"));
    // Everyone may write here, and the sticky bit is set, as is usual for /tmp.
    ASSERT_EQ(::chmod(m_env.file("shared").c_str(), 01777), 0);
    const std::string file = m_env.file("shared/registry.db");
    m_env.set("K4_REGISTRY", file);
    m_env.set("K4_DEBUG_OUTPUT", m_env.debugFile());
    K4RegistryReset();
    // Makes a valid registry under the user's own account first, so that the later refusal is due
    // to the owner and not to the content.
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", "1"), ERROR_SUCCESS);
    K4RegistryReset();
    if (::chown(file.c_str(), 65534, 65534) != 0)
        GTEST_SKIP() << "a file of another owner needs root";
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v"), "#" + std::to_string(ERROR_ACCESS_DENIED));
    EXPECT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", "2"), ERROR_ACCESS_DENIED);
    const std::string debug = m_env.read("debug.txt");
    // Compares the whole output, so the two refused calls together must have produced one line.
    EXPECT_EQ(debug,
              "registry: " + file + " belongs to another account in a folder others may write; not used\n");
    // The file still belongs to the other account; just the folder changes, and that alone makes
    // the registry usable again.
    ASSERT_EQ(::chmod(m_env.file("shared").c_str(), 0700), 0);
    K4RegistryReset();
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v"), "1") << "a folder of the user's own";
}

// The text of value `name` in a copy of the registry file alone, without its -wal and -shm: what a
// user who copies registry.db for a backup has.
std::string valueInFileAlone(const std::string& file, const std::string& copy, const char* name) {
    std::filesystem::copy_file(file, copy, std::filesystem::copy_options::overwrite_existing);
    sqlite3* db = nullptr;
    std::string out = "(none)";
    // With immutable=1 SQLite takes the file as unchanging: it uses no locks and ignores a log. A
    // value that is still in the log therefore comes out as "(none)".
    if (sqlite3_open_v2(("file:" + copy + "?immutable=1").c_str(), &db,
                        SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr) == SQLITE_OK) {
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(db, "SELECT data FROM vals WHERE name = ?", -1, &st, nullptr) == SQLITE_OK) {
            sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
            if (sqlite3_step(st) == SQLITE_ROW)
                out = std::string(static_cast<const char*>(sqlite3_column_blob(st, 0)),
                                  static_cast<std::size_t>(sqlite3_column_bytes(st, 0)));
            sqlite3_finalize(st);
        }
    }
    // Also reached when the open failed, since sqlite3_open_v2 normally hands out a handle then
    // too, and it has to be released.
    sqlite3_close(db);
    return out.c_str(); // the stored text ends in its zero
}

// Committed writes reach registry.db itself, not only its log: when the process ends, and while
// it runs after a quiet moment. The log is then empty: one left full is copied and synced again
// by every process that opens the registry first.
TEST_F(RegistryTest, TheFileItselfHoldsWhatWasCommitted) {
    const std::string file = m_env.registryFile();
    const pid_t pid = ::fork();
    // Ends with std::exit where the other children use _exit: it runs the exit handlers, as a
    // program that ends normally does, and _exit would skip them.
    if (pid == 0)
        std::exit(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "atEnd", "1") == ERROR_SUCCESS ? 0 : 1);
    ASSERT_EQ(waitChild(pid), 0);
    struct stat log {};
    // Either outcome is fine: the log has been removed, or it is there with no bytes in it.
    EXPECT_TRUE(::stat((file + "-wal").c_str(), &log) != 0 || log.st_size == 0) << log.st_size;
    EXPECT_EQ(valueInFileAlone(file, m_env.file("copy1.db"), "atEnd"), "1");

    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "first", "2"), ERROR_SUCCESS);
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "quiet", "3"), ERROR_SUCCESS);
    std::this_thread::sleep_for(std::chrono::milliseconds(400)); // the quiet moment itself
    EXPECT_EQ(getSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "first"), "2");
    // This process is still running and has not reset the registry, so the value must have reached
    // the file during the pause.
    EXPECT_EQ(valueInFileAlone(file, m_env.file("copy2.db"), "quiet"), "3");
}

TEST_F(RegistryTest, ItsFoldersAreTheUsersOwn) {
    // Neither folder exists, so the first write has to create both levels.
    m_env.set("K4_REGISTRY", m_env.file("a/b/registry.db"));
    K4RegistryReset();
    ASSERT_EQ(setSz(HKEY_LOCAL_MACHINE, "SOFTWARE\\X", "v", "1"), ERROR_SUCCESS);
    for (const char* folder : {"a", "a/b"}) {
        struct stat st {};
        ASSERT_EQ(::stat(m_env.file(folder).c_str(), &st), 0);
        // Looks at the permission bits alone. The outer folder is checked as well, because the
        // rule covers each level that was created.
        EXPECT_EQ(st.st_mode & 0777, 0700u) << folder;
    }
}

// Many processes that find no registry yet all create it together: none gets "busy" while the
// busy time-out lasts.
TEST_F(RegistryTest, AFirstStartUnderLoadWaitsLikeEveryCall) {
    constexpr int kWriters = 16;
    for (int round = 0; round < 20; ++round) {
        // A new folder in each round means that the children find no registry every time, which is
        // the moment under test.
        m_env.set("K4_REGISTRY", m_env.file("first" + std::to_string(round) + "/registry.db"));
        // Before the fork, so the children inherit no open connection and each opens the new path
        // itself.
        K4RegistryReset();
        std::vector<pid_t> pids;
        for (int w = 0; w < kWriters; ++w) {
            const pid_t pid = ::fork();
            if (pid == 0) {
                // Counts the failed writes, at most 5, and passes the number on as the exit code,
                // so a failing round also tells how many were lost.
                int failed = 0;
                for (int i = 0; i < 5; ++i)
                    failed += setSz(HKEY_LOCAL_MACHINE, ("SOFTWARE\\W" + std::to_string(w)).c_str(),
                                    ("v" + std::to_string(i)).c_str(), "1") != ERROR_SUCCESS;
                ::_exit(failed);
            }
            pids.push_back(pid);
        }
        for (pid_t pid : pids)
            EXPECT_EQ(waitChild(pid), 0) << "round " << round;
    }
}

} // namespace
