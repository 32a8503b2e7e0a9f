// Handles of every kind through the table of open handles: closed once, closed again, used after
// closing, used as another kind, and values that were never a handle.
#include "platform/win/ChangeNotification.h"
#include "platform/win/Device.h"
#include "platform/win/KernelObject.h"
#include "platform/win/LastError.h"
#include "platform/win/NamedObject.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "tests/K4TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

// Every call that gets a wrong, closed or made-up handle here must fail in a defined way, and
// leave the objects behind other handles usable. The fixture enters an environment, writes one
// small file and resets the registry before a test, and undoes this afterwards. The tests pass
// BOOL results to refusedAsNoHandle, which also checks the last error, while wait codes and
// pointers are compared directly.
class Handles : public ::testing::Test {
protected:
    void SetUp() override {
        k4test::Options options;
        options.debugOutput = false;
        options.shmPrefix = true;
        // If this fails, SetUp returns here and the test body is skipped, but TearDown still runs.
        ASSERT_TRUE(m_env.enter("k4handles", options));
        m_file = m_env.file("file.txt");
        // The temporary stream is destroyed at the end of the statement, so the text is on file
        // before a test opens it.
        std::ofstream(m_file) << "text";
        K4RegistryReset();
    }
    void TearDown() override {
        // Both tests create a mutex under this name, so it is removed between them.
        K4RemoveNamedObject("Global\\HM");
        K4RemoveNamedObject("Global\\HF");
        K4RegistryReset();
        m_env.leave();
    }
    k4test::Environment m_env;
    std::string m_file;
};

::testing::AssertionResult refusedAsNoHandle(BOOL result) {
    // The result goes first, because the last error tells something only after a failed call.
    if (result != FALSE)
        return ::testing::AssertionFailure() << "accepted";
    if (GetLastError() != ERROR_INVALID_HANDLE)
        return ::testing::AssertionFailure() << "error " << GetLastError();
    return ::testing::AssertionSuccess();
}

TEST_F(Handles, EachKindClosesOnceAndIsNoHandleAfterwards) {
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\HM");
    const HANDLE mapping =
        CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, "Global\\HF");
    const HANDLE file = CreateFileA(m_file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    const HANDLE change = K4FindFileChangeNotification(m_file.c_str());
    // CreateFileA reports failure as INVALID_HANDLE_VALUE but CreateMutexA as null, so both values
    // are ruled out.
    for (const HANDLE h : {mutex, mapping, file, change}) {
        ASSERT_NE(h, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
    }
    // Each handle is of its own kind only.
    EXPECT_EQ(WaitForSingleObject(file, 0), WAIT_FAILED);
    EXPECT_EQ(MapViewOfFile(mutex, FILE_MAP_READ, 0, 0, 0), nullptr);
    char byte = 0;
    DWORD read = 0;
    EXPECT_TRUE(refusedAsNoHandle(ReadFile(mapping, &byte, 1, &read, nullptr)));
    EXPECT_TRUE(refusedAsNoHandle(ReleaseMutex(change)));

    for (const HANDLE h : {mutex, mapping, file, change})
        EXPECT_TRUE(CloseHandle(h));
    // Nothing is opened between the two loops, so a reused value cannot make a second close
    // succeed.
    for (const HANDLE h : {mutex, mapping, file, change})
        EXPECT_TRUE(refusedAsNoHandle(CloseHandle(h)));
    // A closed handle is not used either.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_FAILED);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    EXPECT_EQ(WaitForSingleObject(change, 0), WAIT_FAILED);
    EXPECT_EQ(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_TRUE(refusedAsNoHandle(ReadFile(file, &byte, 1, &read, nullptr)));
}

TEST_F(Handles, ValuesThatAreNoHandleAreRefusedNotDestroyed) {
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "", 0, KEY_READ, &key), ERROR_SUCCESS);
    int onTheStack = 0;
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, "Global\\HM");
    ASSERT_NE(mutex, nullptr);
    // The last value lies one byte past a live handle, so only an exact match may count.
    for (const HANDLE h :
         {HANDLE{nullptr}, INVALID_HANDLE_VALUE, static_cast<HANDLE>(key), static_cast<HANDLE>(&onTheStack),
          static_cast<HANDLE>(static_cast<char*>(mutex) + 1)})
        EXPECT_TRUE(refusedAsNoHandle(CloseHandle(h)));
    // The key and the mutex are still what they were.
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The mutex was created unowned, so a zero timeout is enough to take it, and ReleaseMutex then
    // needs that ownership.
    EXPECT_EQ(WaitForSingleObject(mutex, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    EXPECT_TRUE(CloseHandle(mutex));
}

} // namespace
