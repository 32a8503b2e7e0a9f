// The fixture of the list window's action tests: a fresh test environment with the shipped catalog,
// the store started on it, and the Qt UI host set for the window model.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "platform/win/Registry.h"
#include "platform/win/RegistryFile.h"
#include "tests/K4TestEnvironment.h"

class GuiStoreFixture : public ::testing::Test {
protected:
    // Sets the environment up in a folder named after `name`; call from SetUp.
    void Enter(const char* name) {
        k4test::Options options;
        options.catalog = k4test::Options::Catalog::StoreDefault;
        options.configHome = true;
        ASSERT_TRUE(m_env.enter(name, options));
        ::unsetenv("K4_CHECK_RULES");
        K4StoreShutdown();
        K4RegistryReset();
        ASSERT_EQ(K4StoreStart(), 0) << K4StoreStartMessage();
        m_previous = AfxGetUiHost();
        AfxSetUiHost(&m_host);
    }
    // Undoes Enter; call from TearDown.
    void Leave() {
        AfxSetUiHost(m_previous);
        K4StoreShutdown();
        K4RegistryReset();
        m_env.leave();
    }
    // The window's sheet opener for actions that open no sheet.
    static std::function<int(HWND, const std::string&)> NoSheet() {
        return [](HWND, const std::string&) { return 0; };
    }

    qthost::QtUiHost m_host;
    UiHost* m_previous = nullptr;
    k4test::Environment m_env;
};
