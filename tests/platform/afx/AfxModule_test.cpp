// The module glue: loading a module runs its application object's InitInstance with the
// module's own state and names; FALSE fails the load; unloading runs ExitInstance.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/afx/AfxModuleState.h"
#include "platform/win/Library.h"

TEST(AfxModule, AttachRunsInitInstanceWithTheModulesOwnState) {
    unsetenv("K4_TEST_REFUSE_INIT");
    unsetenv("K4_TEST_EXIT_SEEN");
    HMODULE h = LoadLibraryA(K4_TEST_MODULE);
    ASSERT_NE(h, nullptr);
    const char* seen = std::getenv("K4_TEST_INIT_SEEN");
    ASSERT_NE(seen, nullptr);
    std::string dir = K4_TEST_MODULE;
    dir.erase(dir.rfind('/') + 1);
    EXPECT_EQ(std::string(seen), "afx_testmodule|" + dir + "afx_testmodule.HLP|own|app");
    auto instance = reinterpret_cast<HINSTANCE (*)()>(GetProcAddress(h, "TestModuleInstance"));
    ASSERT_NE(instance, nullptr);
    EXPECT_EQ(instance(), h);
    EXPECT_NE(AfxGetInstanceHandle(), h); // the caller's state is untouched
    EXPECT_TRUE(FreeLibrary(h));
    EXPECT_NE(std::getenv("K4_TEST_EXIT_SEEN"), nullptr);
}

TEST(AfxModule, InitInstanceFalseFailsTheLoad) {
    setenv("K4_TEST_REFUSE_INIT", "1", 1);
    EXPECT_EQ(LoadLibraryA(K4_TEST_MODULE), nullptr);
    unsetenv("K4_TEST_REFUSE_INIT");
}
