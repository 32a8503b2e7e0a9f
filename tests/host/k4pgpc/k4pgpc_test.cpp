// k4pgpc on the command line as a user types it: listing, showing and editing logical devices, the
// help of every command, the exit codes, and a run whose module cannot be loaded.
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/Registry.h"
#include "platform/win/SystemKeys.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace fs = std::filesystem;

namespace {

class K4pgpcTest : public ModuleFixture {
protected:
    // k4pgpc with its arguments, each quoted for the shell; standard error joins the output.
    static RunResult Pgpc(const std::vector<std::string>& args, const char* program = K4PGPC_PATH) {
        std::string command = std::string("'") + program + "'";
        for (const std::string& arg : args)
            command += " '" + arg + "'";
        return RunCommand(command + " 2>&1");
    }
    static std::string Value(const char* device, const char* name) {
        std::string value;
        return LogDeviceGetValue(device, name, value) == 0 ? value : "(none)";
    }
    static std::string Ndi(const char* device, const char* name) {
        std::string value;
        return KVCF_LogDeviceGetNdi(device, name, value) == 0 ? value : "(none)";
    }
};

TEST_F(K4pgpcTest, ListAndTemplatesNameTheNetworkTypeAndBoard) {
    const RunResult list = Pgpc({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.Text();
    // A new registry gets one device per template.
    EXPECT_TRUE(list.Has("PC Adapter(PPI)\tPPI\t*KVRB140")) << list.Text();
    EXPECT_TRUE(list.Has("PROFIBUS card(PROFIBUS)\tL2\t*KVRB150")) << list.Text();
    EXPECT_TRUE(list.Has("PC/QS adapter(MPI)\tMPI\t*KVRB111")) << list.Text();

    const RunResult templates = Pgpc({"templates"});
    EXPECT_EQ(templates.exitCode, 0) << templates.Text();
    EXPECT_TRUE(templates.Has("PC Adapter(PROFIBUS)\tL2\t*KVRB140")) << templates.Text();
    EXPECT_EQ(templates.lines.size(), list.lines.size());
}

TEST_F(K4pgpcTest, AddSetShowAndRemoveADevice) {
    const char* device = "My PPI";
    EXPECT_EQ(Pgpc({"add", device, "--template", "PC Adapter(PPI)"}).exitCode, 0);
    EXPECT_EQ(Value(device, "CP_TYPE"), "PPI");
    EXPECT_EQ(Ndi(device, "DefLogDevice"), "PC Adapter(PPI)"); // so that Default finds its template

    EXPECT_EQ(Pgpc({"set", device, "ts_adr", "5"}).exitCode, 0);
    EXPECT_EQ(Pgpc({"setndi", device, "OpenConnection", "true"}).exitCode, 0);
    EXPECT_EQ(Value(device, "ts_adr"), "5");
    EXPECT_EQ(Ndi(device, "OpenConnection"), "true");

    const RunResult show = Pgpc({"show", device});
    EXPECT_EQ(show.exitCode, 0) << show.Text();
    EXPECT_TRUE(show.Has("value ts_adr \"5\"")) << show.Text();
    EXPECT_TRUE(show.Has("value CP_TYPE \"PPI\"")) << show.Text();
    EXPECT_TRUE(show.Has("ndi OpenConnection \"true\"")) << show.Text();
    // Values come before the device entries.
    EXPECT_EQ(show.lines.front().rfind("value ", 0), 0u) << show.Text();
    EXPECT_EQ(show.lines.back().rfind("ndi ", 0), 0u) << show.Text();

    EXPECT_TRUE(Pgpc({"list"}).HasPrefix("My PPI\tPPI\t"));
    // The open connection that setndi marked keeps it, unless forced.
    EXPECT_EQ(Pgpc({"remove", device}).exitCode, 1);
    EXPECT_EQ(Value(device, "CP_TYPE"), "PPI");
    EXPECT_EQ(Pgpc({"remove", device, "--force"}).exitCode, 0);
    EXPECT_EQ(Value(device, "CP_TYPE"), "(none)");
    EXPECT_FALSE(Pgpc({"list"}).HasPrefix("My PPI\t"));
}

// Names made through the registry itself may hold a tab or a line end: the list writes such a
// field quoted and escaped, so every device stays one line of three fields; --json gives the
// same devices as one array.
TEST_F(K4pgpcTest, ListKeepsOneLinePerDeviceAndGivesJson) {
    ASSERT_EQ(Pgpc({"list"}).exitCode, 0);
    for (const char* name : {"Tab\there", "Zwei\nZeilen", "\"Anf\u00fchrung"}) {
        HKEY key = nullptr;
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, (std::string(kLogDevicesKey) + "\\" + name).c_str(), 0,
                                  nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
                  ERROR_SUCCESS);
        ASSERT_EQ(RegSetValueExA(key, "CP_TYPE", 0, REG_SZ, reinterpret_cast<const BYTE*>("MPI"), 4),
                  ERROR_SUCCESS);
        RegCloseKey(key);
    }
    const RunResult list = Pgpc({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.Text();
    EXPECT_TRUE(list.Has("\"Tab\\there\"\tMPI\t")) << list.Text();
    EXPECT_TRUE(list.Has("\"Zwei\\nZeilen\"\tMPI\t")) << list.Text();
    EXPECT_TRUE(list.Has("\"\\\"Anf\u00fchrung\"\tMPI\t")) << list.Text();
    EXPECT_TRUE(list.Has("PC Adapter(PPI)\tPPI\t*KVRB140")) << list.Text();
    for (const std::string& line : list.lines)
        EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 2) << line;

    const RunResult json = Pgpc({"list", "--json"});
    EXPECT_EQ(json.exitCode, 0) << json.Text();
    EXPECT_TRUE(json.Has("    \"name\": \"Tab\\there\",")) << json.Text();
    EXPECT_TRUE(json.Has("    \"name\": \"Zwei\\nZeilen\",")) << json.Text();
    EXPECT_TRUE(json.Has("    \"name\": \"PC Adapter(PPI)\",")) << json.Text();
    EXPECT_TRUE(json.Has("    \"DeviceID\": \"*KVRB140\"")) << json.Text();
}

// The commands of one device find it by its key, in any case as the registry's names are; a
// name that would reach below another device's key finds nothing.
TEST_F(K4pgpcTest, OneDeviceIsFoundByItsKeyInAnyCase) {
    const RunResult show = Pgpc({"show", "pc adapter(ppi)"});
    EXPECT_EQ(show.exitCode, 0) << show.Text();
    EXPECT_TRUE(show.Has("value CP_TYPE \"PPI\"")) << show.Text();
    const RunResult exported = Pgpc({"export", "PC ADAPTER(PPI)", "-"});
    EXPECT_EQ(exported.exitCode, 0) << exported.Text();
    EXPECT_NE(exported.Text().find("\"PC Adapter(PPI)\""), std::string::npos) << exported.Text();
    EXPECT_EQ(Pgpc({"show", "PC Adapter(PPI)\\Ndi"}).exitCode, 1);
    EXPECT_EQ(Pgpc({"set", "PC Adapter(PPI)\\Ndi", "ts_adr", "3"}).exitCode, 1);
}

TEST_F(K4pgpcTest, WrongInputIsRefusedWithItsExitCode) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* message; // the beginning of a line of the output
    };
    const Case cases[] = {
        {{"show", "No such device"}, 1, "k4pgpc: no logical device \"No such device\""},
        {{"set", "No such device", "ts_adr", "1"}, 1, "k4pgpc: no logical device"},
        {{"setndi", "No such device", "OpenConnection", "true"}, 1, "k4pgpc: no logical device"},
        {{"remove", "No such device"}, 1, "k4pgpc: no logical device"},
        {{"add", "PC Adapter(PPI)", "--template", "PC Adapter(PPI)"}, 1, "k4pgpc: the logical device"},
        {{"add", "New", "--template", "No such template"}, 1, "k4pgpc: no template \"No such template\""},
        // A device name is one key name: the store refuses the others and nothing is written.
        {{"add", "a\\b", "--template", "PC Adapter(PPI)"},
         1,
         "k4pgpc: \"a\\\\b\" cannot name a logical device: a name must not contain a backslash"},
        {{"add", "", "--template", "PC Adapter(PPI)"},
         1,
         "k4pgpc: \"\" cannot name a logical device: the name is empty"},
        {{"add", std::string(256, 'n'), "--template", "PC Adapter(PPI)"}, 1, "k4pgpc: \"nnn"},
        {{"run", "PC Adapter(PPI)", "--script", "/tmp"},
         2,
         "k4pgpc: the script \"/tmp\" is a folder, not a file"},
        {{"set", "PC Adapter(PPI)", "ts_adr"}, 2, "usage: k4pgpc set DEVICE NAME VALUE"},
        {{"add", "New", "PC Adapter(PPI)"}, 2, "usage: k4pgpc add DEVICE --template TEMPLATE"},
        {{"list", "extra"}, 2, "usage: k4pgpc list"},
        {{"run"}, 2, ""},
        {{"run", "PC Adapter(PPI)", "--script", "/nonexistent/script.k4s"},
         2,
         "k4pgpc: cannot read the script"},
        {{"run", "PC Adapter(PPI)", "--colour"}, 2, ""},
        {{"frobnicate"}, 2, "k4pgpc: unknown command \"frobnicate\""},
    };
    for (const Case& c : cases) {
        std::string all;
        for (const std::string& a : c.args)
            all += "'" + a + "' ";
        SCOPED_TRACE(all);
        const RunResult run = Pgpc(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.Text();
        EXPECT_TRUE(run.HasPrefix(c.message)) << run.Text();
    }
    EXPECT_EQ(Value("PC Adapter(PPI)", "ts_adr"), "0");
    EXPECT_EQ(Value("New", "CP_TYPE"), "(none)");
    EXPECT_EQ(Value("a\\b", "CP_TYPE"), "(none)");
}

TEST_F(K4pgpcTest, AnUnusableRegistryIsSaidNotListedAsEmpty) {
    const std::string text = "a text file, not a registry\n";
    std::ofstream(m_dir / "text.db") << text;
    ::mkfifo((m_dir / "fifo.db").c_str(), 0600);
    for (const char* file : {"text.db", "fifo.db"}) {
        SCOPED_TRACE(file);
        // Run with a time limit: a FIFO used to hang every command.
        const RunResult run = RunCommand("K4_REGISTRY='" + (m_dir / file).string() + "' timeout 20 '" +
                                         K4PGPC_PATH + "' list 2>&1");
        EXPECT_EQ(run.exitCode, 1) << run.Text();
        EXPECT_TRUE(
            run.HasPrefix("k4pgpc: the logical devices cannot be read from the registry (status 1009)"))
            << run.Text();
    }
}

TEST_F(K4pgpcTest, AKeyNameTooLongForADeviceHidesNoDeviceAfterIt) {
    ASSERT_EQ(Pgpc({"list"}).exitCode, 0);
    K4RegistryReset();
    // Such a key can no longer be made through the registry; an older file may hold one.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(m_env.registryFile().c_str(), &db), SQLITE_OK);
    const std::string parent = "software\\korvant\\norix\\logdevices";
    const std::string name(300, 'A');
    const std::string sql = "INSERT INTO keys(root, lpath, path, lparent, name) VALUES(2, '" + parent + "\\" +
                            std::string(300, 'a') + "', 'SOFTWARE\\Korvant\\Norix\\LogDevices\\" + name +
                            "', '" + parent + "', '" + name + "')";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    const RunResult list = Pgpc({"list"});
    EXPECT_EQ(list.exitCode, 0) << list.Text();
    EXPECT_TRUE(list.Has("PC Adapter(PPI)\tPPI\t*KVRB140")) << list.Text();
    EXPECT_EQ(Pgpc({"show", "PC Adapter(PPI)"}).exitCode, 0);
}

TEST_F(K4pgpcTest, EveryCommandExplainsItself) {
    const std::pair<const char*, const char*> commands[] = {
        {"list", "usage: k4pgpc list [--json]"},
        {"show", "usage: k4pgpc show DEVICE"},
        {"set", "usage: k4pgpc set DEVICE NAME VALUE [--force]"},
        {"setndi", "usage: k4pgpc setndi DEVICE NAME VALUE"},
        {"add", "usage: k4pgpc add DEVICE --template TEMPLATE"},
        {"remove", "usage: k4pgpc remove DEVICE [--force]"},
        {"templates", "usage: k4pgpc templates"},
        {"run", "usage: k4pgpc run DEVICE [--caption TEXT] [--owner] [--script FILE|-]"},
    };
    for (auto [command, usage] : commands) {
        SCOPED_TRACE(command);
        // --help wins over missing or extra arguments and changes nothing.
        const RunResult help = Pgpc({command, "--help"});
        EXPECT_EQ(help.exitCode, 0) << help.Text();
        EXPECT_EQ(help.lines.at(0), usage) << help.Text();
        EXPECT_GE(help.lines.size(), 2u);
        EXPECT_EQ(Pgpc({command, "PC Adapter(PPI)", "-h"}).lines.at(0), usage);
    }
    const RunResult overview = Pgpc({"--help"});
    EXPECT_EQ(overview.exitCode, 0);
    for (auto [command, usage] : commands)
        EXPECT_TRUE(overview.Has(std::string("  ") + (usage + std::strlen("usage: k4pgpc "))))
            << command << "\n"
            << overview.Text();
}

TEST_F(K4pgpcTest, RunEndsWithOneWhenTheModuleCannotBeLoaded) {
    // A copy of the program in a tree of the installed layout, with the platform libraries in
    // their folder (found through the program's run path) and, under the module's name, a file
    // that is no library.
    const fs::path bin = m_dir / "bin";
    const fs::path lib = m_dir / "lib" / "k4epmpix";
    fs::create_directories(bin);
    fs::create_directories(lib);
    fs::copy_file(K4PGPC_PATH, bin / "k4pgpc");
    for (const auto& e :
         fs::directory_iterator(fs::path(K4PGPC_PATH).parent_path() / ".." / "lib" / "k4epmpix"))
        if (e.path().extension() == ".so" && e.path().filename() != "K4EPMPIX.so")
            fs::create_symlink(e.path(), lib / e.path().filename());
    std::ofstream(bin / "K4EPMPIX.so") << "no library\n";
    std::ofstream(lib / "K4EPMPIX.so") << "no library\n";
    const RunResult run = Pgpc({"run", "PC Adapter(PPI)"}, (bin / "k4pgpc").c_str());
    EXPECT_EQ(run.exitCode, 1) << run.Text();
    EXPECT_TRUE(run.HasPrefix("k4pgpc: cannot load K4EPMPIX.DLL")) << run.Text();
    EXPECT_FALSE(run.HasPrefix("result ")) << run.Text();
}

TEST_F(K4pgpcTest, RunReadsTheScriptFromStandardInputAndPrintsTheResultLast) {
    const RunResult run = RunCommand(std::string("printf 'tab 1\\nok\\n' | '") + K4PGPC_PATH +
                                     "' run 'PC Adapter(PPI)' --caption 'Eigenschaften' --script - 2>&1");
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_TRUE(run.Has(R"(page 1 "Local Connection" active)")) << run.Text();
    EXPECT_EQ(run.lines.back(), "result 1");
    EXPECT_EQ(Ndi("PC Adapter(PPI)", "KVCF_Register#"), "1");
}

} // namespace
