// The registry tool run as a program against a temporary registry: every command, the JSON round
// trip, and the refusals with exit code 1.
#include "platform/win/Registry.h"
#include "tests/K4TestEnvironment.h"

#include <sqlite3.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <csignal>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Runs the registry tool as a separate process through the shell and judges it by exit code,
// standard output and standard error. The fixture enters a test environment, and its runner quotes
// the arguments, redirects both streams into files there and reads them back. State passes between
// runs only through the registry, which K4_REGISTRY selects, and through files in the environment,
// so the order of commands within a test matters. Tests that redirect K4_REGISTRY do so for the
// runs that follow. The backup test also writes the registry directly from a forked child.
struct Outcome {
    int exit;
    std::string out;
    std::string err;
};

class K4regTest : public ::testing::Test {
protected:
    void SetUp() override {
        k4test::Options options;
        options.debugOutput = false;
        // A fatal failure here makes gtest skip the test body, so no command runs unless the
        // environment was entered.
        ASSERT_TRUE(m_env.enter("k4reg", options));
    }
    void TearDown() override { m_env.leave(); }

    // Every run overwrites the same two capture files, so their text is read into the result
    // before the next run can replace it. The exit code is -1 when the shell itself did not exit
    // normally.
    Outcome k4reg(std::initializer_list<std::string> args) {
        std::string cmd = "'" + std::string(K4REG_PROGRAM) + "'";
        for (const auto& a : args) {
            std::string quoted;
            // Inside single quotes the shell takes everything literally except the quote itself,
            // so that one is closed, escaped and reopened: it's becomes 'it'\''s'. Backslashes in
            // key paths therefore arrive unchanged.
            for (char c : a)
                quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
            cmd += " '" + quoted + "'";
        }
        cmd += " >'" + m_env.file("out") + "' 2>'" + m_env.file("err") + "' </dev/null";
        const int status = std::system(cmd.c_str());
        return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, m_env.read("out"), m_env.read("err")};
    }

    k4test::Environment m_env;
};

TEST_F(K4regTest, SetGetListDeleteExportImportRoundTrip) {
    const std::string dev = "HKLM\\SOFTWARE\\Korvant\\Norix\\LogDevices\\PC Adapter(MPI)";
    ASSERT_EQ(k4reg({"set", dev, "CP_TYPE", "MPI"}).exit, 0);
    // Hexadecimal input is stored as a number, so it comes back in decimal: 0x1F is 16 + 15 = 31.
    ASSERT_EQ(k4reg({"set", dev, "ts_adr", "0x1F", "--type", "dword"}).exit, 0);
    ASSERT_EQ(k4reg({"set", dev + "\\Ndi", "OpenConnection", "false"}).exit, 0);
    ASSERT_EQ(k4reg({"set", "HKCU\\Software\\Korvant\\Norix", "Language", "A"}).exit, 0);

    // Root, key and value name are all spelled differently from the set above; the lookup must
    // ignore case and accept the long root name.
    EXPECT_EQ(
        k4reg({"get", "hkey_local_machine\\software\\korvant\\norix\\logdevices\\pc adapter(mpi)", "TS_ADR"})
            .out,
        "31\n");
    // Subkeys come first, marked by a trailing backslash, then the values as name, type and data
    // separated by tabs. Names keep the spelling they were set with.
    EXPECT_EQ(k4reg({"list", dev}).out, "Ndi\\\nCP_TYPE\tREG_SZ\tMPI\nts_adr\tREG_DWORD\t31\n");

    const Outcome exported = k4reg({"export"});
    ASSERT_EQ(exported.exit, 0) << exported.err;
    EXPECT_NE(exported.out.find("\"path\": \"HKEY_CURRENT_USER\""), std::string::npos);
    // Saved before the deletions below, since the import at the end has to restore from it.
    m_env.write("saved.json", exported.out);
    // The computed port map is listed but never exported: it belongs to the machine.
    EXPECT_NE(k4reg({"list", "HKLM\\Hardware\\DeviceMap"}).out.find("SERIALCOMM\\"), std::string::npos);
    EXPECT_EQ(exported.out.find("SERIALCOMM"), std::string::npos) << exported.out;
    // One key: that key with its subkeys, nothing of the other root.
    const Outcome one = k4reg({"export", dev});
    ASSERT_EQ(one.exit, 0) << one.err;
    // The delimiter x is needed because the text contains a parenthesis followed by a quote, which
    // would end a plain raw string. The doubled backslashes are JSON's escapes.
    EXPECT_NE(one.out.find(
                  R"x("path": "HKEY_LOCAL_MACHINE\\SOFTWARE\\Korvant\\Norix\\LogDevices\\PC Adapter(MPI)")x"),
              std::string::npos)
        << one.out;
    EXPECT_NE(one.out.find(R"("name": "Ndi")"), std::string::npos) << one.out;
    EXPECT_EQ(one.out.find("HKEY_CURRENT_USER"), std::string::npos) << one.out;

    ASSERT_EQ(k4reg({"delete", dev, "ts_adr"}).exit, 0);
    EXPECT_EQ(k4reg({"list", dev}).out, "Ndi\\\nCP_TYPE\tREG_SZ\tMPI\n");
    // Deleting a key takes its whole subtree along, which the failing get of a value far below it
    // shows.
    ASSERT_EQ(k4reg({"delete", "HKLM\\SOFTWARE\\Korvant"}).exit, 0);
    const Outcome gone = k4reg({"get", dev, "CP_TYPE"});
    EXPECT_EQ(gone.exit, 1);
    EXPECT_NE(gone.err.find("not found"), std::string::npos) << gone.err;

    const Outcome imported = k4reg({"import", m_env.file("saved.json")});
    ASSERT_EQ(imported.exit, 0) << imported.err;
    // Compares the complete text, so the import must restore every exported key, type and
    // spelling, and the export must write them in a repeatable order.
    EXPECT_EQ(k4reg({"export"}).out, exported.out);
    EXPECT_EQ(k4reg({"get", dev + "\\NDI", "openconnection"}).out, "false\n");
}

TEST_F(K4regTest, RefusalsGoToStandardErrorWithExitOne) {
    m_env.write("broken.json", "{\"keys\": [");
    // The first key is valid and the fault sits in the second, so the message must point to
    // keys[1].values[0], counting from zero.
    m_env.write(
        "badtype.json",
        R"({"keys": [{"path": "HKLM\\SOFTWARE\\A", "values": [{"name": "x", "type": "sz", "data": "1"}]},
                                          {"path": "HKLM\\SOFTWARE\\B", "values": [{"name": "y", "type": "qword", "data": 1}]}]})");
    m_env.write("badroot.json", R"({"keys": [{"path": "HKEY_USERS\\X"}]})");
    // Well-formed, but the registry refuses the second key when it is written.
    m_env.write(
        "refused.json",
        R"({"keys": [{"path": "HKLM\\SOFTWARE\\C", "values": [{"name": "x", "type": "sz", "data": "1"}]},
                           {"path": "HKLM\\Hardware\\DeviceMap\\SerialComm", "values": [{"name": "\\Device\\ttyS9", "type": "sz", "data": "COM9"}]}]})");
    // An initializer_list only refers to its strings. Initialising this aggregate with braces
    // keeps them alive as long as the array; a constructor taking the list would not. The dword
    // case uses 4294967296, one more than 32 bits can hold.
    const struct {
        std::initializer_list<std::string> args;
        const char* message;
    } cases[] = {
        {{"get", "SOFTWARE\\X", "v"}, "is not a key"},
        {{"set", "HKLM\\SOFTWARE\\X", "v", "4294967296", "--type", "dword"}, "is not a dword"},
        {{"set", "HKLM\\SOFTWARE\\X", "v", "1", "--type", "qword"}, "--type must be"},
        {{"set", "HKLM\\SOFTWARE\\X", "v"}, "set needs"},
        {{"delete", "HKCU"}, "root"},
        {{"frobnicate"}, "unknown command"},
        {{"import", m_env.file("missing.json")}, "cannot be read"},
        {{"import", m_env.file("broken.json")}, "not JSON"},
        {{"import", m_env.file("badtype.json")}, "keys[1].values[0]"},
        {{"import", m_env.file("badroot.json")}, "keys[0].path"},
        {{"import", m_env.file("refused.json")}, "cannot be imported"},
        {{"set", "HKLM\\Hardware\\DeviceMap\\SerialComm", "\\Device\\ttyS0", "COM9"}, "access denied"},
    };
    for (const auto& c : cases) {
        const Outcome r = k4reg(c.args);
        EXPECT_EQ(r.exit, 1) << *c.args.begin() << " " << c.message;
        EXPECT_TRUE(r.out.empty()) << r.out;
        EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    }
    // A faulty import file writes nothing, not even the keys before the fault.
    EXPECT_EQ(k4reg({"list", "HKLM\\SOFTWARE\\A"}).exit, 1);
    // A's file fails while being read, but C's is well-formed and fails only at its second key, so
    // a first key already written must not remain either.
    EXPECT_EQ(k4reg({"list", "HKLM\\SOFTWARE\\C"}).exit, 1);

    // A registry file that is no database is named and left as it is.
    const std::string text = "a text file, not a registry\n";
    m_env.write("text.db", text);
    // Stays in force for the rest of the test, so the checks on the real registry have to come
    // before it.
    m_env.set("K4_REGISTRY", m_env.file("text.db"));
    // Covers one reading and one writing command, as either could damage the file on opening it.
    // The first entry spells out its type because nested braces alone give the loop nothing to
    // deduce from.
    for (std::initializer_list<std::string> args :
         {std::initializer_list<std::string>{"list", "HKLM\\SOFTWARE"},
          {"set", "HKLM\\SOFTWARE\\X", "v", "1"}}) {
        const Outcome r = k4reg(args);
        EXPECT_EQ(r.exit, 1);
        EXPECT_NE(r.err.find(m_env.file("text.db") + " is not a registry database"), std::string::npos)
            << r.err;
    }
    EXPECT_EQ(m_env.read("text.db"), text);
}

TEST_F(K4regTest, ImportKeepsTheRegistrysLimits) {
    // 30,000 levels would have overflowed the stack; now refused while reading, quickly.
    std::string deep = "{\"keys\": [{\"path\": \"HKLM\\\\SOFTWARE\", \"subkeys\": [";
    // Each round opens one object and one array, and the second loop closes them in pairs, so the
    // file is valid JSON and only its depth can be refused.
    for (int i = 0; i < 30000; ++i)
        deep += "{\"name\": \"d\", \"subkeys\": [";
    for (int i = 0; i < 30000; ++i)
        deep += "]}";
    deep += "]}]}";
    m_env.write("deep.json", deep);
    std::string path = "HKLM\\\\SOFTWARE";
    // SOFTWARE and 512 times d make 513 key names below the root, just past the limit. The four
    // backslashes become two in the file, which JSON reads as one.
    for (int i = 0; i < 512; ++i)
        path += "\\\\d";
    m_env.write("depth.json", "{\"keys\": [{\"path\": \"" + path + "\"}]}");
    // 256 characters, one over the limit for a key name; the next file's value name has 16384, one
    // over its own limit.
    m_env.write("longname.json",
                "{\"keys\": [{\"path\": \"HKLM\\\\SOFTWARE\\\\" + std::string(256, 'k') + "\"}]}");
    m_env.write("longvalue.json", "{\"keys\": [{\"path\": \"HKLM\\\\SOFTWARE\", \"values\": [{\"name\": \"" +
                                      std::string(16384, 'n') + "\", \"type\": \"sz\", \"data\": \"\"}]}]}");
    for (const auto& [file, message] : std::initializer_list<std::pair<const char*, const char*>>{
             {"deep.json", "nested deeper than a registry key can be"},
             {"depth.json", "deeper than 512 levels"},
             {"longname.json", "longer than 255 characters"},
             {"longvalue.json", "longer than 16383 characters"}}) {
        const Outcome r = k4reg({"import", m_env.file(file)});
        EXPECT_EQ(r.exit, 1) << file;
        EXPECT_NE(r.err.find(message), std::string::npos) << file << ": " << r.err;
    }
    // None of the four refused files may leave a subkey or value behind.
    EXPECT_EQ(k4reg({"list", "HKLM\\SOFTWARE"}).out, "");
}

TEST_F(K4regTest, ExportRefusesTextThatIsNotUtf8) {
    // As a registry file from Windows may hold it: "Gerät" in Windows-1252.
    for (const auto& [name, data] : std::initializer_list<std::pair<std::string, std::string>>{
             {"Ger\xe4t", "ok"}, {"Name", "Ger\xe4t"}}) {
        // The name lengths 5 and 4 give latin-5.db and latin-4.db. With a registry of its own, the
        // second case cannot fail merely because of the first one's bad name.
        m_env.set("K4_REGISTRY", m_env.file("latin-" + std::to_string(name.size()) + ".db"));
        // Storing the bytes succeeds; only the export refuses them, since JSON text has to be
        // UTF-8.
        ASSERT_EQ(k4reg({"set", "HKLM\\SOFTWARE\\Old", name, data}).exit, 0);
        const Outcome r = k4reg({"export"});
        EXPECT_EQ(r.exit, 1) << r.out;
        EXPECT_TRUE(r.out.empty());
        // The message names the value even when its data is at fault, and writes the byte 0xE4 as
        // the four characters \xe4, so the message itself stays readable.
        EXPECT_NE(r.err.find("HKEY_LOCAL_MACHINE\\SOFTWARE\\Old value '" +
                             (name == "Name" ? name : "Ger\\xe4t") + "'"),
                  std::string::npos)
            << r.err;
        EXPECT_NE(r.err.find("is not UTF-8"), std::string::npos) << r.err;
    }
}

// The copy is taken while another process commits as fast as it can: it opens on its own, without
// any side file, is whole, holds what was committed before it began, and replaces nothing.
TEST_F(K4regTest, BackupIsAConsistentCopyWhileAnotherProcessWrites) {
    const std::string key = "HKLM\\SOFTWARE\\Korvant\\Norix\\LogDevices\\X";
    ASSERT_EQ(k4reg({"set", key, "CP_TYPE", "MPI"}).exit, 0);
    const pid_t writer = ::fork();
    ASSERT_GE(writer, 0);
    if (writer == 0) {
        // The child never leaves this loop, so it cannot run on into the rest of the test; the
        // parent's SIGKILL ends it.
        for (DWORD n = 1;; ++n) {
            RegSetKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix\\LogDevices\\X", "n", REG_DWORD, &n,
                            sizeof n);
            // The names repeat after 500 rounds, so the registry keeps changing without growing
            // endlessly.
            const std::string v = "value " + std::to_string(n % 500);
            RegSetKeyValueA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix\\LogDevices\\X\\Many", v.c_str(),
                            REG_SZ, v.c_str(), static_cast<DWORD>(v.size() + 1));
        }
    }
    Outcome seen;
    // Until the writer's first commit the get fails with no output, so the exit code is tested
    // before std::stoul, which throws on empty text. Waiting for 200 makes sure that the writer is
    // well under way.
    do
        seen = k4reg({"get", key, "n"});
    while (seen.exit != 0 || std::stoul(seen.out) < 200);
    const Outcome backup = k4reg({"backup", m_env.file("copy.db")});
    ::kill(writer, SIGKILL);
    ::waitpid(writer, nullptr, 0);
    // Checked only after the writer has been killed and reaped: a failed assertion returns from
    // the test and would otherwise leave it running.
    ASSERT_EQ(backup.exit, 0) << backup.err;

    struct stat st {};
    ASSERT_EQ(::stat(m_env.file("copy.db").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    for (const char* side : {"copy.db-wal", "copy.db-shm", "copy.db-journal"})
        EXPECT_NE(::access(m_env.file(side).c_str(), F_OK), 0) << side;
    // Read as it stands, with nothing beside it: everything is in the main file.
    sqlite3* db = nullptr;
    // With immutable=1 SQLite ignores any journal or write-ahead log, so content missing from the
    // main file would show up here.
    ASSERT_EQ(sqlite3_open_v2(("file:" + m_env.file("copy.db") + "?immutable=1").c_str(), &db,
                              SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr),
              SQLITE_OK);
    std::string check;
    // A sound database yields the single row "ok". Further rows are appended and a failed query
    // leaves the text empty, so both fail the comparison below.
    sqlite3_exec(
        db, "PRAGMA integrity_check",
        [](void* out, int, char** cols, char**) {
            *static_cast<std::string*>(out) += cols[0];
            return 0;
        },
        &check, nullptr);
    sqlite3_close(db);
    EXPECT_EQ(check, "ok");

    m_env.set("K4_REGISTRY", m_env.file("copy.db"));
    EXPECT_EQ(k4reg({"get", key, "CP_TYPE"}).out, "MPI\n");
    const Outcome copied = k4reg({"get", key, "n"});
    ASSERT_EQ(copied.exit, 0) << copied.err;
    // The last count seen was committed before the backup began, so it is the lower bound. The
    // writer went on meanwhile, so after seeing 200 the copy may hold 230, but not 199.
    EXPECT_GE(std::stoul(copied.out), std::stoul(seen.out));
    // The backups below must read the original registry again, not the copy.
    m_env.set("K4_REGISTRY", m_env.registryFile());

    // An existing name is never written through, a link neither; a missing folder is named.
    m_env.write("taken", "mine");
    ASSERT_EQ(::symlink(m_env.file("taken").c_str(), m_env.file("link").c_str()), 0);
    for (const char* name : {"taken", "link"}) {
        const Outcome again = k4reg({"backup", m_env.file(name)});
        EXPECT_EQ(again.exit, 1) << name;
        EXPECT_NE(again.err.find("exists"), std::string::npos) << again.err;
    }
    // Also proves that the link was not followed, since it points to this file.
    EXPECT_EQ(m_env.read("taken"), "mine");
    const Outcome nowhere = k4reg({"backup", m_env.file("no/such/copy.db")});
    EXPECT_EQ(nowhere.exit, 1);
    EXPECT_NE(nowhere.err.find("no such folder"), std::string::npos) << nowhere.err;
}

TEST_F(K4regTest, HelpDocumentsEveryCommand) {
    const Outcome help = k4reg({"--help"});
    EXPECT_EQ(help.exit, 0);
    for (const char* command : {"list", "get", "set", "delete", "export", "import", "backup"}) {
        EXPECT_NE(help.out.find(std::string("  ") + command), std::string::npos) << command;
        const Outcome one = k4reg({command, "--help"});
        EXPECT_EQ(one.exit, 0) << command;
        // A search with rfind from position 0 can match only at the start, so the usage line must
        // come first.
        EXPECT_EQ(one.out.rfind(std::string("Usage: k4reg ") + command, 0), 0u) << one.out;
    }
    // Without a command the tool fails, whereas an explicit request for help succeeds.
    EXPECT_EQ(k4reg({}).exit, 1);
}

} // namespace
