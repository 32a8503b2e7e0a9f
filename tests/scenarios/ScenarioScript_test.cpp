// The scenario language: what each line means, and how a malformed line is reported before anything
// runs.
#include "platform/afx/scenario/ScenarioScript.h"

#include <gtest/gtest.h>

#include <sstream>

#include "platform/win/win32.h"

namespace afx::scenario {
namespace {

TEST(ScenarioScript, ReadsEveryCommand) {
    // The near-identical pairs matter: #3 is an index but "#3 ..." in quotes is item text, and tab
    // 2 is an index but tab "2" a title. Unquoted text loses its surrounding spaces, so "type 1044
    // 12 " types 12; quotes are the way to give an empty text. Ids may be hexadecimal: 0x3EF is
    // 1007.
    std::istringstream script("# a comment, then a blank line\n"
                              "\n"
                              "click 1048\n"
                              "  dblclick 0x3EF  \n"
                              "select 1006 19.2 kbit/s\n"
                              "select 1006 #3\n"
                              "select 1006 \"#3 \\\"quoted\\\"\\t\"\n"
                              "type 1044 \"\"\n"
                              "type 1044  12 \n"
                              "spin 1047 -5\n"
                              "wait 0100\n"
                              "tab 2\n"
                              "tab Bus Parameters\n"
                              "tab \"2\"\n"
                              "ok\ncancel\napply\nhelp\n"
                              "answer retry\n"
                              "wait 1500\n"
                              "endsession\n"
                              "dump\n"
                              "dump 1\n"
                              "await 2000\n");
    std::vector<Command> cmds;
    std::string error;
    ASSERT_TRUE(ParseScript(script, cmds, &error)) << error;

    // Fields a command doesn't use are expected to be 0 or empty. The number field serves several
    // purposes: item index, spin position, milliseconds, page index, or the button id of an
    // answer.
    struct Expected {
        Action action;
        int line;
        int id;
        long number;
        const char* text;
    } const expected[] = {
        {Action::Click, 3, 1048, 0, ""},
        {Action::DblClick, 4, 0x3EF, 0, ""},
        {Action::SelectText, 5, 1006, 0, "19.2 kbit/s"},
        {Action::SelectIndex, 6, 1006, 3, ""},
        {Action::SelectText, 7, 1006, 0, "#3 \"quoted\"\t"},
        {Action::Type, 8, 1044, 0, ""},
        {Action::Type, 9, 1044, 0, "12"},
        {Action::Spin, 10, 1047, -5, ""},
        {Action::Wait, 11, 0, 100, ""}, // a leading zero is still decimal
        {Action::TabIndex, 12, 0, 2, ""},
        {Action::TabTitle, 13, 0, 0, "Bus Parameters"},
        {Action::TabTitle, 14, 0, 0, "2"},
        {Action::Ok, 15, 0, 0, ""},
        {Action::Cancel, 16, 0, 0, ""},
        {Action::Apply, 17, 0, 0, ""},
        {Action::Help, 18, 0, 0, ""},
        {Action::Answer, 19, 0, IDRETRY, ""},
        {Action::Wait, 20, 0, 1500, ""},
        {Action::EndSession, 21, 0, 0, ""},
        {Action::Dump, 22, 0, 0, ""},
        {Action::DumpId, 23, 1, 0, ""},
        {Action::Await, 24, 0, 2000, ""},
    };
    // Has to stop the test on a mismatch, because the loop below indexes expected by the position
    // in cmds.
    ASSERT_EQ(cmds.size(), std::size(expected));
    for (std::size_t i = 0; i < cmds.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(cmds[i].action, expected[i].action);
        EXPECT_EQ(cmds[i].line, expected[i].line);
        EXPECT_EQ(cmds[i].id, expected[i].id);
        EXPECT_EQ(cmds[i].number, expected[i].number);
        EXPECT_EQ(cmds[i].text, expected[i].text);
    }
}

// Messages carry the line, the command and the offending piece as written, including the space in
// ' b'. Commands are case-sensitive, so "OK" is unknown. A negative number is a fault for wait,
// though spin takes one.
TEST(ScenarioScript, MalformedLinesNameTheirLine) {
    struct Case {
        const char* script;
        const char* error;
    } const cases[] = {
        {"click 1\nfrobnicate 2\n", "error 2: unknown command 'frobnicate'"},
        {"click\n", "error 1: click: missing control id"},
        {"click abc\n", "error 1: click: bad control id 'abc'"},
        {"click 1 2\n", "error 1: click: unexpected '2'"},
        {"\n\nok now\n", "error 3: ok takes no argument"},
        {"select 1006\n", "error 1: select: missing item text or #index"},
        {"select 1006 #x\n", "error 1: select: bad item index '#x'"},
        {"type 1044 \"open\n", "error 1: type: unterminated text"},
        {"type 1044 \"a\" b\n", "error 1: type: unexpected ' b' after the text"},
        {"type 1044 \"\\q\"\n", "error 1: type: unknown escape '\\q'"},
        {"spin 1047\n", "error 1: spin: missing position"},
        {"spin 1047 up\n", "error 1: spin: bad position 'up'"},
        {"tab\n", "error 1: tab: missing page index or title"},
        {"answer maybe\n", "error 1: answer: unknown button 'maybe'"},
        {"answer\n", "error 1: answer: missing button"},
        {"wait -1\n", "error 1: wait: bad milliseconds '-1'"},
        {"wait soon\n", "error 1: wait: bad milliseconds 'soon'"},
        {"dump 1 2\n", "error 1: dump: unexpected '2'"},
        {"OK\n", "error 1: unknown command 'OK'"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        std::istringstream script(c.script);
        std::vector<Command> cmds;
        std::string error;
        EXPECT_FALSE(ParseScript(script, cmds, &error));
        EXPECT_EQ(error, c.error);
        // Commands read before the fault are dropped too: "click 1" is valid in the first case,
        // yet the list comes back empty, so a caller can't run half a script.
        EXPECT_TRUE(cmds.empty());
    }
}

// Standard button ids give names in capitals, while the answer command is written in lower case,
// as in "answer retry". An id without a name, such as 42, comes out as its decimal number.
TEST(ScenarioScript, ButtonNames) {
    const std::pair<int, const char*> names[] = {
        {IDOK, "OK"},       {IDCANCEL, "CANCEL"}, {IDYES, "YES"},     {IDNO, "NO"},     {IDRETRY, "RETRY"},
        {IDABORT, "ABORT"}, {IDIGNORE, "IGNORE"}, {IDCLOSE, "CLOSE"}, {IDHELP, "HELP"}, {42, "42"},
    };
    for (auto [id, name] : names)
        EXPECT_EQ(ButtonName(id), name);
}

} // namespace
} // namespace afx::scenario
