// A registry copy in a folder this user cannot write, with its log and index beside it, with the
// log alone, and with neither: every read sees every committed write, every write is refused.
#include "platform/win/Registry.h"
#include "tests/K4TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

const char* const kKey = "SOFTWARE\\Korvant\\Norix\\LogDevices\\Copy";

// Runs `body` in a child process and gives its exit code; a reader runs as an ordinary account
// when this is root, who may write anything.
template <typename F> int inChild(F body, bool reader = true) {
    const pid_t child = ::fork();
    if (child == 0) {
        if (reader && ::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            ::_exit(90);
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string read(const char* name) {
    char buf[64] = {};
    DWORD size = sizeof buf - 1;
    const LONG st = RegGetValueA(HKEY_LOCAL_MACHINE, kKey, name, RRF_RT_ANY, nullptr, buf, &size);
    return st == ERROR_SUCCESS ? std::string(buf) : "#" + std::to_string(st);
}

int readsAndRefuses() {
    if (read("base") != "old")
        return 1;
    if (read("inlog") != "yes")
        return 2;
    const char v[] = "new";
    if (RegSetKeyValueA(HKEY_LOCAL_MACHINE, kKey, "base", REG_SZ, v, sizeof v) != ERROR_ACCESS_DENIED)
        return 3;
    return 0;
}

TEST(RegistryReadOnlyCopyTest, EveryCommittedWriteIsReadWithOrWithoutTheSideFiles) {
    k4test::Options options;
    options.registryFile = "copy/registry.db";
    options.debugOutput = false;
    k4test::Environment env;
    ASSERT_TRUE(env.enter("k4win", options));
    const std::string folder = env.file("copy");
    const std::string file = env.file(options.registryFile);
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(inChild(
                  [] {
                      const char v[] = "old";
                      return RegSetKeyValueA(HKEY_LOCAL_MACHINE, kKey, "base", REG_SZ, v, sizeof v) == 0 &&
                                     RegSetKeyValueA(HKEY_LOCAL_MACHINE, kKey, "inlog", REG_SZ, v,
                                                     sizeof v) == 0
                                 ? 0
                                 : 1;
                  },
                  false),
              0);
    // A write that only the log holds, as a program that was killed leaves it.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    sqlite3_db_config(db, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
    ASSERT_EQ(sqlite3_exec(db,
                           "PRAGMA wal_autocheckpoint=0;"
                           "UPDATE vals SET data = X'796573' WHERE lname = 'inlog'",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    struct stat st {};
    ASSERT_EQ(::stat((file + "-wal").c_str(), &st), 0);
    ASSERT_GT(st.st_size, 0);

    ::chmod(env.dir().c_str(), 0755);
    ::chmod(folder.c_str(), 0555);
    for (const char* f : {"", "-wal", "-shm"})
        ::chmod((file + f).c_str(), 0444);
    EXPECT_EQ(inChild(readsAndRefuses), 0) << "log and index";
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::unlink((file + "-shm").c_str()), 0);
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(inChild(readsAndRefuses), 0) << "log without its index";
    EXPECT_EQ(::access((file + "-shm").c_str(), F_OK), -1);

    // Neither: the log copied into the file and both side files gone.
    ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
    ASSERT_EQ(::chmod((file + "-wal").c_str(), 0644), 0);
    ASSERT_EQ(sqlite3_open(file.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "PRAGMA wal_checkpoint(TRUNCATE)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    for (const char* f : {"-wal", "-shm"})
        ::unlink((file + f).c_str());
    ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
    EXPECT_EQ(inChild(readsAndRefuses), 0) << "neither";
    ::chmod(folder.c_str(), 0700);
}

} // namespace
