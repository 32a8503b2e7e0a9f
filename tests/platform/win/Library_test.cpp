// Library loading with two small test libraries kept in a folder of their own: the name rule
// relative to the loading module, the attach and detach routine, and the module queries.
#include "platform/win/Library.h"
#include "platform/win/LastError.h"
#include "tests/K4TestEnvironment.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using k4test::TempDir;

// The tests add "/" and a file name to this text and compare the result exactly with what
// GetModuleFileNameA gives. ModuleQueries also uses the object's address as a place inside the
// test program, so it has to stay an object of this executable.
const std::string kLibDir = K4_WIN_TESTLIB_DIR;

using LoadFromHere = HMODULE (*)(const char*);
using Answer = int (*)();

// Keeps the loader library loaded for the whole test, so that loads can be started from a module
// other than the test program. The log lies in the test's own temporary folder and starts empty.
class LibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("K4_TEST_ATTACH_LOG", dir.file("attach.log").c_str(), 1);
        ::unsetenv("K4_TEST_ATTACH_REFUSE");
        loader = LoadLibraryA((kLibDir + "/K4TSTLDR.so").c_str());
        ASSERT_NE(loader, nullptr) << K4LastLoadError();
        // The function is code inside the loader library, so a load made through it counts the
        // folder of that library as the loading module's.
        loadFromHere = reinterpret_cast<LoadFromHere>(GetProcAddress(loader, "K4TestLoadFromHere"));
        ASSERT_NE(loadFromHere, nullptr);
    }
    void TearDown() override {
        FreeLibrary(loader);
        ::unsetenv("K4_TEST_ATTACH_LOG");
        ::unsetenv("K4_TEST_ATTACH_REFUSE");
    }
    // Gives the whole log since the start of the test; the expectations therefore spell out the
    // full history, not the latest entry.
    std::string log() const { return dir.read("attach.log"); }

    TempDir dir;
    HMODULE loader = nullptr;
    LoadFromHere loadFromHere = nullptr;
};

TEST_F(LibraryTest, WindowsNamesResolveBesideTheLoadingModule) {
    // Not beside the test program and not on the library path.
    SetLastError(0);
    EXPECT_EQ(LoadLibraryA("K4TSTMOD.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));
    EXPECT_FALSE(K4LastLoadError().empty());

    // Upper and lower case, no extension and the native extension all have to lead to the one file
    // K4TSTMOD.so.
    for (const char* name : {"K4TSTMOD.DLL", "k4tstmod.dll", "K4TstMod", "K4TSTMOD.so"}) {
        HMODULE mod = loadFromHere(name);
        ASSERT_NE(mod, nullptr) << name << ": " << K4LastLoadError();
        auto answer = reinterpret_cast<Answer>(GetProcAddress(mod, "K4TestAnswer"));
        ASSERT_NE(answer, nullptr) << name;
        EXPECT_EQ(answer(), 42);
        EXPECT_EQ(GetModuleHandleA(name), mod) << name;
        // Freed in each round, so that the next spelling has to find the file again and is not
        // answered by a module still loaded.
        EXPECT_TRUE(FreeLibrary(mod));
    }
    // Here the module to look beside is an argument, so the call works from the test program too;
    // without one it fails like the plain load above.
    HMODULE mod = LoadLibraryBesideA(loader, "K4TSTMOD.DLL");
    ASSERT_NE(mod, nullptr) << K4LastLoadError();
    EXPECT_TRUE(FreeLibrary(mod));
    EXPECT_EQ(LoadLibraryBesideA(nullptr, "K4TSTMOD.DLL"), nullptr);
}

TEST_F(LibraryTest, TheCurrentFolderIsNeverSearched) {
    // A copy of the module where the user starts the program, and library path entries that the
    // dynamic loader reads as the current folder (empty) or resolves from it (relative).
    namespace fs = std::filesystem;
    fs::create_directories(dir.path() / "sub");
    // With one copy in the folder and one in "sub", the relative entries below would hit a real
    // file if they were followed, so a null result means they were ignored.
    fs::copy_file(kLibDir + "/K4TSTMOD.so", dir.path() / "K4TSTMOD.so");
    fs::copy_file(kLibDir + "/K4TSTMOD.so", dir.path() / "sub" / "K4TSTMOD.so");
    const fs::path before = fs::current_path();
    const char* env = std::getenv("LD_LIBRARY_PATH");
    // Copied, because setenv may invalidate the text getenv returned; env itself is used
    // afterwards just to tell unset from empty.
    const std::string saved = env != nullptr ? env : "";
    fs::current_path(dir.path());
    for (const char* path : {"", ":", "sub", ".:sub:", "sub/../sub"}) {
        ::setenv("LD_LIBRARY_PATH", path, 1);
        EXPECT_EQ(LoadLibraryA("K4TSTMOD.DLL"), nullptr) << "'" << path << "'";
        EXPECT_EQ(LoadLibraryBesideA(nullptr, "K4TSTMOD.DLL"), nullptr) << "'" << path << "'";
    }
    // An absolute entry is the library path as it is meant to be.
    ::setenv("LD_LIBRARY_PATH", (":sub:" + kLibDir).c_str(), 1);
    // Checked only after folder and variable are restored: ASSERT_NE leaves the test on failure
    // and would skip the restoring.
    HMODULE mod = LoadLibraryA("K4TSTMOD.DLL");
    fs::current_path(before);
    if (env != nullptr)
        ::setenv("LD_LIBRARY_PATH", saved.c_str(), 1);
    else
        ::unsetenv("LD_LIBRARY_PATH");
    ASSERT_NE(mod, nullptr) << K4LastLoadError();
    char path[PATH_MAX];
    ASSERT_GT(GetModuleFileNameA(mod, path, sizeof path), 0u);
    EXPECT_EQ(std::string(path), kLibDir + "/K4TSTMOD.so");
    EXPECT_TRUE(FreeLibrary(mod));
}

TEST_F(LibraryTest, AttachRunsOnFirstLoadAndDetachOnLastFree) {
    HMODULE first = loadFromHere("K4TSTMOD.DLL");
    ASSERT_NE(first, nullptr) << K4LastLoadError();
    HMODULE second = loadFromHere("k4tstmod.dll");
    EXPECT_EQ(second, first);
    EXPECT_EQ(log(), "attach\n");
    // Two loads need two frees: this one takes the count from 2 to 1, and the log must not change.
    EXPECT_TRUE(FreeLibrary(second));
    EXPECT_EQ(log(), "attach\n");
    EXPECT_TRUE(FreeLibrary(first));
    EXPECT_EQ(log(), "attach\ndetach\n");
    EXPECT_EQ(GetModuleHandleA("K4TSTMOD.DLL"), nullptr);

    SetLastError(0);
    EXPECT_FALSE(FreeLibrary(first));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
}

TEST_F(LibraryTest, AttachReturningFalseFailsTheLoad) {
    ::setenv("K4_TEST_ATTACH_REFUSE", "1", 1);
    SetLastError(0);
    // The routine does run, as the log shows, and its refusal is what turns the load into a null
    // handle.
    EXPECT_EQ(loadFromHere("K4TSTMOD.DLL"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DLL_INIT_FAILED));
    EXPECT_EQ(GetModuleHandleA("K4TSTMOD.DLL"), nullptr) << "a refused library must be unloaded";
    EXPECT_EQ(log(), "attach\n") << "no detach for a load that never happened";

    ::unsetenv("K4_TEST_ATTACH_REFUSE");
    HMODULE mod = loadFromHere("K4TSTMOD.DLL");
    ASSERT_NE(mod, nullptr) << K4LastLoadError();
    // The log is appended to, so the second "attach" proves that the refused load left nothing
    // behind that would skip the routine.
    EXPECT_EQ(log(), "attach\nattach\n");
    EXPECT_TRUE(FreeLibrary(mod));
}

TEST_F(LibraryTest, ModuleQueries) {
    char exe[PATH_MAX];
    ASSERT_NE(::realpath("/proc/self/exe", exe), nullptr);
    char buf[PATH_MAX];
    EXPECT_EQ(GetModuleFileNameA(nullptr, buf, sizeof buf), std::string(exe).size());
    EXPECT_STREQ(buf, exe);
    EXPECT_EQ(K4ModuleFromAddress(&kLibDir), GetModuleHandleA(nullptr));
    EXPECT_EQ(K4ModuleFromAddress(reinterpret_cast<const void*>(loadFromHere)), loader);

    const std::string loaderPath = kLibDir + "/K4TSTLDR.so";
    EXPECT_EQ(GetModuleFileNameA(loader, buf, sizeof buf), loaderPath.size());
    EXPECT_EQ(std::string(buf), loaderPath);
    SetLastError(0);
    char small[5];
    // Five bytes hold four characters and the terminator. A cut path returns the buffer size, 5,
    // instead of the path length.
    EXPECT_EQ(GetModuleFileNameA(loader, small, sizeof small), sizeof small);
    EXPECT_EQ(std::string(small), loaderPath.substr(0, 4));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));

    // Only the library's own exports, not those of the libraries it uses.
    EXPECT_EQ(GetProcAddress(loader, "LoadLibraryA"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_PROC_NOT_FOUND));
    EXPECT_EQ(GetModuleHandleA("NOSUCHMODULE.DLL"), nullptr);
}

} // namespace
