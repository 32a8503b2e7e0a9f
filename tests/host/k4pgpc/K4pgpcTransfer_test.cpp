// Access points as files, duplicated and renamed: k4pgpc export and import as a user types them, and
// the transfer calls behind the window's Duplicate and Rename, each on a fresh registry.
#include <gtest/gtest.h>

#include <fstream>
#include <sys/stat.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcTransfer.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace {

using Json = nlohmann::ordered_json;
using Entries = std::map<std::string, std::string>;

// Runs each case two ways against the fixture's registry: as k4pgpc in a process of its own, and
// through K4PgpcTransfer and the store calls inside the test. What one side writes the other must
// see, so most cases act on one side and look from the other. Files go to m_dir. Show is the
// yardstick for "the same device": two devices are equal when their printed entries are.
class K4pgpcTransferTest : public ModuleFixture {
protected:
    // Error output is joined to standard output, so refusals can be looked up in Text() and lines.
    // A case that parses or counts the output also fails when an extra message appears.
    static RunResult Pgpc(const std::vector<std::string>& args) {
        std::string command = ShellCommand(K4PGPC_PATH, args);
        return RunCommand(command + " 2>&1");
    }
    // What `show` prints of a device, by kind and name ("value ts_adr" -> "\"0\"").
    static Entries Show(const std::string& device) {
        Entries all;
        for (const std::string& line : Pgpc({"show", device}).lines) {
            // The key ends at the second space: value ts_adr "0" gives the key value ts_adr and
            // the text "0" with its quotes. A line without a second space becomes both key and
            // text, since npos + 1 is 0, and so still takes part in a comparison.
            const auto second = line.find(' ', line.find(' ') + 1);
            all[line.substr(0, second)] = line.substr(second + 1);
        }
        return all;
    }
    std::string File(const char* name) const { return (m_dir / name).string(); }
    // Each call overwrites the same file, but the document is returned by value, so an earlier
    // result stays valid. The exit code is checked with EXPECT because ASSERT needs a function
    // that returns void; if no file was written, the parse throws and the test fails there.
    Json Exported(const std::string& device) {
        const std::string path = File("exported.json");
        const RunResult run = Pgpc({"export", device, path});
        EXPECT_EQ(run.exitCode, 0) << run.Text();
        std::ifstream in(path);
        return Json::parse(in);
    }
    std::string Write(const Json& doc, const char* name = "edited.json") {
        const std::string path = File(name);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before its path reaches k4pgpc.
        std::ofstream(path) << doc.dump(2);
        return path;
    }
    // ExistingName gives the name as it is stored, or an empty text when there is none; it ignores
    // case, and so does this check.
    static bool Exists(const std::string& device) { return !K4PgpcTransfer::ExistingName(device).empty(); }
};

TEST_F(K4pgpcTransferTest, EveryDefaultTemplateComesBackAsTheSameDevice) {
    const RunResult templates = Pgpc({"templates"});
    ASSERT_EQ(templates.exitCode, 0) << templates.Text();
    // With an empty list the loop below would check nothing and the test would still pass.
    ASSERT_FALSE(templates.lines.empty());
    for (const std::string& line : templates.lines) {
        const std::string device = line.substr(0, line.find('\t'));
        SCOPED_TRACE(device);
        // Window state and an open connection belong to this machine: they do not travel.
        ASSERT_EQ(KVCF_LogDeviceSetNdi(device.c_str(), "KVCF_Register#", "1"), 0);
        ASSERT_EQ(KVCF_LogDeviceSetNdi(device.c_str(), "OpenConnection", "true"), 0);
        const std::string path = File("ap.json");
        ASSERT_EQ(Pgpc({"export", device, path}).exitCode, 0);
        const std::string copy = device + " copy";
        const RunResult import = Pgpc({"import", path, "--as", copy});
        ASSERT_EQ(import.exitCode, 0) << import.Text();

        Entries original = Show(device), imported = Show(copy);
        EXPECT_EQ(imported.count("ndi KVCF_Register#"), 0u);
        EXPECT_EQ(imported.count("ndi OpenConnection"), 0u);
        // The two entries are taken out of the original only. A copy that carried them would
        // already have failed above and would differ here too.
        original.erase("ndi KVCF_Register#");
        original.erase("ndi OpenConnection");
        EXPECT_EQ(imported, original);
        // Two empty maps would be equal as well, and Show does not look at the exit code; the size
        // shows that real entries were compared.
        EXPECT_GT(imported.size(), 3u);
    }
}

TEST_F(K4pgpcTransferTest, TheFileNamesWhatItWasMadeWith) {
    const Json doc = Exported("PC Adapter(PROFIBUS)");
    EXPECT_EQ(doc["format"], "k4pgpc-access-point");
    EXPECT_EQ(doc["version"], 1);
    EXPECT_EQ(doc["name"], "PC Adapter(PROFIBUS)");
    EXPECT_EQ(doc["networkType"], "L2");
    EXPECT_EQ(doc["board"], "*KVRB140");
    EXPECT_EQ(doc["catalogVersion"], K4PgpcCatalogVersion());
    // rfind with position 0 can match only at the start, so a result of 0 means "begins with".
    EXPECT_EQ(doc["catalogVersion"].get<std::string>().rfind("fnv1a64:", 0), 0u);
    EXPECT_EQ(doc["values"]["baudrate"], "3");
    // This entry keeps the exported name even in a copy: the round trip above compares it too, so
    // an import under another name leaves it as it stands.
    EXPECT_EQ(doc["ndi"]["DefLogDevice"], "PC Adapter(PROFIBUS)");
    // Standard output without a file gives the same document.
    const RunResult out = Pgpc({"export", "PC Adapter(PROFIBUS)"});
    // An ordered_json compares its members in order, so both ways of exporting must also write the
    // keys in the same sequence.
    EXPECT_EQ(Json::parse(out.Text()), doc);
}

TEST_F(K4pgpcTransferTest, ARefusedValueIsNamedWithItsReasonAndNothingIsWritten) {
    // 3 Mbit/s is a PROFIBUS rate the PC adapter cannot run: the file's board decides, not the
    // network type alone. The second file breaks the address range too.
    Json doc = Exported("PC Adapter(PROFIBUS)");
    doc["values"]["baudrate"] = "8";
    // Written before the address is changed, so one.json holds one bad value and two.json holds
    // both.
    const std::string oneBad = Write(doc, "one.json");
    doc["values"]["ts_adr"] = "200";
    const std::string twoBad = Write(doc, "two.json");

    const RunResult one = Pgpc({"import", oneBad, "--as", "Line 3"});
    EXPECT_EQ(one.exitCode, 1) << one.Text();
    EXPECT_TRUE(one.Has("k4pgpc: \"Line 3\" not imported, nothing written: 1 value refused")) << one.Text();
    EXPECT_TRUE(one.HasPrefix("  baudrate \"8\": not one of the choices for this network type and board:"))
        << one.Text();
    EXPECT_FALSE(Exists("Line 3"));
    std::string cpType;
    // Asks the store for a single value besides looking for the name, so that a device written in
    // part is noticed.
    EXPECT_NE(LogDeviceGetValue("Line 3", "CP_TYPE", cpType), 0) << "written before the refusal: " << cpType;

    const RunResult two = Pgpc({"import", twoBad, "--as", "Line 3"});
    EXPECT_EQ(two.exitCode, 1) << two.Text();
    // The count of 2 shows that checking goes on after the first refused value, so the user sees
    // them all in one run.
    EXPECT_TRUE(two.Has("k4pgpc: \"Line 3\" not imported, nothing written: 2 values refused")) << two.Text();
    EXPECT_TRUE(two.Has("  ts_adr \"200\": not a whole number from 0 to 126")) << two.Text();
    EXPECT_FALSE(Exists("Line 3"));

    // A board this catalog does not know would let every value through unchecked.
    doc = Exported("PC Adapter(PROFIBUS)");
    // The board stands twice in the file, here and as the value DeviceID. Both are changed so that
    // the file does not contradict itself, which for networkType and CP_TYPE is a refusal of its
    // own.
    doc["board"] = "*KVRB999";
    doc["values"]["DeviceID"] = "*KVRB999";
    const RunResult board = Pgpc({"import", Write(doc, "board.json"), "--as", "Line 3"});
    EXPECT_EQ(board.exitCode, 1) << board.Text();
    EXPECT_TRUE(board.Has("  DeviceID \"*KVRB999\": not a board of this machine's catalog")) << board.Text();
    EXPECT_FALSE(Exists("Line 3"));

    // Over an existing device the refusal leaves it as it was, even with --replace.
    const Entries before = Show("PC Adapter(PROFIBUS)");
    // Without --as the name comes from the file, which is the existing device itself.
    EXPECT_EQ(Pgpc({"import", twoBad, "--replace"}).exitCode, 1);
    EXPECT_EQ(Show("PC Adapter(PROFIBUS)"), before);
}

TEST_F(K4pgpcTransferTest, AnExistingNameNeedsReplaceWhichLeavesNoOldValueBehind) {
    Json doc = Exported("PC Adapter(MPI)");
    doc["values"]["ts_adr"] = "5";
    const std::string path = Write(doc);
    // Set after the export, so the file does not hold it. If --replace merged the file into the
    // old device, this value would survive.
    ASSERT_EQ(LogDeviceSetValue("PC Adapter(MPI)", "only_here", "x"), 0);

    const RunResult refused = Pgpc({"import", path});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(
        refused.HasPrefix("k4pgpc: \"PC Adapter(MPI)\" not imported: the access point \"PC Adapter(MPI)\" "
                          "exists already (--replace"))
        << refused.Text();
    // The file says 5 and the store still says 0: the refusal came before any write. The quotes
    // belong to the text that show prints.
    EXPECT_EQ(Show("PC Adapter(MPI)")["value ts_adr"], "\"0\"");
    // Names ignore case, as the registry's keys do.
    EXPECT_EQ(Pgpc({"import", path, "--as", "pc adapter(mpi)"}).exitCode, 1);

    const RunResult replaced = Pgpc({"import", path, "--replace"});
    EXPECT_EQ(replaced.exitCode, 0) << replaced.Text();
    const Entries now = Show("PC Adapter(MPI)");
    EXPECT_EQ(now.at("value ts_adr"), "\"5\"");
    EXPECT_EQ(now.count("value only_here"), 0u);

    // A device with an open connection is not replaced under it.
    ASSERT_EQ(KVCF_LogDeviceSetNdi("PC Adapter(MPI)", "OpenConnection", "true"), 0);
    const RunResult open = Pgpc({"import", path, "--replace"});
    EXPECT_EQ(open.exitCode, 1);
    EXPECT_TRUE(open.HasPrefix(
        "k4pgpc: \"PC Adapter(MPI)\" not imported: \"PC Adapter(MPI)\" has an open connection"))
        << open.Text();
}

TEST_F(K4pgpcTransferTest, FilesThatCannotBeImportedSaySoInOneLine) {
    const Json good = Exported("PC Adapter(PPI)");
    struct Case {
        const char* what;
        std::string text;
        const char* line; // the end of the one line of the output
    };
    // Each copy is broken in one place only, so each expected message belongs to one fault.
    Json newer = good, unknown = good, noCpType = good, contradiction = good, listValue = good,
         foreign = good;
    newer["version"] = 2;
    unknown["valeus"] = Json::object();
    noCpType["values"].erase("CP_TYPE");
    contradiction["networkType"] = "MPI";
    listValue["values"]["ts_adr"] = Json::array({1, 2});
    foreign.erase("format");
    // The position counts from 1: in the third line two spaces, the nine characters of "version"
    // with its quotes and one space come first, so the unexpected 1 is in column 13.
    const Case cases[] = {
        {"newer version", newer.dump(),
         "written in format version 2 by a newer k4pgpc; this k4pgpc reads format version 1 and older: use a "
         "newer k4pgpc to import it"},
        {"not JSON", "{\n  \"format\": \"k4pgpc-access-point\",\n  \"version\" 1\n}",
         "not JSON (line 3, column 13): syntax error: unexpected '1'; expected ':' after a member name"},
        {"unknown key", unknown.dump(), "unknown key \"valeus\" (format version 1)"},
        {"no CP_TYPE", noCpType.dump(), "the values lack CP_TYPE"},
        {"contradiction", contradiction.dump(),
         "\"networkType\" is \"MPI\" but the value CP_TYPE is \"PPI\""},
        {"a list as value", listValue.dump(), "values/ts_adr: a text is expected, not array"},
        {"another file", foreign.dump(),
         "not an access point file: it lacks \"format\": \"k4pgpc-access-point\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = File("case.json");
        std::ofstream(path) << c.text;
        const RunResult run = Pgpc({"import", path, "--as", "From file"});
        EXPECT_EQ(run.exitCode, 1) << run.Text();
        // Must hold before lines[0] is read; it also keeps the refusal to a single line.
        ASSERT_EQ(run.lines.size(), 1u) << run.Text();
        EXPECT_EQ(run.lines[0], "k4pgpc: \"" + path + "\": " + c.line);
        EXPECT_FALSE(Exists("From file"));
    }
    // Read by the one JSON reader and only from a regular file: no abort, no stack overflow, no
    // hang on a FIFO, no unbounded growth on /dev/zero.
    const std::string fifo = File("ap.fifo");
    // Nobody opens the FIFO for writing, so a plain open for reading would block and the test
    // would hang instead of failing.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct {
        std::string path;
        std::string line;
    } hostile[] = {
        {File("overflow.json"), "not JSON (line 1, column 7): number overflow parsing '1e999'"},
        {File("deep.json"), "not JSON: at /values/0/0/0/"},
        {fifo, "not a regular file"},
        {"/dev/zero", "not a regular file"},
    };
    // 1e999 is beyond the range of a double, whose largest value is about 1.8e308. The number
    // begins at column 7, after the brace, the four characters of the quoted name and the colon.
    std::ofstream(File("overflow.json")) << R"({"_n":1e999})";
    std::ofstream(File("deep.json")) << R"({"values":)" + std::string(50000, '[');
    for (const auto& c : hostile) {
        SCOPED_TRACE(c.path);
        const RunResult run = Pgpc({"import", c.path, "--as", "From file"});
        EXPECT_EQ(run.exitCode, 1) << run.Text();
        ASSERT_EQ(run.lines.size(), 1u) << run.Text();
        // Only the beginning is compared, because the message for the deep file goes on after the
        // path given here.
        EXPECT_EQ(run.lines[0].rfind("k4pgpc: \"" + c.path + "\": " + c.line, 0), 0u) << run.lines[0];
    }
    EXPECT_EQ(Pgpc({"import", File("missing.json")}).exitCode, 1);
    // at(0) throws when there is no output, so the test fails instead of reading past the end.
    EXPECT_EQ(Pgpc({"import", m_dir.string()}).lines.at(0),
              "k4pgpc: \"" + m_dir.string() + "\" is a folder, not a file");
    EXPECT_EQ(Pgpc({"export", "No such device", File("x.json")}).lines.at(0),
              "k4pgpc: no access point \"No such device\"; nothing exported");
    // An export that fails must not leave an empty file behind.
    EXPECT_FALSE(std::filesystem::exists(File("x.json")));
}

TEST_F(K4pgpcTransferTest, DuplicateMakesAnEqualDeviceUnderANewName) {
    ASSERT_EQ(LogDeviceSetValue("PC Adapter(PPI)", "ts_adr", "7"), 0);
    ASSERT_EQ(KVCF_LogDeviceSetNdi("PC Adapter(PPI)", "KVCF_Register#", "1"), 0);
    const K4PgpcTransferResult made = K4PgpcTransfer::Duplicate("PC Adapter(PPI)", "PPI 2");
    ASSERT_TRUE(made.ok) << made.message;
    Entries original = Show("PC Adapter(PPI)");
    original.erase("ndi KVCF_Register#");
    // Show reads from another process, so the duplicate must be in the registry file by the time
    // the call returns.
    EXPECT_EQ(Show("PPI 2"), original);

    const K4PgpcTransferResult again = K4PgpcTransfer::Duplicate("PC Adapter(PPI)", "ppi 2");
    EXPECT_FALSE(again.ok);
    EXPECT_TRUE(again.nameTaken);
    // The message gives the stored spelling, not the "ppi 2" that was asked for.
    EXPECT_EQ(again.message, "the access point \"PPI 2\" exists already");
    EXPECT_EQ(K4PgpcTransfer::Duplicate("PC Adapter(PPI)", "a\\b").message,
              "\"a\\b\" cannot be used: a name of an access point cannot hold a backslash (\\)");
}

TEST_F(K4pgpcTransferTest, RenameMovesEverythingAndLeavesNoOldName) {
    ASSERT_EQ(KVCF_LogDeviceSetNdi("PC Adapter(MPI)", "KVCF_Register#", "1"), 0);
    const Entries before = Show("PC Adapter(MPI)");

    ASSERT_TRUE(K4PgpcTransfer::Rename("PC Adapter(MPI)", "Bench MPI").ok);
    EXPECT_FALSE(Exists("PC Adapter(MPI)"));
    EXPECT_EQ(Show("Bench MPI"), before); // its window state moves with it
    // Only the case changes: the same key, nothing lost.
    ASSERT_TRUE(K4PgpcTransfer::Rename("Bench MPI", "BENCH MPI").ok);
    EXPECT_EQ(K4PgpcTransfer::ExistingName("bench mpi"), "BENCH MPI");
    // Both spellings are one key. A rename that copied and then deleted the old name would delete
    // its own copy, and this comparison would show the loss.
    EXPECT_EQ(Show("BENCH MPI"), before);

    const K4PgpcTransferResult taken = K4PgpcTransfer::Rename("BENCH MPI", "PC Adapter(PPI)");
    EXPECT_TRUE(taken.nameTaken);
    // Set only now, because the mark would have stopped the renames above.
    ASSERT_EQ(KVCF_LogDeviceSetNdi("BENCH MPI", "OpenConnection", "true"), 0);
    EXPECT_EQ(K4PgpcTransfer::Rename("BENCH MPI", "Other").message,
              "\"BENCH MPI\" has an open connection (OpenConnection true); close the connection first");
    EXPECT_TRUE(Exists("BENCH MPI"));
    EXPECT_FALSE(Exists("Other"));
}

TEST_F(K4pgpcTransferTest, RenameAndDuplicateOnTheCommandLineWithTheWindowsNamingRule) {
    // The name a copy gets without one: the window's proposal, the first free "NAME (n)".
    RunResult run = Pgpc({"duplicate", "PC Adapter(PPI)"});
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_EQ(run.Text(), "duplicated \"PC Adapter(PPI)\" as \"PC Adapter(PPI) (2)\"\n");
    // The number starts at 2 and goes up to the first free one: (2) was just taken, so (3) is
    // next.
    EXPECT_EQ(K4PgpcTransfer::FreeName("PC Adapter(PPI)"), "PC Adapter(PPI) (3)");
    EXPECT_EQ(K4PgpcTransfer::FreeName("Bench"), "Bench") << "a free name is proposed as it is";
    run = Pgpc({"duplicate", "PC Adapter(PPI)", "PPI bench"});
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    // at() throws for a missing entry, so two failed runs of show cannot pass as equal.
    EXPECT_EQ(Show("PPI bench").at("value ts_adr"), Show("PC Adapter(PPI)").at("value ts_adr"));

    run = Pgpc({"rename", "PPI bench", "PPI lab"});
    EXPECT_EQ(run.exitCode, 0) << run.Text();
    EXPECT_FALSE(Exists("PPI bench"));
    EXPECT_TRUE(Exists("PPI lab"));

    // Refusals name the reason and change nothing; a wrong command line gets the usage.
    struct Refusal {
        std::vector<std::string> args;
        // 1 is a refused action, 2 a command line that cannot be understood.
        int exitCode;
        const char* says;
    };
    const Refusal refusals[] = {
        {{"rename", "PPI lab", "PC Adapter(MPI)"}, 1, "the access point \"PC Adapter(MPI)\" exists already"},
        {{"rename", "Nobody", "X"}, 1, "no access point \"Nobody\""},
        {{"duplicate", "Nobody"}, 1, "no access point \"Nobody\""},
        {{"duplicate", "PPI lab", "a\\b"}, 1, "cannot hold a backslash"},
        {{"rename", "PPI lab"}, 2, "usage: k4pgpc rename DEVICE NEWNAME"},
    };
    for (const Refusal& r : refusals) {
        run = Pgpc(r.args);
        EXPECT_EQ(run.exitCode, r.exitCode) << run.Text();
        EXPECT_NE(run.Text().find(r.says), std::string::npos) << run.Text();
    }
    EXPECT_TRUE(Exists("PPI lab"));
    EXPECT_FALSE(Exists("X"));
}

TEST_F(K4pgpcTransferTest, RunOfADeviceWithoutPagesFails) {
    // The device has both identity values, so what fails is the network type, for which there are
    // no pages.
    ASSERT_EQ(K4StoreCreateDevice("Odd"), 0);
    ASSERT_EQ(LogDeviceSetValue("Odd", "CP_TYPE", "TOKENRING"), 0);
    ASSERT_EQ(LogDeviceSetValue("Odd", "DeviceID", "*NONE"), 0);
    const RunResult run = Pgpc({"run", "Odd"});
    EXPECT_EQ(run.exitCode, 1) << run.Text();
    // The failure shows in the printed result as well as in the exit code, so a script can rely on
    // either.
    EXPECT_NE(run.Text().find("result -1"), std::string::npos) << run.Text();
    EXPECT_NE(run.Text().find("\"Odd\" has no property pages: its network type \"TOKENRING\""),
              std::string::npos)
        << run.Text();
}

} // namespace
