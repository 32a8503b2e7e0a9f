// The scenario language: one user action per line. The whole script is parsed before anything runs,
// so that a malformed line never leaves half a run behind.
#pragma once

#include <istream>
#include <string>
#include <vector>

namespace afx::scenario {

enum class Action {
    Click,       // click ID
    DblClick,    // dblclick ID
    SelectText,  // select ID TEXT
    SelectIndex, // select ID #N
    Type,        // type ID TEXT
    Spin,        // spin ID POS
    TabIndex,    // tab N
    TabTitle,    // tab TITLE
    Ok,
    Cancel,
    Apply,
    Help,
    Answer, // answer yes|no|ok|cancel|retry|abort|ignore|help: number = the button id
    Wait,   // wait MS
    EndSession,
    Hold,   // hold: waits in real time until the session ends (a signal) or the output is closed
    Await,  // await MS: waits up to MS of real time for a message another thread posts
    Dump,   // dump
    DumpId, // dump ID
};

struct Command {
    Action action = Action::Dump;
    int line = 0;     // 1-based line in the script
    int id = 0;       // control id
    long number = 0;  // index, position, milliseconds or answer button id
    std::string text; // text to select or type, tab title
};

// Parses the script. On a fault returns false and sets *error to "error LINE: reason".
bool ParseScript(std::istream& in, std::vector<Command>& commands, std::string* error);

// Decodes TEXT arguments: a text in double quotes with the C escapes \n \t \r \" \\ , else the rest of
// the line as it stands (blanks at either end removed). False on a malformed quoted text.
bool ParseText(const std::string& raw, std::string& text, std::string& reason);

// The name the transcript gives a button id (OK, CANCEL, YES, NO, RETRY, ABORT, IGNORE, CLOSE,
// HELP), or its number.
std::string ButtonName(int id);

} // namespace afx::scenario
