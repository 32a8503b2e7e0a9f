// The resource compiler: what the form means (styles, escapes, implied bits) and how a fault is
// reported (file, line, what is wrong), also by the real k4rc program in the build.
#include "resources/tools/K4rcParser.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <dlfcn.h>
#include <sys/wait.h>

#include "platform/afx/AfxRes.h"

#include "platform/win/win32.h"

namespace fs = std::filesystem;

namespace {

// Fixtures are looked up under K4_TEST_SOURCE_DIR when it is set, otherwise under the current
// folder, so a run by hand without the variable has to start at the top of the source tree. With
// the variable at /src the result is /src/tests/resources.
fs::path SourceDir() {
    const char* root = std::getenv("K4_TEST_SOURCE_DIR");
    return fs::path(root != nullptr ? root : ".") / "tests" / "resources";
}

// Checks what the parser alone makes of the fixture. BuiltLibraryExportsItsTable expects the same
// counts and texts from the built library, so a change to fixture.k4rc has to be carried into both
// tests.
TEST(K4rcParser, ReadsTheFixture) {
    k4rc::ResourceSet set;
    std::string error;
    ASSERT_TRUE(k4rc::ParseFile(SourceDir() / "fixture.k4rc", set, error)) << error;

    // The counts are asserted, not just expected: the indexing that follows would run past the end
    // of a shorter vector.
    ASSERT_EQ(set.dialogs.size(), 2u);
    const k4rc::Dialog& d = set.dialogs[0];
    EXPECT_EQ(d.id, 206u);
    EXPECT_EQ(d.caption, "PROFIBUS");
    EXPECT_EQ(d.style, WS_CHILD | WS_CAPTION | WS_DISABLED | DS_SETFONT);
    EXPECT_EQ(d.cx, 250);
    EXPECT_EQ(d.cy, 200);
    EXPECT_EQ(d.font, "MS Sans Serif");
    EXPECT_EQ(d.pointSize, 8);
    ASSERT_EQ(d.controls.size(), 4u);

    // Rows stand in the order of the controls in the dialog, because the loop pairs them by index.
    // Styles are compared whole, so a surplus bit fails just like a lacking one; the Edit row is
    // the one without WS_VISIBLE.
    struct Expected {
        int id;
        const char* cls;
        const char* text;
        DWORD style;
        int x, y, cx, cy;
    } const expected[] = {
        {1048, "Button", "Programming device / PC is the &only master on the bus",
         WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX | WS_TABSTOP, 7, 7, 230, 10},
        {IDC_STATIC, "Static", "&Address:", WS_CHILD | WS_VISIBLE | SS_LEFT, 7, 24, 40, 8},
        {1044, "Edit", "", WS_CHILD | ES_AUTOHSCROLL | WS_TABSTOP, 50, 22, 30, 12},
        {1047, "msctls_updown32", "",
         WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS, 80, 22, 10, 12},
    };
    for (std::size_t i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        const k4rc::Control& c = d.controls[i];
        EXPECT_EQ(c.id, expected[i].id);
        EXPECT_EQ(c.cls, expected[i].cls);
        EXPECT_EQ(c.text, expected[i].text);
        EXPECT_EQ(c.style, expected[i].style);
        EXPECT_EQ(c.x, expected[i].x);
        EXPECT_EQ(c.y, expected[i].y);
        EXPECT_EQ(c.cx, expected[i].cx);
        EXPECT_EQ(c.cy, expected[i].cy);
    }

    // Without FONT the dialog has the classic dialog font and no DS_SETFONT.
    EXPECT_EQ(set.dialogs[1].style, 0u);
    EXPECT_EQ(set.dialogs[1].font, "MS Sans Serif");
    EXPECT_TRUE(set.dialogs[1].controls.empty());

    ASSERT_EQ(set.strings.size(), 4u);
    EXPECT_EQ(set.strings[1].id, 63u);
    EXPECT_EQ(set.strings[1].text, "The value of '%s' is too small.\n\n\tPlease \"modify\" it \\ now.");
    // The literal is split after \xBC because a hex escape takes in every hex digit that follows,
    // and the b and e of "ber" are hex digits. The g after the first \xBC is not, so no split is
    // needed there.
    EXPECT_EQ(set.strings[3].text, "Ihr PG/PC verf\xC3\xBCgt \xC3\xBC"
                                   "ber keinen geeigneten lokalen Anschlu\xC3\x9F");

    ASSERT_EQ(set.binaries.size(), 1u);
    EXPECT_EQ(set.binaries[0].type, "AVI");
    // Comparing whole vectors checks the length too, and the 0x00 in the middle shows that the
    // data is not cut at a zero byte.
    EXPECT_EQ(set.binaries[0].data, (std::vector<unsigned char>{'R', 'I', 'F', 'F', 0x00, 0x01, 0x02, 0xFF}));
}

// Each text holds one fault and is parsed from memory under the made-up name t.k4rc. SourceDir()
// is still passed as the folder, which the BINARY case needs for a path that leads nowhere.
TEST(K4rcParser, FaultsNameFileLineAndWhat) {
    struct Case {
        const char* text;
        int line;
        const char* fault;
    } const cases[] = {
        {"STRINGTABLE\nBEGIN\n  8 \"a\"\n  8 \"b\"\nEND\n", 4, "duplicate string id 8 (first at t.k4rc:3)"},
        {"DIALOG 5 \"a\" 0 0 1 1\nBEGIN\nEND\nDIALOG 5 \"b\" 0 0 1 1\nBEGIN\nEND\n", 4,
         "duplicate dialog id 5 (first at t.k4rc:1)"},
        {"DIALOG 5 \"a\" 0 0 1 1\nBEGIN\n CONTROL 7 \"Button\" \"\" 0 0 0 1 1\n CONTROL 7 \"Edit\" \"\" 0 0 "
         "0 1 1\nEND\n",
         4, "duplicate control id 7 in dialog 5"},
        {"DIALOG 5 \"a\" 0 0 1 1\nBEGIN\n  CONTROL 1 \"Button\" \"x\" BS_AUTOCHEKBOX 0 0 1 1\nEND\n", 3,
         "unknown style name 'BS_AUTOCHEKBOX'"},
        {"DIALOG 5 \"a\" 0 0 1 1\nBEGIN\n  CONTROL 1 \"Buton\" \"x\" 0 0 0 1 1\nEND\n", 3,
         "unknown window class \"Buton\""},
        {"STRINGTABLE\nBEGIN\n  8 \"open\nEND\n", 3, "unterminated string"},
        {"STRINGTABLE\nBEGIN\n  8 \"a\\qb\"\nEND\n", 3, "unknown escape '\\q' in string"},
        {"STRINGTABLE\nBEGIN\n  8 \"\xFC\"\nEND\n", 3, "string text is not valid UTF-8"},
        {"STRINGTABLE\nBEGIN\n  70000 \"a\"\nEND\n", 3, "string id 70000 out of range [0, 65535]"},
        {"STRINGTABLE\nBEGIN\n  8 \"a\"\n", 4, "missing END of STRINGTABLE"},
        {"// nothing yet\nMENU 5\n", 2, "expected DIALOG, STRINGTABLE or BINARY, found 'MENU'"},
        {"DIALOG 5 \"a\" 0 0 1\nBEGIN\nEND\n", 2, "expected height (a number), found 'BEGIN'"},
        {"DIALOG 5 \"a\" 0 0 1 1\nBEGIN\n  CONTROL 1 \"Button\" \"x\" WS_TABSTOP 0 0 -1 1\nEND\n", 3,
         "width -1 out of range [0, 32767]"},
        {"DIALOG 5 \"a\" 0 0 1 1 STYLE 0x12G\nBEGIN\nEND\n", 1, "malformed number '0x12G'"},
        {"BINARY 150 \"AVI\" \"no/such/file.avi\"\n", 1, "cannot read \"no/such/file.avi\""},
        {"DIALOG 5 \"a\" 0 0 1 1\nBEGIN\n  CONTROL 1 \"Button\" \"x\" 0 0 0 1 1\n", 4,
         "missing END of dialog 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // A fresh set for each case, since many of them reuse dialog 5 or string 8 and would
        // otherwise fail as duplicates.
        k4rc::ResourceSet set;
        std::string error;
        EXPECT_FALSE(k4rc::Parse(c.text, "t.k4rc", SourceDir(), set, error));
        std::string prefix = "t.k4rc:" + std::to_string(c.line) + ": error: ";
        // The position has to open the message exactly, while the fault text may stand anywhere
        // after it, so wording around it can change without breaking the table.
        EXPECT_EQ(error.substr(0, prefix.size()), prefix) << error;
        EXPECT_NE(error.find(c.fault), std::string::npos) << error;
    }
}

TEST(K4rcParser, DuplicateAcrossFilesNamesBoth) {
    k4rc::ResourceSet set;
    std::string error;
    ASSERT_TRUE(k4rc::Parse("STRINGTABLE BEGIN 8 \"a\" END", "one.k4rc", ".", set, error)) << error;
    EXPECT_FALSE(k4rc::Parse("\n\nSTRINGTABLE BEGIN 8 \"b\" END", "two.k4rc", ".", set, error));
    EXPECT_EQ(error, "two.k4rc:3: error: duplicate string id 8 (first at one.k4rc:1)");
}

// Runs the real program through the shell, with its error output sent to stderr.txt in dir and
// read back from there. The folder must exist beforehand, as the shell creates the file but not
// the folder.
int RunK4rc(const std::string& args, std::string& stderrText, const fs::path& dir) {
    fs::path errFile = dir / "stderr.txt";
    std::string command = std::string(K4RC_PROGRAM) + " " + args + " 2>" + errFile.string();
    int status = std::system(command.c_str());
    std::ifstream in(errFile);
    std::ostringstream text;
    text << in.rdbuf();
    stderrText = text.str();
    // std::system gives a wait status, not the exit code: on Linux an exit with 1 arrives as 256.
    // A program ended by a signal has no exit code and gives -1, which matches neither the 0 nor
    // the 1 the tests expect.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(K4rcProgram, FailsTheBuildAndWritesNothing) {
    // The process id in the name keeps test processes that run at the same time out of each
    // other's files.
    fs::path dir = fs::temp_directory_path() / ("k4rc_test_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    fs::path bad = dir / "bad.k4rc";
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the program reads it.
    std::ofstream(bad) << "STRINGTABLE\nBEGIN\n  8 \"a\"\n  9 b\nEND\n";
    fs::path out = dir / "out.cpp";

    std::string err;
    EXPECT_EQ(RunK4rc("-o " + out.string() + " " + bad.string(), err, dir), 1);
    // The whole error output is compared, so one fault must give exactly one line, with the path
    // as it was given on the command line.
    EXPECT_EQ(err, bad.string() + ":4: error: expected string text (a quoted string), found 'b'\n");
    // Has to be checked before the second run, which writes to the same path.
    EXPECT_FALSE(fs::exists(out));

    // The same program with a sound file writes the table and the dependency list with the binary.
    fs::path deps = dir / "out.d";
    fs::path good = SourceDir() / "fixture.k4rc";
    EXPECT_EQ(RunK4rc("-o " + out.string() + " -d " + deps.string() + " " + good.string(), err, dir), 0)
        << err;
    EXPECT_TRUE(fs::exists(out));
    std::ifstream depIn(deps);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::string depText((std::istreambuf_iterator<char>(depIn)), std::istreambuf_iterator<char>());
    EXPECT_NE(depText.find("clip.bin"), std::string::npos) << depText;
    // Reached even after a failed check, since EXPECT macros do not leave the test.
    fs::remove_all(dir);
}

// The build's k4_add_resources gives a library the exported table the lookup finds with dlsym.
TEST(K4rcProgram, BuiltLibraryExportsItsTable) {
    // RTLD_LOCAL keeps the library's symbols out of the global scope, so the table function is to
    // be found through this handle.
    void* lib = dlopen(K4RES_FIXTURE, RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    // The plain name works only if the function is exported with C linkage; a mangled C++ name
    // would make dlsym return null.
    auto fn = reinterpret_cast<K4GetResourceTableFn>(dlsym(lib, "K4GetResourceTable"));
    ASSERT_NE(fn, nullptr);
    const K4ResourceTable* table = fn();
    ASSERT_EQ(table->dialogCount, 2u);
    EXPECT_EQ(table->dialogs[0].items[3].style,
              WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT | UDS_ALIGNRIGHT | UDS_ARROWKEYS);
    ASSERT_EQ(table->stringCount, 4u);
    EXPECT_STREQ(table->strings[1].text, "The value of '%s' is too small.\n\n\tPlease \"modify\" it \\ now.");
    ASSERT_EQ(table->binaryCount, 1u);
    EXPECT_EQ(table->binaries[0].size, 8u);
    // Comes after the last use of table, whose data goes away with the library.
    dlclose(lib);
}

} // namespace
