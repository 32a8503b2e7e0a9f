// Parser of the scenario language.
#include "platform/afx/scenario/ScenarioScript.h"

#include <cerrno>
#include <cstdlib>
#include <map>

#include "platform/win/win32.h"

namespace afx::scenario {
namespace {

// Carriage returns count as blanks because std::getline strips only the newline, which leaves one
// behind on lines ending in CR LF. A string of blanks gives an empty one.
std::string Trim(const std::string& s) {
    std::size_t b = s.find_first_not_of(" \t\r");
    if (b == std::string::npos)
        return {};
    std::size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Splits off the first blank-separated word; `rest` keeps the remainder, trimmed.
std::string Word(const std::string& s, std::string& rest) {
    // For example, `1001  "a b" ` returns `1001` and leaves `"a b"` in rest.
    std::string t = Trim(s);
    std::size_t end = t.find_first_of(" \t");
    if (end == std::string::npos) {
        rest.clear();
        return t;
    }
    rest = Trim(t.substr(end));
    return t.substr(0, end);
}

// Accepts the word only if all of it is a number within lo..hi; value is left untouched on
// failure.
bool Integer(const std::string& word, long lo, long hi, long& value) {
    if (word.empty())
        return false;
    // strtol reports overflow through errno and does not reset it, so an old error would otherwise
    // reject a good number.
    errno = 0;
    char* end = nullptr;
    // Decimal, or hexadecimal with 0x; a leading zero does not make it octal.
    bool hex = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    // "0x1F" gives 31 and "010" gives 10. A bare "0x" is read as decimal, stops at the x and is
    // refused below.
    long v = std::strtol(word.c_str(), &end, hex ? 16 : 10);
    if (errno != 0 || *end != '\0' || v < lo || v > hi)
        return false;
    value = v;
    return true;
}

// Returns false in every case, so that callers can report and leave in one statement.
bool Fail(std::string* error, int line, const std::string& reason) {
    if (error != nullptr)
        *error = "error " + std::to_string(line) + ": " + reason;
    return false;
}

// The shape of a command's arguments, which selects the branch in ParseLine.
enum class Args { None, Id, IdText, IdNumber, Number, Tab, Answer, OptionalId };

struct Syntax {
    Action action;
    Args args;
};

const std::map<std::string, Syntax>& Commands() {
    static const std::map<std::string, Syntax> table = {
        {"click", {Action::Click, Args::Id}},
        {"dblclick", {Action::DblClick, Args::Id}},
        {"select", {Action::SelectText, Args::IdText}},
        {"type", {Action::Type, Args::IdText}},
        {"spin", {Action::Spin, Args::IdNumber}},
        {"tab", {Action::TabIndex, Args::Tab}},
        {"ok", {Action::Ok, Args::None}},
        {"cancel", {Action::Cancel, Args::None}},
        {"apply", {Action::Apply, Args::None}},
        {"help", {Action::Help, Args::None}},
        {"answer", {Action::Answer, Args::Answer}},
        {"wait", {Action::Wait, Args::Number}},
        {"endsession", {Action::EndSession, Args::None}},
        {"hold", {Action::Hold, Args::None}},
        {"await", {Action::Await, Args::Number}},
        {"dump", {Action::Dump, Args::OptionalId}},
    };
    return table;
}

const std::map<std::string, int>& Answers() {
    static const std::map<std::string, int> table = {
        {"yes", IDYES},     {"no", IDNO},       {"ok", IDOK},         {"cancel", IDCANCEL},
        {"retry", IDRETRY}, {"abort", IDABORT}, {"ignore", IDIGNORE}, {"help", IDHELP},
    };
    return table;
}

// Expects a line that is not blank. On failure cmd may be partly filled, and ParseScript discards
// it.
bool ParseLine(const std::string& raw, int line, Command& cmd, std::string* error) {
    std::string rest;
    std::string name = Word(raw, rest);
    auto it = Commands().find(name);
    if (it == Commands().end())
        return Fail(error, line, "unknown command '" + name + "'");
    cmd.action = it->second.action;
    cmd.line = line;

    // Takes the id from the front of rest and hands back what follows it, so each branch decides
    // whether more text is allowed.
    auto needId = [&](std::string& after) {
        std::string word = Word(rest, after);
        long id = 0;
        if (word.empty())
            return Fail(error, line, name + ": missing control id");
        // Allows -1 as well as the unsigned 16-bit range; hexadecimal works too, so 0x3E9 is 1001.
        if (!Integer(word, -1, 65535, id))
            return Fail(error, line, name + ": bad control id '" + word + "'");
        cmd.id = static_cast<int>(id);
        return true;
    };

    std::string after;
    switch (it->second.args) {
    case Args::None:
        if (!rest.empty())
            return Fail(error, line, name + " takes no argument");
        return true;
    case Args::Id:
        if (!needId(after))
            return false;
        if (!after.empty())
            return Fail(error, line, name + ": unexpected '" + after + "'");
        return true;
    case Args::OptionalId:
        if (rest.empty())
            return true;
        // With an id, dump covers a single control; without one it keeps Action::Dump.
        cmd.action = Action::DumpId;
        if (!needId(after))
            return false;
        if (!after.empty())
            return Fail(error, line, name + ": unexpected '" + after + "'");
        return true;
    case Args::IdText: {
        if (!needId(after))
            return false;
        // Only an unquoted # marks an index: `select 1001 #2` picks item 2, while `select 1001
        // "#2"` looks for the text #2.
        if (cmd.action == Action::SelectText && !after.empty() && after[0] == '#') {
            long index = 0;
            // The upper limit lets ScenarioRunner cast the number to int without loss.
            if (!Integer(after.substr(1), 0, 0x7FFFFFFF, index))
                return Fail(error, line, "select: bad item index '" + after + "'");
            cmd.action = Action::SelectIndex;
            cmd.number = index;
            return true;
        }
        std::string reason;
        if (!ParseText(after, cmd.text, reason))
            return Fail(error, line, name + ": " + reason);
        // Only select refuses an empty text; `type 1001` is valid and passes an empty string.
        if (cmd.action == Action::SelectText && cmd.text.empty())
            return Fail(error, line, "select: missing item text or #index");
        return true;
    }
    case Args::IdNumber: {
        if (!needId(after))
            return false;
        std::string more;
        std::string word = Word(after, more);
        if (word.empty())
            return Fail(error, line, name + ": missing position");
        // The position must be the last word and fit a signed 16-bit value.
        if (!Integer(word, -32768, 32767, cmd.number) || !more.empty())
            return Fail(error, line, name + ": bad position '" + after + "'");
        return true;
    }
    case Args::Number: {
        std::string more;
        std::string word = Word(rest, more);
        if (word.empty())
            return Fail(error, line, name + ": missing milliseconds");
        if (!Integer(word, 0, 0x7FFFFFFF, cmd.number) || !more.empty())
            return Fail(error, line, name + ": bad milliseconds '" + rest + "'");
        return true;
    }
    case Args::Tab: {
        if (rest.empty())
            return Fail(error, line, "tab: missing page index or title");
        long index = 0;
        // The digits-only test turns forms that Integer accepts, such as 0x10 or +1, into titles.
        // `tab 1` is therefore a page index, and `tab "1"` or a number too large for the range is
        // a title.
        if (Integer(rest, 0, 0x7FFFFFFF, index) &&
            rest.find_first_not_of("0123456789") == std::string::npos) {
            cmd.number = index;
            return true;
        }
        cmd.action = Action::TabTitle;
        std::string reason;
        if (!ParseText(rest, cmd.text, reason))
            return Fail(error, line, "tab: " + reason);
        return true;
    }
    case Args::Answer: {
        // The whole remainder is looked up, so `answer yes no` is an unknown button.
        auto a = Answers().find(rest);
        if (a == Answers().end())
            return Fail(error, line,
                        rest.empty() ? "answer: missing button" : "answer: unknown button '" + rest + "'");
        cmd.number = a->second;
        return true;
    }
    }
    return true;
}

} // namespace

// Unquoted text is taken as it stands, trimmed and with backslashes kept. Quoted text keeps its
// outer blanks and has its escapes decoded. On failure reason is set and text may hold the part
// read so far.
bool ParseText(const std::string& raw, std::string& text, std::string& reason) {
    std::string s = Trim(raw);
    text.clear();
    if (s.empty() || s[0] != '"') {
        text = s;
        return true;
    }
    std::size_t i = 1;
    // An escape consumes two characters per pass, so an escaped quote does not end the text.
    while (i < s.size() && s[i] != '"') {
        char c = s[i++];
        if (c != '\\') {
            text += c;
            continue;
        }
        // The backslash was the last character, so there is nothing to escape and no closing quote
        // either.
        if (i >= s.size()) {
            reason = "unterminated text";
            return false;
        }
        char e = s[i++];
        switch (e) {
        case 'n':
            text += '\n';
            break;
        case 't':
            text += '\t';
            break;
        case 'r':
            text += '\r';
            break;
        case '"':
            text += '"';
            break;
        case '\\':
            text += '\\';
            break;
        default:
            reason = std::string("unknown escape '\\") + e + "'";
            return false;
        }
    }
    if (i >= s.size()) {
        reason = "unterminated text";
        return false;
    }
    // Here i is at the closing quote, which must be the last character. For `"ab"c` i is 3 and the
    // size is 5, so the reason names c.
    if (i + 1 != s.size()) {
        reason = "unexpected '" + s.substr(i + 1) + "' after the text";
        return false;
    }
    return true;
}

// All or nothing: the first bad line empties commands and stops the reading. An empty script
// succeeds with no commands.
bool ParseScript(std::istream& in, std::vector<Command>& commands, std::string* error) {
    commands.clear();
    std::string raw;
    int line = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines are counted too, so that error messages give the line's true
        // place in the script.
        ++line;
        std::string t = Trim(raw);
        // A comment is a whole line: '#' inside a line is the index mark of select.
        if (t.empty() || t[0] == '#')
            continue;
        Command cmd;
        if (!ParseLine(t, line, cmd, error)) {
            commands.clear();
            return false;
        }
        commands.push_back(std::move(cmd));
    }
    return true;
}

// Gives the transcript's spelling of a button; an id without a name here is written as its number.
std::string ButtonName(int id) {
    switch (id) {
    case IDOK:
        return "OK";
    case IDCANCEL:
        return "CANCEL";
    case IDABORT:
        return "ABORT";
    case IDRETRY:
        return "RETRY";
    case IDIGNORE:
        return "IGNORE";
    case IDYES:
        return "YES";
    case IDNO:
        return "NO";
    case IDCLOSE:
        return "CLOSE";
    case IDHELP:
        return "HELP";
    default:
        return std::to_string(id);
    }
}

} // namespace afx::scenario
