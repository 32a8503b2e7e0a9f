// Named mutexes and file mappings between processes: names, reuse of existing objects, waiting,
// abandonment by a dead holder, objects of this user only (or of a configured group), refusal of
// objects that another account made or changed, and space reserved at creation.
#include <csignal>
#include <gtest/gtest.h>
#include <string>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"

namespace {

// Works the named-object calls on real files in the shared-object folder and checks each result by
// return value, by last error and by the mode, owner or presence of the file behind the name.
// SetUp puts a prefix in the environment which becomes part of the file names, so the tests can
// keep reusing names such as Global\M, and TearDown removes them. Where a second process matters,
// the test forks a child that opens the object by name and ends with _exit, so that it never runs
// the parent's remaining test code. The last error is read straight after the call it belongs to,
// as a later call may replace it.
class NamedObjects : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps two runs at the same time apart. Forked children inherit the
        // variable, so they still reach the parent's objects although their own id differs.
        prefix_ = "k4no" + std::to_string(::getpid()) + "_";
        ::setenv("K4_SHM_PREFIX", prefix_.c_str(), 1);
    }
    void TearDown() override {
        // Closing the last handle does not delete an object, so without this the next test would
        // find the old one and get ERROR_ALREADY_EXISTS.
        for (const char* n : {"Global\\M", "Global\\S", "Global\\T"})
            K4RemoveNamedObject(n);
    }
    std::string prefix_;
};

TEST_F(NamedObjects, NamesMapToFilesOfThisUserInAFolderOfItsOwn) {
    const std::string user = ".u" + std::to_string(::geteuid());
    const std::string folder = K4SharedObjectFolder();
    // The scope before the first backslash is dropped, in either case of letters, and further
    // separators become underscores: "local\a\b/c" ends as "a_b_c", so no part of a name can act
    // as a sub-folder.
    EXPECT_EQ(K4SharedObjectName("Global\\K4TRACE_MUTEX"), folder + "/" + prefix_ + "K4TRACE_MUTEX" + user);
    EXPECT_EQ(K4SharedObjectName("local\\a\\b/c"), folder + "/" + prefix_ + "a_b_c" + user);
    EXPECT_EQ(K4SharedObjectName("Plain"), folder + "/" + prefix_ + "Plain" + user);
    struct stat st {};
    // lstat, not stat: a link standing in for the folder would then fail the directory check.
    ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    EXPECT_EQ(st.st_uid, ::geteuid());
}

TEST_F(NamedObjects, MutexIsCreatedOnceAndTakenAgainByItsOwner) {
    HANDLE a = CreateMutexA(nullptr, FALSE, "Global\\M");
    ASSERT_NE(a, nullptr);
    // A successful creation also sets the last error; that is how a caller tells a new object from
    // an existing one.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    HANDLE b = CreateMutexA(nullptr, FALSE, "Global\\M");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\Missing"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Both handles stand for one lock, and its owner may take it repeatedly. The count goes 1, 2
    // with the waits and 1, 0 with the releases, whichever handle is used, so the third release
    // finds no owner.
    EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
    EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(a));
    EXPECT_TRUE(ReleaseMutex(b));
    EXPECT_FALSE(ReleaseMutex(a));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    CloseHandle(a);
    CloseHandle(b);

    // Both handles are closed by now, yet the file is still there.
    struct stat st {};
    ASSERT_EQ(::stat(K4SharedObjectName("Global\\M").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The lock looked up once from a handle is the handle's lock: taken through one, released through
// the other; a handle of another kind has none.
TEST_F(NamedObjects, MutexLookedUpOnceIsTheLockOfItsHandle) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\M");
    HANDLE s = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 64, "Global\\S");
    ASSERT_NE(m, nullptr);
    ASSERT_NE(s, nullptr);
    K4MUTEX_REF* ref = K4MutexOfHandle(m);
    ASSERT_NE(ref, nullptr);
    EXPECT_EQ(K4MutexOfHandle(s), nullptr);
    EXPECT_EQ(K4MutexOfHandle(nullptr), nullptr);

    // Taken through the reference and given back through the handle, the count is 0 again, so the
    // release through the reference must fail. The second round goes the other way.
    EXPECT_EQ(K4WaitForMutex(ref, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_FALSE(K4ReleaseMutex(ref)) << "released once, through the handle";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_OWNER));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(K4ReleaseMutex(ref));

    EXPECT_EQ(K4WaitForMutex(nullptr, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_FALSE(K4ReleaseMutex(nullptr));
    CloseHandle(s);
    CloseHandle(m);
}

TEST_F(NamedObjects, WaitTimesOutWhileAnotherProcessHoldsIt) {
    HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\M");
    // One pipe tells the parent that the lock is held, the other tells the child to let go.
    // Without the first, the parent could wait before the child has the lock and take it itself.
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
        // Blocks with the lock held until the parent has seen both timeouts.
        n = ::read(toChild[0], &c, 1);
        ReleaseMutex(h);
        ::_exit(0);
    }
    char c = 0;
    ASSERT_EQ(::read(toParent[0], &c, 1), 1);
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_TIMEOUT);
    EXPECT_EQ(WaitForSingleObject(m, 30), WAIT_TIMEOUT);
    ASSERT_EQ(::write(toChild[1], "x", 1), 1);
    // The child releases only after reading the byte, so this wait may really have to block; the
    // ten seconds are a limit, not a delay.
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
    // WAIT_ABANDONED still gives the lock to the caller, who has to release it. The state is
    // reported once: the next wait returns plain WAIT_OBJECT_0.
    EXPECT_EQ(WaitForSingleObject(m, 10000), WAIT_ABANDONED);
    EXPECT_TRUE(ReleaseMutex(m));
    EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
    ReleaseMutex(m);
    CloseHandle(m);
}

TEST_F(NamedObjects, MappingIsSharedAndKeepsItsFirstSize) {
    // The umask belongs to the whole process, so it is put back right after the one call it is
    // meant for.
    const mode_t old = ::umask(077);
    HANDLE a = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "Global\\S");
    ::umask(old);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS));
    EXPECT_EQ(GetFileMappingSize(a), 4u);
    auto* word = static_cast<std::uint32_t*>(MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 4));
    ASSERT_NE(word, nullptr);
    EXPECT_EQ(*word, 0u);
    // The limit is the object's exact size, 4 bytes, even though memory is mapped in whole pages.
    EXPECT_EQ(MapViewOfFile(a, FILE_MAP_WRITE, 0, 0, 5), nullptr) << "beyond the object";

    // Asking for 100 bytes does not enlarge an existing object; the caller gets the 4 bytes of the
    // first creation and must ask for the size.
    HANDLE b = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 100, "Global\\S");
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    EXPECT_EQ(GetFileMappingSize(b), 4u);

    const pid_t pid = ::fork();
    if (pid == 0) {
        HANDLE h = OpenFileMappingA(FILE_MAP_WRITE, FALSE, "Global\\S");
        // A length of 0 maps the whole object. The child makes its own view by name instead of
        // using the inherited one, so the value seen by the parent has passed through the shared
        // object.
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
    ASSERT_EQ(::stat(K4SharedObjectName("Global\\S").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "this user's alone, whatever the umask";
    EXPECT_EQ(OpenFileMappingA(FILE_MAP_READ, FALSE, "Global\\T"), nullptr);
    EXPECT_TRUE(UnmapViewOfFile(word));
    // The address is no longer a view after the first call, so a second unmap is reported as a
    // failure.
    EXPECT_FALSE(UnmapViewOfFile(word));
    CloseHandle(a);
    CloseHandle(b);
}

std::string shmPath(const char* name) {
    return K4SharedObjectName(name);
}

// An object at the name that this process would not have made this way is refused, never used:
// another account could otherwise hold the lock, shrink a mapping under every tracer (SIGBUS) or
// forge its content.
TEST_F(NamedObjects, ObjectsOfAnotherOwnerModeOrSizeAreRefused) {
    struct Case {
        const char* what;
        mode_t mode;
        uid_t owner; // 0: this user
        off_t size;
        // Size is checked for locks only; a mapping accepts the size it finds, so this row stops
        // after the mutex checks.
        bool mutexOnly;
    } cases[] = {{"open to every user", 0666, 0, 64, false},
                 {"readable by others", 0644, 0, 64, false},
                 {"a lock of another size", 0600, 0, 4096, true},
                 {"of another owner", 0600, 65534, 64, false}};
    for (const Case& c : cases) {
        for (const char* n : {"Global\\M", "Global\\S"}) {
            // A file from the previous round would make the O_EXCL open below fail.
            K4RemoveNamedObject(n);
            const int fd = ::open(K4SharedObjectName(n).c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
            ASSERT_GE(fd, 0);
            ASSERT_EQ(::ftruncate(fd, c.size), 0);
            // The mode given to open is cut by the umask, 0666 becoming 0644 under 022; fchmod
            // sets it exactly.
            ASSERT_EQ(::fchmod(fd, c.mode), 0);
            // Giving a file away needs root. This is the last row, so a skip here loses none of
            // the earlier ones.
            if (c.owner != 0 && ::fchown(fd, c.owner, static_cast<gid_t>(-1)) != 0) {
                ::close(fd);
                GTEST_SKIP() << "making an object of another owner needs root";
            }
            ::close(fd);
        }
        EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Global\\M"), nullptr) << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
        EXPECT_EQ(OpenMutexA(SYNCHRONIZE, FALSE, "Global\\M"), nullptr) << c.what;
        if (c.mutexOnly)
            continue;
        EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4, "Global\\S"),
                  nullptr)
            << c.what;
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.what;
        EXPECT_EQ(OpenFileMappingA(FILE_MAP_WRITE, FALSE, "Global\\S"), nullptr) << c.what;
    }
}

// With K4_SHM_GROUP the objects belong to that group, 0660, for accounts that trace together on
// purpose; an object of the group without its write right is refused like a foreign one.
TEST_F(NamedObjects, AConfiguredGroupSharesTheObjects) {
    // The process's own group, so the test needs neither root nor a second membership.
    const gid_t gid = ::getegid();
    ::setenv("K4_SHM_GROUP", std::to_string(gid).c_str(), 1);
    EXPECT_EQ(K4SharedObjectName("Global\\M"),
              "/dev/shm/k4trace.g" + std::to_string(gid) + "/" + prefix_ + "M.g" + std::to_string(gid));
    HANDLE m = CreateMutexA(nullptr, FALSE, "Global\\M");
    ASSERT_NE(m, nullptr);
    struct stat st {};
    ASSERT_EQ(::stat(shmPath("Global\\M").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0660u);
    EXPECT_EQ(st.st_gid, gid);
    CloseHandle(m);
    // Owner and group still match; only the mode differs, so the refusal comes from the mode
    // alone.
    ASSERT_EQ(::chmod(shmPath("Global\\M").c_str(), 0600), 0);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Global\\M"), nullptr);
    // Has to happen while the variable still names the group: TearDown runs after it is unset and
    // would look for the file under the user's name.
    K4RemoveNamedObject("Global\\M");
    ::setenv("K4_SHM_GROUP", "no-such-group-k4", 1);
    EXPECT_EQ(CreateMutexA(nullptr, FALSE, "Global\\M"), nullptr) << "a group that does not exist";
    ::unsetenv("K4_SHM_GROUP");
}

// The pages of a new mapping are reserved when it is made: more than the shared-memory folder
// holds fails then, and leaves no object behind (a later access would be SIGBUS).
TEST_F(NamedObjects, AMappingTheFolderCannotHoldFailsAtCreation) {
    struct statvfs fsInfo {};
    ASSERT_EQ(::statvfs(K4SharedObjectFolder().c_str(), &fsInfo), 0);
    // Counts the total blocks, not the free ones, and adds 1 GiB, so the request is too large
    // however empty the folder is. With 8 GiB it asks for 9 GiB, passed as high half 2 and low
    // half 0x40000000.
    const std::uint64_t tooMuch =
        static_cast<std::uint64_t>(fsInfo.f_blocks) * fsInfo.f_frsize + (1ull << 30);
    EXPECT_EQ(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE,
                                 static_cast<DWORD>(tooMuch >> 32), static_cast<DWORD>(tooMuch), "Global\\S"),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    struct stat st {};
    // A file left behind would be found as an existing object by the next creation.
    EXPECT_NE(::stat(shmPath("Global\\S").c_str(), &st), 0) << "no object left";
}

} // namespace
