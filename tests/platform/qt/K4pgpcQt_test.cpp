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

namespace fs = std::filesystem;

namespace {

fs::path Source() {
    const char* root = std::getenv("K4_TEST_SOURCE_DIR");
    return fs::path(root != nullptr ? root : ".");
}

struct Outcome {
    int code = -1;
    std::string out;
};

class K4pgpcWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/k4pgpcqt_XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        // The trace objects the programs made under the test's prefix stay in /dev/shm otherwise.
        const std::string prefix = m_dir.filename().string();
        for (const auto& entry : fs::directory_iterator("/dev/shm", ec))
            if (entry.path().filename().string().rfind(prefix, 0) == 0)
                fs::remove(entry.path(), ec);
        fs::remove_all(m_dir, ec);
    }

    // One k4pgpc on a fresh registry; display: the environment that decides about the window.
    Outcome K4pgpc(const std::string& args, const std::string& display) {
        const fs::path reg = m_dir / ("registry" + std::to_string(++m_runs) + ".db");
        const std::string cmd =
            "env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM " + display + " K4_REGISTRY='" +
            reg.string() + "' K4_DEBUG_OUTPUT='" + (m_dir / "debug.txt").string() + "' K4_SHM_PREFIX='" +
            m_dir.filename().string() + "' timeout 60 '" K4PGPC_PATH "' " + args + " 2>/dev/null";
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
        const std::string script = (Source() / "tests" / "platform" / "qt" / "scenarios" / c.script).string();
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
}

TEST_F(K4pgpcWindowTest, WithoutADisplayTheListIsPrintedAndTheProgramEnds) {
    const Outcome r = K4pgpc("", "");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.out.find("PC Adapter(PROFIBUS)\tL2\t*KVRB140"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("xvfb-run"), std::string::npos) << r.out;
    // A sheet in a window needs a display too: it says so instead of waiting for one.
    const Outcome open = K4pgpc("open 'PC Adapter(PROFIBUS)'", "");
    EXPECT_EQ(open.code, 1);
}

} // namespace
