// Named mutexes and file mappings between processes: names, reuse of existing objects, waiting,
// abandonment by a dead holder, and access for every local user.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"

namespace {

class NamedObjects : public ::testing::Test {
protected:
    void SetUp() override {
        prefix_ = "k4no" + std::to_string(::getpid()) + "_";
        ::setenv("K4_SHM_PREFIX", prefix_.c_str(), 1);
    }
    void TearDown() override {
        for (const char* n : {"Global\\M", "Global\\S", "Global\\T"})
            K4RemoveNamedObject(n);
    }
    std::string prefix_;
};

TEST_F(NamedObjects, NamesMapToSharedMemoryObjects) {
    EXPECT_EQ(K4SharedObjectName("Global\\K4TRACE_MUTEX"), "/" + prefix_ + "K4TRACE_MUTEX");
    EXPECT_EQ(K4SharedObjectName("local\\a\\b/c"), "/" + prefix_ + "a_b_c");
    EXPECT_EQ(K4SharedObjectName("Plain"), "/" + prefix_ + "Plain");
}

TEST_F(NamedObjects, MutexIsCreatedOnceAndTakenAgainByItsOwner) {
    HANDLE a = CreateMutexA(nullptr, FALSE, "Global\\M");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateMutexA(nullptr, FALSE, "Global\\M");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\Missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(ReleaseMutex(b));
    EXPECT_FALSE(ReleaseMutex(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(a);
    CloseHandle(b);

    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm" + K4SharedObjectName("Global\\M")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u);
}

TEST_F(NamedObjects, WaitTimesOutWhileAnotherProcessHoldsIt) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\M");
    int toChild[2];
    int toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
        HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, "Global\\M");
        char c = 0;
        if (h == nullptr || WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
            ::_exit(1);
        [[maybe_unused]] ssize_t n = ::write(toParent[1], "x", 1);
        n = ::read(toChild[0], &c, 1);
        ReleaseMutex(h);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m, 30), WAIT_TIMEOUT);
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_OBJECT_0);
    ReleaseMutex(m);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    CloseHandle(m);
    for (int fd : {toChild[0], toChild[1], toParent[0], toParent[1]})
        ::close(fd);
}

TEST_F(NamedObjects, DeadHolderLeavesTheMutexAbandonedButUsable) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\M");
    const pid_t pid = ::fork();
    if (pid == 0) {
        HANDLE h = OpenMutexA(SYNCHRONIZE, FALSE, "Global\\M");
        WaitForSingleObject(h, 0);
        ::_exit(0); // dies holding it
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST_F(NamedObjects, MappingIsSharedAndKeepsItsFirstSize) {
    const mode_t old = ::umask(077);
    HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "Global\\S");
    ::umask(old);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetFileMappingSize(a), 4u);
    auto* word = static_cast<std::uint32_t*>(MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 4));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(*word, 0u);
    EXPECT_EQ(MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 5), nullptr) << "beyond the object";

    HANDLE b = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "Global\\S");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileMappingSize(b), 4u);

    const pid_t pid = ::fork();
    if (pid == 0) {
        HANDLE h = OpenFileMappingA(FILE_MAP_WRITE, FALSE, "Global\\S");
        auto* w =
            h != nullptr ? static_cast<std::uint32_t*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0)) : nullptr;
        if (w == nullptr)
            ::_exit(1);
        *w = 0x1234;
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(*word, 0x1234u);

    struct stat st {};
    ASSERT_EQ(::stat(("/dev/shm" + K4SharedObjectName("Global\\S")).c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666u) << "every local user may open it, whatever the umask";
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\T"), nullptr);
    EXPECT_TRUE(UnmapViewOfFile(word));
    EXPECT_FALSE(UnmapViewOfFile(word));
    CloseHandle(a);
    CloseHandle(b);
}

} // namespace
