// A fresh registry file and the shipped catalog (or a fixture) for each store test.
#pragma once

#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/RegistryFile.h"
#include "tests/K4TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

using k4test::sourceDir;

inline std::string fixturePath(const std::string& name) {
    return sourceDir() + "/tests/platform/k4epaapi/fixtures/" + name;
}

// One line per change, as the scenario runner prints them.
struct ChangeLog {
    std::vector<std::string> lines;
    int id = 0;
    ChangeLog() {
        id = K4StoreAddObserver(
            [this](K4StoreChange c, const std::string& d, const std::string& n, const std::string& v) {
                switch (c) {
                case K4StoreChange::Write:
                    lines.push_back("write " + d + " " + n + " \"" + v + "\"");
                    break;
                case K4StoreChange::Delete:
                    lines.push_back("delete " + d + " " + n);
                    break;
                case K4StoreChange::WriteNdi:
                    lines.push_back("writendi " + d + " " + n + " \"" + v + "\"");
                    break;
                case K4StoreChange::DeleteNdi:
                    lines.push_back("deletendi " + d + " " + n);
                    break;
                case K4StoreChange::DeleteDevice:
                    lines.push_back("deletedevice " + d);
                    break;
                }
            });
    }
    ~ChangeLog() { K4StoreRemoveObserver(id); }
};

class StoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        k4test::Options options;
        options.catalog = k4test::Options::Catalog::Given;
        options.catalogPath = catalog();
        options.english = true;
        ASSERT_TRUE(m_env.enter("k4store", options));
        m_dir = m_env.dir().string();
        K4RegistryReset();
        K4StoreShutdown();
        K4StoreClearFailures();
    }
    void TearDown() override {
        K4StoreShutdown();
        K4StoreClearFailures();
        K4RegistryReset();
        m_env.leave();
    }
    virtual std::string catalog() const { return sourceDir() + "/catalog"; }

    // Reads a value, or "<none>".
    static std::string get(const std::string& device, const std::string& name) {
        std::string v;
        return LogDeviceGetValue(device.c_str(), name.c_str(), v) == 0 ? v : "<none>";
    }
    // Makes the device when it has no key yet, as an import does: a plain write would be refused.
    static void set(const std::string& device, const std::string& name, const std::string& value) {
        ASSERT_EQ(K4StoreCreateDevice(device.c_str()), 0);
        ASSERT_EQ(LogDeviceSetValue(device.c_str(), name.c_str(), value.c_str()), 0);
    }
    // A device of the given network type and board, as the host creates one.
    static void makeDevice(const std::string& device, const std::string& cpType, const std::string& board) {
        set(device, "CP_TYPE", cpType);
        set(device, "DeviceID", board);
    }

    k4test::Environment m_env;
    std::string m_dir;
};

// Another process that takes and gives back the registry's write lock on request, as a second
// program writing the file would. It is forked before the test opens any SQLite connection, so
// that no connection state of this process crosses the fork.
class LockHolder {
public:
    // `exclusive`: the lock keeps readers out too (another program in exclusive locking mode).
    explicit LockHolder(const std::string& file, bool exclusive = false) {
        if (::pipe(m_toChild) != 0 || ::pipe(m_toParent) != 0)
            std::abort();
        m_pid = ::fork();
        if (m_pid == 0)
            ::_exit(serve(file, exclusive));
    }
    ~LockHolder() {
        command('Q');
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        for (int fd : {m_toChild[0], m_toChild[1], m_toParent[0], m_toParent[1]})
            ::close(fd);
    }
    // Takes the write lock; true once it is held.
    bool lock() { return command('L') == 'l'; }
    // Commits (a write that changes nothing) and gives the lock back.
    bool unlock() { return command('U') == 'u'; }
    // Answers at once and gives the lock back after `ms` milliseconds; released() then waits for
    // the holder to say that it has let go.
    bool unlockAfter(int ms) {
        char buf[1 + sizeof ms] = {'D'};
        std::memcpy(buf + 1, &ms, sizeof ms);
        char reply = 0;
        return ::write(m_toChild[1], buf, sizeof buf) == static_cast<ssize_t>(sizeof buf) &&
               ::read(m_toParent[0], &reply, 1) == 1 && reply == 'd';
    }

    // After unlockAfter: true once the holder has committed and closed its connection.
    bool released() {
        char reply = 0;
        return ::read(m_toParent[0], &reply, 1) == 1 && reply == 'r';
    }

private:
    char command(char c) {
        char reply = 0;
        if (::write(m_toChild[1], &c, 1) != 1 || ::read(m_toParent[0], &reply, 1) != 1)
            return 0;
        return reply;
    }
    int serve(const std::string& file, bool exclusive) {
        sqlite3* db = nullptr;
        int delayMs = 0;
        for (char c = 0; ::read(m_toChild[0], &c, 1) == 1;) {
            char reply = '!';
            if (c == 'L') {
                if (db == nullptr && sqlite3_open(file.c_str(), &db) != SQLITE_OK)
                    return 1;
                if (exclusive)
                    sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE", nullptr, nullptr, nullptr);
                if (sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE keys SET name = name WHERE lpath = '';",
                                 nullptr, nullptr, nullptr) == SQLITE_OK)
                    reply = 'l';
            } else if (c == 'U') {
                if (sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                    reply = 'u';
                sqlite3_close(db);
                db = nullptr;
            } else if (c == 'D') {
                if (::read(m_toChild[0], &delayMs, sizeof delayMs) != sizeof delayMs)
                    break;
                if (::write(m_toParent[1], "d", 1) != 1)
                    break;
                ::usleep(static_cast<useconds_t>(delayMs) * 1000);
                sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
                sqlite3_close(db);
                db = nullptr;
                if (::write(m_toParent[1], "r", 1) != 1)
                    break;
                continue;
            } else if (c == 'Q') {
                reply = 'q';
            }
            if (::write(m_toParent[1], &reply, 1) != 1 || c == 'Q')
                break;
        }
        return 0;
    }
    pid_t m_pid = -1;
    int m_toChild[2] = {-1, -1};
    int m_toParent[2] = {-1, -1};
};

// Runs `body` in a child process (with connections of its own) and returns its pid.
template <class F> pid_t spawn(F body) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        K4RegistryReset();
        K4StoreShutdown();
        ::_exit(body());
    }
    return pid;
}

inline int exitCode(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 255;
}
