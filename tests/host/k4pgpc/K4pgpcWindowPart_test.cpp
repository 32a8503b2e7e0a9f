// k4pgpc's start: the commands of the command line run without the window part and Qt; the window,
// `open` and the overview of --help load them. The dynamic loader's own account (LD_DEBUG) tells
// which libraries a run loaded.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "tests/K4TestEnvironment.h"

namespace {

struct ProgramRun {
    int exitCode = -1;
    std::string out;    // standard output
    std::string loader; // standard error, with the loader's lines among it
};

class K4pgpcWindowPartTest : public ::testing::Test {
protected:
    void SetUp() override {
        k4test::Options options;
        options.catalog = k4test::Options::Catalog::StoreDefault;
        ASSERT_TRUE(m_env.enter("k4pgpc-start", options));
    }

    ProgramRun Pgpc(const std::vector<std::string>& args) {
        const std::string err = (m_env.dir() / "stderr.txt").string();
        // No display and no Qt platform named: the window's commands end at once, with the list
        // printed.
        std::string command =
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM LD_DEBUG=libs timeout 60 '" +
            std::string(K4PGPC_PATH) + "'";
        for (const std::string& arg : args)
            command += " '" + arg + "'";
        command += " 2>'" + err + "'";
        ProgramRun run;
        if (FILE* pipe = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
                run.out.append(buffer, n);
            const int status = ::pclose(pipe);
            run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::stringstream text;
        text << std::ifstream(err).rdbuf();
        run.loader = text.str();
        return run;
    }

    k4test::Environment m_env;
};

TEST_F(K4pgpcWindowPartTest, OnlyTheWindowsCommandsLoadTheWindowPartAndQt) {
    struct Case {
        std::vector<std::string> args;
        bool window;            // the window part is loaded for it
        const char* outputFrom; // the beginning of the output
    };
    const Case cases[] = {
        {{"list"}, false, "PC Adapter(Auto)\t"},
        {{"list", "--json"}, false, "["},
        {{"show", "PC Adapter(PPI)"}, false, "value "},
        {{"templates"}, false, "PC Adapter"},
        {{"--help"}, true, ""},
        {{}, true, "PC Adapter(Auto)\t"},
        // The report's PDF writer is the window part's.
        {{"report", "PC Adapter(PPI)", "--pdf", (m_env.dir() / "report.pdf").string()}, true, ""},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const std::string& a : c.args)
            all += a + " ";
        SCOPED_TRACE(all);
        const ProgramRun run = Pgpc(c.args);
        EXPECT_EQ(run.exitCode, 0) << run.out << run.loader;
        EXPECT_EQ(run.out.rfind(c.outputFrom, 0), 0u) << run.out;
        const bool windowPart = run.loader.find("k4pgpc-window.so") != std::string::npos;
        const bool qt = run.loader.find("libQt6") != std::string::npos;
        EXPECT_EQ(windowPart, c.window);
        EXPECT_EQ(qt, c.window);
        if (c.args == std::vector<std::string>{"--help"}) {
            EXPECT_EQ(run.out.rfind("usage: k4pgpc [QT OPTIONS]", 0), 0u) << run.out;
        }
    }
}

} // namespace
