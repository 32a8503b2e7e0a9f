// k4pgpc with its window on the offscreen platform: the module's sheet played from a script in
// the window gives the transcript of the headless run, a picture of it can be saved, and without a
// display the program prints the access points and ends.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "tests/K4TestEnvironment.h"
#include "tests/K4TestSharedObjects.h"

namespace fs = std::filesystem;

namespace {

fs::path Source() {
    const char* root = std::getenv("K4_TEST_SOURCE_DIR");
    return fs::path(root != nullptr ? root : ".");
}

// A display that no X server can answer on: neither its socket nor its lock file is there (an
// Xvfb of another test, started with -a, takes the first free number the same way).
std::string AbsentDisplay() {
    for (int n = 93; n < 1000; ++n)
        if (!fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) &&
            !fs::exists("/tmp/.X" + std::to_string(n) + "-lock"))
            return ":" + std::to_string(n);
    return ":999";
}

struct Outcome {
    int code = -1;
    std::string out;
};

class K4pgpcWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = k4test::makeTempFolder("k4pgpcqt");
        ASSERT_FALSE(m_dir.empty());
    }
    void TearDown() override {
        k4test::removeSharedObjects(m_dir.filename().string());
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }

    // One k4pgpc on a fresh registry; display: the environment that decides about the window.
    // before: k4pgpc commands run first on the same registry, separated by ";".
    Outcome K4pgpc(const std::string& args, const std::string& display, bool withErrors = false,
                   const char* before = nullptr) {
        const fs::path reg = m_dir / ("registry" + std::to_string(++m_runs) + ".db");
        const std::string program = "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display +
                                    " K4_REGISTRY='" + reg.string() + "' K4_DEBUG_OUTPUT='" +
                                    (m_dir / "debug.txt").string() + "' K4_SHM_PREFIX='" +
                                    m_dir.filename().string() + "' timeout 60 '" K4PGPC_PATH "' ";
        std::string cmd;
        for (std::string rest = before ? before : ""; !rest.empty();) {
            const auto semi = rest.find(';');
            cmd += program + rest.substr(0, semi) + " >/dev/null 2>&1 && ";
            rest = semi == std::string::npos ? "" : rest.substr(semi + 1);
        }
        cmd += program + args + (withErrors ? " 2>&1" : " 2>/dev/null");
        Outcome r;
        FILE* p = ::popen(cmd.c_str(), "r");
        if (!p)
            return r;
        std::array<char, 4096> buf{};
        std::size_t n = 0;
        while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0)
            r.out.append(buf.data(), n);
        const int status = ::pclose(p);
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return r;
    }

    fs::path m_dir;
    int m_runs = 0;
};

TEST_F(K4pgpcWindowTest, ScriptsInTheWindowGiveTheHeadlessTranscript) {
    struct Case {
        const char* script;
        const char* device;
    } cases[] = {
        {"l2_tour.script", "PC Adapter(PROFIBUS)"},
        {"ppi_tour.script", "PC Adapter(PPI)"},
        {"auto_tour.script", "PC Adapter(Auto)"},
        {"mpi_default.script", "PC Adapter(MPI)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        const std::string script = (Source() / "tests" / "host" / "k4pgpc" / "scenarios" / c.script).string();
        const std::string args = std::string("'") + c.device + "' --script '" + script + "'";
        const Outcome headless = K4pgpc("run " + args, "");
        const Outcome window = K4pgpc("open " + args, "QT_QPA_PLATFORM=offscreen");
        EXPECT_EQ(headless.code, 0) << headless.out;
        EXPECT_EQ(window.code, 0) << window.out;
        EXPECT_NE(headless.out.find("\nresult "), std::string::npos) << headless.out;
        EXPECT_EQ(window.out, headless.out);
    }
}

TEST_F(K4pgpcWindowTest, ScreenshotOfASheetWithoutADisplay) {
    const fs::path png = m_dir / "sheet.png";
    const Outcome r = K4pgpc("open 'PC Adapter(PROFIBUS)' --screenshot '" + png.string() + "'", "");
    EXPECT_EQ(r.code, 0) << r.out;
    std::ifstream in(png, std::ios::binary);
    std::string head(24, '\0');
    in.read(head.data(), 24);
    ASSERT_EQ(head.substr(1, 3), "PNG");
    auto be32 = [&](int at) {
        return (static_cast<unsigned char>(head[at]) << 24) |
               (static_cast<unsigned char>(head[at + 1]) << 16) |
               (static_cast<unsigned char>(head[at + 2]) << 8) | static_cast<unsigned char>(head[at + 3]);
    };
    EXPECT_GT(be32(16), 300); // the sheet, not an empty window
    EXPECT_GT(be32(20), 200);

    // Qt's own options are Qt's: -platform wins over a DISPLAY that names no server.
    const fs::path styled = m_dir / "styled.png";
    const Outcome q = K4pgpc("-platform offscreen -style fusion open 'PC Adapter(MPI)' --screenshot '" +
                                 styled.string() + "'",
                             "DISPLAY=" + AbsentDisplay(), true);
    EXPECT_EQ(q.code, 0) << q.out;
    EXPECT_TRUE(fs::file_size(styled) > 1000) << q.out;
}

TEST_F(K4pgpcWindowTest, WithoutADisplayTheListIsPrintedAndTheProgramEnds) {
    const Outcome r = K4pgpc("", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("PC Adapter(PROFIBUS)\tL2\t*KVRB140"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("xvfb-run"), std::string::npos) << r.out;
    // The hint is a command that works as printed: the program under a name the shell finds.
    const std::string hint = r.out.substr(r.out.find("xvfb-run -a ") + 12);
    const std::string program = hint.substr(0, hint.find('\n'));
    EXPECT_EQ(program, K4PGPC_PATH);
    EXPECT_EQ(::access(program.c_str(), X_OK), 0);
    // A sheet in a window needs a display too: it says so instead of waiting for one.
    const Outcome open = K4pgpc("open 'PC Adapter(PROFIBUS)'", "");
    EXPECT_EQ(open.code, 1);
}

TEST_F(K4pgpcWindowTest, OpenAndHelpOnTheCommandLine) {
    const std::string absent = AbsentDisplay();
    const std::string noServer = "DISPLAY=" + absent;
    const std::string noServerSays = "k4pgpc: the display \"" + absent + "\" (DISPLAY) does not answer";
    struct Case {
        const char* args;
        const char* display;
        int code;
        const char* says;             // a part of what it prints (both streams)
        const char* before = nullptr; // k4pgpc commands that prepare the registry
    } cases[] = {
        {"open 'No Such Device'", "QT_QPA_PLATFORM=offscreen", 1, "no logical device \"No Such Device\""},
        {"open --help", "", 0, "open DEVICE shows the property sheet"},
        {"--help", "", 0, "the access point list in a window"},
        {"--help", "", 0, "k4pgpc open [DEVICE]"},
        {"--help", "", 0, "run DEVICE"},               // and the command line's commands
        {"-style fusion --help", "", 0, "run DEVICE"}, // Qt's options are not commands
        // A display that names no X server: one clear line, not Qt's abort.
        {"", noServer.c_str(), 1, noServerSays.c_str()},
        {"open 'PC Adapter(PROFIBUS)'", noServer.c_str(), 1, "does not answer"},
        // An access point that the module has no page for says so.
        {"open Odd", "QT_QPA_PLATFORM=offscreen", 1,
         "\"Odd\" has no property pages: its network type \"TOKENRING\"",
         "add Odd --template 'PC Adapter(MPI)';set Odd CP_TYPE TOKENRING --force;set Odd DeviceID x --force"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.args) + " " + c.display);
        const Outcome r = K4pgpc(c.args, c.display, true, c.before);
        EXPECT_EQ(r.code, c.code) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("Aborted"), std::string::npos) << r.out;
        EXPECT_EQ(r.out.find("could not connect to display"), std::string::npos) << r.out;
    }
}

} // namespace
