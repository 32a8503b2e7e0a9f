// The Win32-shaped file calls the trace files are written with: the safe form for appending (no
// link followed, regular files only), dispositions, sizes, deletion, the file times and the
// notification of a changed name.
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "platform/win/ChangeNotification.h"
#include "platform/win/Device.h"
#include "platform/win/LastError.h"
#include "tests/K4TestEnvironment.h"

namespace {

namespace fs = std::filesystem;

// Runs the file calls against real files in a temporary folder and compares the handle, the last
// error and what is left on disk. Most tests are tables: each round sets up the file, makes one
// call and checks it against its row. The time tests convert between 64-bit tick counts and the
// two halves of a FILETIME, and change the process's time zone for a while. The last tests make a
// change notification for a file, act on the file and poll the notification, in one process and
// then across a fork.
constexpr DWORD kAppendFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT;
// File times count 100-nanosecond ticks from 1601, and the years up to 1970 are 11644473600
// seconds, times 10000000.
constexpr std::uint64_t kTicks1970 = 116444736000000000ull; // 1970-01-01 as a file time

// A file that cannot be opened reads as an empty string, just like an empty one, so absence has to
// be checked with fs::exists.
std::string readAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// The first cast keeps the low 32 bits and the shift brings down the high ones; ticksOf is the
// reverse.
FILETIME fileTime(std::uint64_t ticks) {
    FILETIME f;
    f.dwLowDateTime = static_cast<DWORD>(ticks);
    f.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return f;
}

std::uint64_t ticksOf(const FILETIME& f) {
    // The high half is widened before the shift, because shifting a 32-bit value by 32 is
    // undefined.
    return (static_cast<std::uint64_t>(f.dwHighDateTime) << 32) | f.dwLowDateTime;
}

class TraceFiles : public ::testing::Test {
protected:
    std::string path(const char* name) const { return (dir_ / name).string(); }
    // OPEN_ALWAYS makes the file if it is missing and otherwise keeps its content;
    // FILE_APPEND_DATA without general write access sends each write to the end.
    static HANDLE append(const std::string& name) {
        return CreateFileA(name.c_str(), FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                           OPEN_ALWAYS, kAppendFlags, nullptr);
    }
    const k4test::TempDir m_folder{"k4file"};
    // Initialised from m_folder, and members are initialised in the order they are declared, so it
    // has to stay below it.
    const fs::path& dir_ = m_folder.path();
};

TEST_F(TraceFiles, AppendingAddsAtTheEndThroughEveryHandle) {
    const std::string name = path("t1.TRC");
    HANDLE a = append(name);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SUCCESS)); // made new
    HANDLE b = append(name);
    ASSERT_NE(b, INVALID_HANDLE_VALUE);
    // The open succeeded; with OPEN_ALWAYS this value only says that the file was there before.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(a, "one\n", 4, &written, nullptr));
    EXPECT_EQ(written, 4u);
    // b was opened while the file was empty, yet its text lands at offset 4, after a's, and a's
    // next write goes to 8. The sizes 4 + 4 + 6 make the 14 checked below.
    EXPECT_TRUE(WriteFile(b, "two\n", 4, &written, nullptr));
    EXPECT_TRUE(WriteFile(a, "three\n", 6, &written, nullptr));
    LARGE_INTEGER size{};
    ASSERT_TRUE(GetFileSizeEx(b, &size));
    EXPECT_EQ(size.QuadPart, 14);
    EXPECT_EQ(readAll(name), "one\ntwo\nthree\n");
    CloseHandle(a);
    CloseHandle(b);
}

TEST_F(TraceFiles, OnlyRegularFilesOpenAndLinksAreNotFollowed) {
    const std::string victim = path("victim");
    // The unnamed stream is destroyed at the end of the statement, which closes the file, so the
    // text is on disk before the link is made.
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, path("link.TRC"));
    ASSERT_EQ(::mkfifo(path("fifo.TRC").c_str(), 0600), 0);
    fs::create_directory(path("dir.TRC"));
    struct Case {
        const char* name;
        DWORD flags;
        bool opens;
    } cases[] = {
        {"link.TRC", kAppendFlags, false},
        {"fifo.TRC", kAppendFlags, false}, // must not wait for a reader either
        {"dir.TRC", kAppendFlags, false},
        {"fifo.TRC", FILE_ATTRIBUTE_NORMAL, false},
        {"link.TRC", FILE_ATTRIBUTE_NORMAL, true}, // without the flag a link is followed, as on Win32
    };
    for (const Case& c : cases) {
        HANDLE h =
            CreateFileA(path(c.name).c_str(), FILE_APPEND_DATA, 0, nullptr, OPEN_ALWAYS, c.flags, nullptr);
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << c.name << " " << c.flags;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        else
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED)) << c.name;
    }
    // The last row did open this file through the link, but OPEN_ALWAYS neither truncates nor
    // writes.
    EXPECT_EQ(readAll(victim), "keep");
}

TEST_F(TraceFiles, DispositionsCreateTruncateOrRefuse) {
    // The error column also applies to rows that open: CREATE_ALWAYS over an existing file
    // succeeds and still reports ERROR_ALREADY_EXISTS. In the last row, read access does not allow
    // truncation, so the call is refused before the old content is touched.
    struct Case {
        DWORD access;
        DWORD disposition;
        bool exists;
        bool opens;
        DWORD error;
        const char* contentAfter; // nullptr: no file
    } cases[] = {
        {GENERIC_WRITE, CREATE_NEW, false, true, ERROR_SUCCESS, ""},
        {GENERIC_WRITE, CREATE_NEW, true, false, ERROR_ALREADY_EXISTS, "old"},
        {GENERIC_WRITE, CREATE_ALWAYS, true, true, ERROR_ALREADY_EXISTS, ""},
        {GENERIC_WRITE, CREATE_ALWAYS, false, true, ERROR_SUCCESS, ""},
        {GENERIC_READ, OPEN_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {GENERIC_READ, OPEN_EXISTING, true, true, ERROR_SUCCESS, "old"},
        {GENERIC_WRITE, TRUNCATE_EXISTING, true, true, ERROR_SUCCESS, ""},
        {GENERIC_WRITE, TRUNCATE_EXISTING, false, false, ERROR_FILE_NOT_FOUND, nullptr},
        {FILE_APPEND_DATA, OPEN_ALWAYS, true, true, ERROR_ALREADY_EXISTS, "old"},
        {GENERIC_READ, CREATE_ALWAYS, true, false, ERROR_INVALID_PARAMETER, "old"},
    };
    for (const Case& c : cases) {
        const std::string name = path("d.TRC");
        // The rounds share one name, so each starts from nothing and writes "old" only if its row
        // asks for it.
        fs::remove(name);
        if (c.exists)
            std::ofstream(name) << "old";
        HANDLE h =
            CreateFileA(name.c_str(), c.access, 0, nullptr, c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Saved at once, since the checks and CloseHandle below could change it.
        const DWORD error = GetLastError();
        const auto where = ::testing::Message() << "disposition " << c.disposition << " exists " << c.exists;
        EXPECT_EQ(h != INVALID_HANDLE_VALUE, c.opens) << where;
        EXPECT_EQ(error, c.error) << where;
        if (h != INVALID_HANDLE_VALUE)
            CloseHandle(h);
        // A null content means that the refused call must not have created the file, which differs
        // from an empty file.
        if (c.contentAfter == nullptr)
            EXPECT_FALSE(fs::exists(name)) << where;
        else
            EXPECT_EQ(readAll(name), c.contentAfter) << where;
    }
}

TEST_F(TraceFiles, WritingNeedsAFileHandleAndDeletingRemovesTheName) {
    // Starts at a value other than 0 to show that the failing call itself sets the count to 0.
    DWORD written = 7;
    EXPECT_FALSE(WriteFile(nullptr, "x", 1, &written, nullptr));
    EXPECT_EQ(written, 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));

    const std::string name = path("del.TRC");
    HANDLE h = append(name);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    // The name goes at once although a handle is open. The file lives on without a name until that
    // handle is closed, so the write below succeeds but no path leads to it.
    ASSERT_TRUE(DeleteFileA(name.c_str()));
    EXPECT_FALSE(fs::exists(name));
    EXPECT_TRUE(WriteFile(h, "still\n", 6, &written, nullptr)); // an open handle keeps working
    CloseHandle(h);
    EXPECT_FALSE(DeleteFileA(name.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // A link is removed itself, never what it points to.
    const std::string victim = path("victim");
    std::ofstream(victim) << "keep";
    fs::create_symlink(victim, path("link.TRC"));
    ASSERT_TRUE(DeleteFileA(path("link.TRC").c_str()));
    EXPECT_EQ(readAll(victim), "keep");
}

TEST_F(TraceFiles, AttributesAreTheNamesOwnWithItsLastWriteTime) {
    const std::string name = path("a.TRC");
    std::ofstream(name) << "12345";
    // Three hours back, so that the file's time is clearly older than that of the link made
    // afterwards; the comparisons below depend on it.
    const auto when = fs::file_time_type::clock::now() - std::chrono::hours(3);
    fs::last_write_time(name, when);
    fs::create_symlink(name, path("link.TRC"));

    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(name.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    EXPECT_EQ(data.nFileSizeLow, 5u);
    struct stat st {};
    ASSERT_EQ(::stat(name.c_str(), &st), 0);
    // The same conversion done by hand: seconds times 10000000 plus nanoseconds divided by 100. A
    // time of 2 s and 315000000 ns is 23150000 ticks after 1970.
    const std::uint64_t expected = kTicks1970 + static_cast<std::uint64_t>(st.st_mtim.tv_sec) * 10000000ull +
                                   static_cast<std::uint64_t>(st.st_mtim.tv_nsec) / 100u;
    EXPECT_EQ(ticksOf(data.ftLastWriteTime), expected);

    WIN32_FILE_ATTRIBUTE_DATA link;
    ASSERT_TRUE(GetFileAttributesExA(path("link.TRC").c_str(), GetFileExInfoStandard, &link));
    // Size and times are likewise the link's own, so its last write time is the later one.
    EXPECT_EQ(link.dwFileAttributes, FILE_ATTRIBUTE_REPARSE_POINT);
    EXPECT_GT(CompareFileTime(&link.ftLastWriteTime, &data.ftLastWriteTime), 0);
    EXPECT_LT(CompareFileTime(&data.ftLastWriteTime, &link.ftLastWriteTime), 0);
    EXPECT_EQ(CompareFileTime(&data.ftLastWriteTime, &data.ftLastWriteTime), 0);

    EXPECT_FALSE(GetFileAttributesExA(path("none").c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

TEST(TraceFileTimes, ConvertToLocalAndBrokenDownTime) {
    const char* savedTz = std::getenv("TZ");
    // Copied because setenv may invalidate the pointer from getenv; afterwards savedTz only tells
    // whether the variable was set.
    const std::string saved = savedTz != nullptr ? savedTz : "";
    ::setenv("TZ", "XYZ-2", 1); // two hours east of UTC, no summer time
    ::tzset();
    // 2026-12-22 16:53:07.315 UTC
    const std::uint64_t utc = kTicks1970 + 1797958387ull * 10000000ull + 3150000ull;
    struct Case {
        bool local;
        WORD year, month, day, hour, minute, second, ms;
    } cases[] = {
        {false, 2026, 12, 22, 16, 53, 7, 315},
        {true, 2026, 12, 22, 18, 53, 7, 315},
    };
    for (const Case& c : cases) {
        FILETIME t = fileTime(utc);
        if (c.local) {
            FILETIME l;
            // Adds the zone's two hours, 72000000000 ticks, to the count itself.
            // FileTimeToSystemTime applies no zone, so hour 16 becomes 18 only in this row.
            ASSERT_TRUE(FileTimeToLocalFileTime(&t, &l));
            t = l;
        }
        SYSTEMTIME st;
        ASSERT_TRUE(FileTimeToSystemTime(&t, &st));
        // Comparing whole vectors shows all seven fields when one is wrong.
        EXPECT_EQ((std::vector<int>{st.wYear, st.wMonth, st.wDay, st.wHour, st.wMinute, st.wSecond,
                                    st.wMilliseconds}),
                  (std::vector<int>{c.year, c.month, c.day, c.hour, c.minute, c.second, c.ms}))
            << "local " << c.local;
    }
    // The clock reads the same wall time as the C library, in file time units.
    FILETIME now;
    GetSystemTimeAsFileTime(&now);
    const std::uint64_t seconds = (ticksOf(now) - kTicks1970) / 10000000ull;
    // One second of difference is allowed, as the second may change between the two readings.
    EXPECT_LE(std::abs(static_cast<long long>(seconds) - static_cast<long long>(std::time(nullptr))), 1);
    // File times with the top bit set are outside the range the conversion accepts.
    FILETIME tooLate = fileTime(0x8000000000000000ull);
    SYSTEMTIME st;
    EXPECT_FALSE(FileTimeToSystemTime(&tooLate, &st));
    // Unset and empty are different settings for TZ, so each is restored as it was; later tests in
    // this process would otherwise run in the test zone.
    if (savedTz != nullptr)
        ::setenv("TZ", saved.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace

// A writer keeping its file open asks the notification before each line instead of looking the
// name up: it must report every change of what the name stands for, and nothing a writer does.
TEST_F(TraceFiles, ChangeNotificationReportsNameAndOwnerChangesOnly) {
    const std::string name = path("w.TRC");
    // The lambdas capture nothing, so they convert to plain function pointers and get both paths
    // as arguments: the watched file and a second name beside it. Reported are changes to the
    // name, the link count or the rights; content added, cut or read is not.
    const struct {
        const char* what;
        void (*act)(const std::string& file, const std::string& other);
        bool reported;
    } cases[] = {
        {"removed", [](const std::string& f, const std::string&) { fs::remove(f); }, true},
        {"moved", [](const std::string& f, const std::string& o) { fs::rename(f, o); }, true},
        {"replaced",
         [](const std::string& f, const std::string& o) {
             std::ofstream(o) << "new";
             fs::rename(o, f);
         },
         true},
        {"second name", [](const std::string& f, const std::string& o) { fs::create_hard_link(f, o); }, true},
        {"mode", [](const std::string& f, const std::string&) { fs::permissions(f, fs::perms::owner_read); },
         true},
        {"appended",
         [](const std::string& f, const std::string&) { std::ofstream(f, std::ios::app) << "x\n"; }, false},
        {"emptied", [](const std::string& f, const std::string&) { fs::resize_file(f, 0); }, false},
        {"read", [](const std::string& f, const std::string&) { (void)readAll(f); }, false},
    };
    for (const auto& c : cases) {
        // Earlier rows leave things behind: a moved file, a second name, a file that is read-only.
        // Removing works for the last too, as it depends on the folder's rights and not the
        // file's.
        fs::remove(name);
        fs::remove(path("other"));
        std::ofstream(name) << "line\n";
        // Made after the file is written and closed, so the set-up does not count as a change; the
        // wait below confirms that it starts quiet.
        HANDLE change = K4FindFileChangeNotification(name.c_str());
        ASSERT_NE(change, INVALID_HANDLE_VALUE) << c.what;
        EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT) << c.what;
        c.act(name, path("other"));
        // Waiting 0 ms means that the change must be visible at once, as a writer asking before
        // each line needs.
        EXPECT_EQ(WaitForSingleObject(change, 0), c.reported ? WAIT_OBJECT_0 : WAIT_TIMEOUT) << c.what;
        EXPECT_TRUE(FindCloseChangeNotification(change));
    }
    EXPECT_EQ(K4FindFileChangeNotification(path("none").c_str()), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
}

// A child shares the parent's record of changes; it must not trust a quiet notification, and
// nothing it does with it may hide a change from the parent.
TEST_F(TraceFiles, ChangeNotificationIsSignalledInAForkedChild) {
    const std::string name = path("f.TRC");
    std::ofstream(name) << "line\n";
    HANDLE change = K4FindFileChangeNotification(name.c_str());
    ASSERT_NE(change, INVALID_HANDLE_VALUE);
    const pid_t child = ::fork();
    // Nothing has changed, yet the child must see a signal, which makes it look the name up again.
    // It also closes its copy, to show that this leaves the parent's alone.
    if (child == 0)
        ::_exit(WaitForSingleObject(change, 0) == WAIT_OBJECT_0 && FindCloseChangeNotification(change) ? 0
                                                                                                       : 1);
    int status = -1;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // The child has ended, so its wait and close are both done: neither may look like a change
    // here, and the removal below must still be reported.
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_TIMEOUT);
    fs::remove(name);
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_OBJECT_0);
    FindCloseChangeNotification(change);
}
