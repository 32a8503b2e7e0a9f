// Reader of the *.k4rc resource form and writer of the generated resource table source.
// The form follows the Win32 .rc syntax closely so that a translator recognises it at once.
#include "resources/tools/K4rcParser.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>

#include "platform/win/Utf8.h"
#include "platform/win/win32.h"

namespace k4rc {
namespace {

// Style names: those of the shared vocabulary under their own values, plus the rarer Win32 names a
// template may carry that the window model does not need as constants.
const std::map<std::string, std::uint32_t>& StyleTable() {
// The # operator takes its argument unexpanded, so the key is the written name even where that
// name is itself a macro, while the value beside it is the constant's own.
#define K4S(n)                                                                                               \
    { #n, static_cast < std::uint32_t>(n) }
    // Built once, at the first lookup, and kept for the life of the process. Different control
    // classes reuse the same bits (BS_ICON, ES_AUTOVSCROLL and UDS_HORZ are all 0x40), and a
    // lookup by name does not check that a style fits the control's class.
    static const std::map<std::string, std::uint32_t> table = {
        K4S(WS_OVERLAPPED),
        K4S(WS_POPUP),
        K4S(WS_CHILD),
        K4S(WS_VISIBLE),
        K4S(WS_DISABLED),
        K4S(WS_CLIPSIBLINGS),
        K4S(WS_CLIPCHILDREN),
        K4S(WS_CAPTION),
        K4S(WS_BORDER),
        K4S(WS_DLGFRAME),
        K4S(WS_VSCROLL),
        K4S(WS_HSCROLL),
        K4S(WS_SYSMENU),
        K4S(WS_GROUP),
        K4S(WS_TABSTOP),
        K4S(DS_SETFONT),
        K4S(DS_MODALFRAME),
        K4S(DS_CONTROL),
        K4S(DS_CENTER),
        K4S(BS_PUSHBUTTON),
        K4S(BS_DEFPUSHBUTTON),
        K4S(BS_CHECKBOX),
        K4S(BS_AUTOCHECKBOX),
        K4S(BS_RADIOBUTTON),
        K4S(BS_3STATE),
        K4S(BS_AUTO3STATE),
        K4S(BS_GROUPBOX),
        K4S(BS_AUTORADIOBUTTON),
        K4S(BS_LEFTTEXT),
        K4S(BS_MULTILINE),
        K4S(ES_LEFT),
        K4S(ES_CENTER),
        K4S(ES_RIGHT),
        K4S(ES_MULTILINE),
        K4S(ES_AUTOHSCROLL),
        K4S(ES_READONLY),
        K4S(ES_NUMBER),
        K4S(SS_LEFT),
        K4S(SS_CENTER),
        K4S(SS_RIGHT),
        K4S(SS_ICON),
        K4S(SS_BLACKRECT),
        K4S(SS_ETCHEDHORZ),
        K4S(SS_SUNKEN),
        K4S(CBS_SIMPLE),
        K4S(CBS_DROPDOWN),
        K4S(CBS_DROPDOWNLIST),
        K4S(CBS_SORT),
        K4S(LBS_NOTIFY),
        K4S(LBS_SORT),
        K4S(LBS_NOINTEGRALHEIGHT),
        K4S(UDS_WRAP),
        K4S(UDS_SETBUDDYINT),
        K4S(UDS_ALIGNRIGHT),
        K4S(UDS_ALIGNLEFT),
        K4S(UDS_AUTOBUDDY),
        K4S(UDS_ARROWKEYS),
        K4S(UDS_NOTHOUSANDS),
        K4S(ACS_CENTER),
        K4S(ACS_TRANSPARENT),
        K4S(ACS_AUTOPLAY),
        K4S(PBS_SMOOTH),
        // Not in the shared vocabulary; values as Win32 defines them.
        {"WS_THICKFRAME", 0x00040000},
        {"WS_MINIMIZEBOX", 0x00020000},
        {"WS_MAXIMIZEBOX", 0x00010000},
        {"DS_ABSALIGN", 0x01},
        {"DS_SYSMODAL", 0x02},
        {"DS_3DLOOK", 0x04},
        {"DS_FIXEDSYS", 0x08},
        {"DS_NOFAILCREATE", 0x10},
        {"DS_LOCALEDIT", 0x20},
        {"DS_NOIDLEMSG", 0x100},
        {"DS_SETFOREGROUND", 0x200},
        {"DS_CENTERMOUSE", 0x1000},
        {"DS_CONTEXTHELP", 0x2000},
        {"DS_SHELLFONT", 0x48},
        {"BS_USERBUTTON", 0x08},
        {"BS_PUSHBOX", 0x0A},
        {"BS_OWNERDRAW", 0x0B},
        {"BS_TEXT", 0x0},
        {"BS_ICON", 0x40},
        {"BS_BITMAP", 0x80},
        {"BS_LEFT", 0x100},
        {"BS_RIGHT", 0x200},
        {"BS_CENTER", 0x300},
        {"BS_TOP", 0x400},
        {"BS_BOTTOM", 0x800},
        {"BS_VCENTER", 0xC00},
        {"BS_PUSHLIKE", 0x1000},
        {"BS_NOTIFY", 0x4000},
        {"BS_FLAT", 0x8000},
        {"BS_RIGHTBUTTON", 0x20},
        {"ES_UPPERCASE", 0x08},
        {"ES_LOWERCASE", 0x10},
        {"ES_PASSWORD", 0x20},
        {"ES_AUTOVSCROLL", 0x40},
        {"ES_NOHIDESEL", 0x100},
        {"ES_OEMCONVERT", 0x400},
        {"ES_WANTRETURN", 0x1000},
        {"SS_GRAYRECT", 0x05},
        {"SS_WHITERECT", 0x06},
        {"SS_BLACKFRAME", 0x07},
        {"SS_GRAYFRAME", 0x08},
        {"SS_WHITEFRAME", 0x09},
        {"SS_SIMPLE", 0x0B},
        {"SS_LEFTNOWORDWRAP", 0x0C},
        {"SS_BITMAP", 0x0E},
        {"SS_ETCHEDVERT", 0x11},
        {"SS_ETCHEDFRAME", 0x12},
        {"SS_NOPREFIX", 0x80},
        {"SS_NOTIFY", 0x100},
        {"SS_CENTERIMAGE", 0x200},
        {"SS_RIGHTJUST", 0x400},
        {"SS_ENDELLIPSIS", 0x4000},
        {"SS_PATHELLIPSIS", 0x8000},
        {"SS_WORDELLIPSIS", 0xC000},
        {"CBS_OWNERDRAWFIXED", 0x10},
        {"CBS_OWNERDRAWVARIABLE", 0x20},
        {"CBS_AUTOHSCROLL", 0x40},
        {"CBS_OEMCONVERT", 0x80},
        {"CBS_HASSTRINGS", 0x200},
        {"CBS_NOINTEGRALHEIGHT", 0x400},
        {"CBS_DISABLENOSCROLL", 0x800},
        {"CBS_UPPERCASE", 0x2000},
        {"CBS_LOWERCASE", 0x4000},
        {"LBS_NOREDRAW", 0x04},
        {"LBS_MULTIPLESEL", 0x08},
        {"LBS_OWNERDRAWFIXED", 0x10},
        {"LBS_OWNERDRAWVARIABLE", 0x20},
        {"LBS_HASSTRINGS", 0x40},
        {"LBS_USETABSTOPS", 0x80},
        {"LBS_MULTICOLUMN", 0x200},
        {"LBS_WANTKEYBOARDINPUT", 0x400},
        {"LBS_EXTENDEDSEL", 0x800},
        {"LBS_DISABLENOSCROLL", 0x1000},
        {"LBS_NODATA", 0x2000},
        {"LBS_NOSEL", 0x4000},
        {"LBS_STANDARD", 0x00A00003},
        {"UDS_HORZ", 0x40},
        {"UDS_HOTTRACK", 0x100},
        {"ACS_TIMER", 0x08},
        {"PBS_VERTICAL", 0x04},
        {"PBS_MARQUEE", 0x08},
    };
#undef K4S
    return table;
}

// Window classes a template may name; compared ignoring case as the platform does, written back in
// the spelling the window model uses.
const char* const kClasses[] = {
    "Button",      "Edit", "ComboBox", "ListBox", "Static", "msctls_updown32", "msctls_progress32",
    "SysAnimate32"};

// End is an ordinary token and not a fault: a lexer at the end of the text returns it again on
// each further call.
enum class Tok { End, Word, Number, String, Pipe };

// For a number, `text` keeps the spelling of the source, so that a message shows 0x1FFFF as it was
// written and not as 131071. `line` is the line on which the token starts.
struct Token {
    Tok kind = Tok::End;
    std::string text; // word or decoded string
    long long number = 0;
    int line = 0;
};

// Cuts the text into tokens on demand, one per Next() call, with no way back. It keeps a reference
// to the text, so the string must outlive the lexer.
class Lexer {
public:
    Lexer(const std::string& text) : m_text(text) {}

    // Reads the next token; false with `fault` set on a lexical error.
    bool Next(Token& t, std::string& fault) {
        SkipBlanks();
        // The token is cleared first, so nothing of the previous one survives and its kind is End
        // unless a branch below sets another.
        t = Token{};
        t.line = m_line;
        if (m_pos >= m_text.size())
            return true;
        char c = m_text[m_pos];
        if (c == '|') {
            ++m_pos;
            t.kind = Tok::Pipe;
            return true;
        }
        if (c == '"')
            return ReadString(t, fault);
        // A minus sign belongs to the number that follows; the form has no arithmetic, so "10 -5"
        // is the two numbers 10 and -5.
        if (std::isdigit(static_cast<unsigned char>(c)) || c == '-')
            return ReadNumber(t, fault);
        if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
            std::size_t start = m_pos;
            // Digits are allowed after the first character, which makes BS_3STATE a single word.
            while (m_pos < m_text.size() &&
                   (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
                ++m_pos;
            t.kind = Tok::Word;
            t.text = m_text.substr(start, m_pos - start);
            return true;
        }
        fault = std::string("unexpected character '") + c + "'";
        return false;
    }

    int Line() const { return m_line; }

private:
    // The one place where the line count moves. The other readers stop in front of a line break
    // and never consume one, so the count stays right.
    void SkipBlanks() {
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos];
            if (c == '\n') {
                ++m_line;
                ++m_pos;
            } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
                ++m_pos;
            } else if (c == '#' || (c == '/' && m_pos + 1 < m_text.size() && m_text[m_pos + 1] == '/')) {
                // Stops before the line break and leaves it to the next round of the loop, which
                // counts the line. A # or // inside quotes never gets here, because ReadString
                // consumes the whole string.
                while (m_pos < m_text.size() && m_text[m_pos] != '\n')
                    ++m_pos;
            } else {
                break;
            }
        }
    }

    // Decodes the escapes while reading, so the token holds the final bytes. Bytes of 0x80 and
    // above pass through unchanged; Parser::String checks later that they form valid UTF-8.
    bool ReadString(Token& t, std::string& fault) {
        ++m_pos; // opening quote
        std::string out;
        while (true) {
            // A string must close on its own line. The line break is left unread, so the fault is
            // reported for the line with the open quote and not for the one after it.
            if (m_pos >= m_text.size() || m_text[m_pos] == '\n') {
                fault = "unterminated string";
                return false;
            }
            char c = m_text[m_pos++];
            if (c == '"')
                break;
            if (c != '\\') {
                out += c;
                continue;
            }
            // A backslash does not continue a string on the next line.
            if (m_pos >= m_text.size() || m_text[m_pos] == '\n') {
                fault = "unterminated string";
                return false;
            }
            char e = m_text[m_pos++];
            switch (e) {
            case 'n':
                out += '\n';
                break;
            case 't':
                out += '\t';
                break;
            case 'r':
                out += '\r';
                break;
            case '"':
                out += '"';
                break;
            case '\\':
                out += '\\';
                break;
            // An unknown escape is refused instead of being copied, so a path written with single
            // backslashes such as "res\icon" stops here at \i.
            default:
                fault = std::string("unknown escape '\\") + e + "' in string";
                return false;
            }
        }
        t.kind = Tok::String;
        t.text = std::move(out);
        return true;
    }

    // Reads an optional minus, then decimal or 0x digits. A leading zero does not mean octal as it
    // does in C: 010 is ten. The sign is applied last, so the size limit below holds for the
    // magnitude.
    bool ReadNumber(Token& t, std::string& fault) {
        std::size_t start = m_pos;
        bool negative = false;
        if (m_text[m_pos] == '-') {
            negative = true;
            ++m_pos;
        }
        int base = 10;
        if (m_pos + 1 < m_text.size() && m_text[m_pos] == '0' &&
            (m_text[m_pos + 1] == 'x' || m_text[m_pos + 1] == 'X')) {
            base = 16;
            m_pos += 2;
        }
        std::size_t digits = m_pos;
        long long value = 0;
        while (m_pos < m_text.size() && std::isalnum(static_cast<unsigned char>(m_text[m_pos]))) {
            char c = static_cast<char>(std::tolower(static_cast<unsigned char>(m_text[m_pos])));
            // Letters beyond f become 99, which is too large for either base, and a to f are too
            // large for base 10. So 12ab fails as a whole instead of splitting into a number and a
            // word.
            int d = std::isdigit(static_cast<unsigned char>(c)) ? c - '0'
                    : (c >= 'a' && c <= 'f')                    ? c - 'a' + 10
                                                                : 99;
            if (d >= base) {
                fault = "malformed number '" + Rest(start) + "'";
                return false;
            }
            value = value * base + d;
            // Checked after each digit, so the value is at most 0xFFFFFFFF before the next
            // multiplication and cannot overflow a long long. 4294967295 passes and 4294967296
            // fails; the upper limit lets a full 32-bit style be written as a number.
            if (value > 0xFFFFFFFFLL) {
                fault = "number out of range '" + Rest(start) + "'";
                return false;
            }
            ++m_pos;
        }
        // Catches a lone minus sign and a 0x without digits.
        if (m_pos == digits) {
            fault = "malformed number '" + Rest(start) + "'";
            return false;
        }
        t.kind = Tok::Number;
        t.number = negative ? -value : value;
        t.text = m_text.substr(start, m_pos - start);
        return true;
    }

    // The text up to the next white space, for messages only; the read position does not move.
    std::string Rest(std::size_t start) {
        std::size_t end = start;
        while (end < m_text.size() && !std::isspace(static_cast<unsigned char>(m_text[end])))
            ++end;
        return m_text.substr(start, end - start);
    }

    const std::string& m_text;
    std::size_t m_pos = 0;
    int m_line = 1;
};

// Words a token for the "found ..." part of a message. A string's content is left out.
std::string Describe(const Token& t) {
    switch (t.kind) {
    case Tok::End:
        return "end of file";
    case Tok::Word:
        return "'" + t.text + "'";
    case Tok::Number:
        return "number " + t.text;
    case Tok::String:
        return "a string";
    case Tok::Pipe:
        return "'|'";
    }
    return "?";
}

// Recursive descent with one token of lookahead. Each rule starts with m_tok on its first unread
// token and, on success, leaves it on the first token after the rule. A rule returns false as soon
// as something fails, so the first fault is the one reported.
class Parser {
public:
    Parser(const std::string& text, const std::string& fileName, const std::filesystem::path& baseDir,
           ResourceSet& out)
        : m_lex(text), m_file(fileName), m_base(baseDir), m_out(out) {}

    // Loads the first token before the first rule, which expects one in m_tok. On failure the
    // items completed before the fault stay in the result set, so a caller must go by the return
    // value.
    bool Run(std::string& error) {
        bool ok = Advance() && File();
        if (!ok)
            error = m_file + ":" + std::to_string(m_errorLine) + ": error: " + m_fault;
        return ok;
    }

private:
    bool Fail(int line, std::string fault) {
        m_errorLine = line;
        m_fault = std::move(fault);
        return false;
    }

    // A lexical fault leaves no usable token, so the line comes from the lexer. Since no token
    // spans lines, that is the line of the faulty text.
    bool Advance() {
        std::string fault;
        if (!m_lex.Next(m_tok, fault))
            return Fail(m_lex.Line(), fault);
        return true;
    }

    std::string Where(int line) const { return m_file + ":" + std::to_string(line); }

    // Keywords are compared with their exact case, so "begin" is not BEGIN; only window class
    // names are matched ignoring case.
    bool IsWord(const char* w) const { return m_tok.kind == Tok::Word && m_tok.text == w; }

    bool Expect(const char* word) {
        if (!IsWord(word))
            return Fail(m_tok.line, std::string("expected ") + word + ", found " + Describe(m_tok));
        return Advance();
    }

    // Takes a quoted string and moves past it. `what` names the expected item in the messages.
    bool String(const char* what, std::string& value) {
        if (m_tok.kind != Tok::String)
            return Fail(m_tok.line,
                        std::string("expected ") + what + " (a quoted string), found " + Describe(m_tok));
        if (!k4text::isUtf8(m_tok.text))
            return Fail(m_tok.line, std::string(what) + " is not valid UTF-8");
        value = m_tok.text;
        return Advance();
    }

    // Takes a number within [lo, hi], both ends included, and moves past it. The range check is
    // what makes the callers' casts to narrower types lossless.
    bool Number(const char* what, long long lo, long long hi, long long& value) {
        if (m_tok.kind != Tok::Number)
            return Fail(m_tok.line,
                        std::string("expected ") + what + " (a number), found " + Describe(m_tok));
        if (m_tok.number < lo || m_tok.number > hi)
            return Fail(m_tok.line, std::string(what) + " " + m_tok.text + " out of range [" +
                                        std::to_string(lo) + ", " + std::to_string(hi) + "]");
        value = m_tok.number;
        return Advance();
    }

    // Four numbers with no separators. Positions may be negative, sizes may not; all are held to
    // the 16-bit signed range.
    bool Rect(int& x, int& y, int& cx, int& cy) {
        long long v[4];
        const char* names[4] = {"x", "y", "width", "height"};
        for (int i = 0; i < 4; ++i)
            if (!Number(names[i], i < 2 ? -32768 : 0, 32767, v[i]))
                return false;
        x = static_cast<int>(v[0]);
        y = static_cast<int>(v[1]);
        cx = static_cast<int>(v[2]);
        cy = static_cast<int>(v[3]);
        return true;
    }

    // style := term ('|' term)* ; term := ['NOT'] (NAME | NUMBER). Applied left to right to `value`,
    // so that NOT takes back an implied bit, as in .rc files.
    bool Style(std::uint32_t& value) {
        while (true) {
            bool negate = false;
            if (IsWord("NOT")) {
                negate = true;
                if (!Advance())
                    return false;
            }
            std::uint32_t bits = 0;
            if (m_tok.kind == Tok::Number) {
                if (m_tok.number < 0)
                    return Fail(m_tok.line, "negative style value " + m_tok.text);
                bits = static_cast<std::uint32_t>(m_tok.number);
            } else if (m_tok.kind == Tok::Word) {
                if (!StyleValue(m_tok.text, bits))
                    return Fail(m_tok.line, "unknown style name '" + m_tok.text + "'");
            } else {
                return Fail(m_tok.line, "expected a style name or number, found " + Describe(m_tok));
            }
            // Terms act in order: WS_BORDER | NOT WS_BORDER ends without the bit, the reverse
            // order ends with it. NOT clears all bits of a combined value, so NOT BS_CENTER
            // (0x300) also takes away BS_LEFT (0x100) and BS_RIGHT (0x200).
            value = negate ? (value & ~bits) : (value | bits);
            if (!Advance())
                return false;
            // Without a following pipe the style is complete, and the token stays for the caller.
            // That is how "0 10 20 50 14" in a control reads as style 0 and then the rectangle.
            if (m_tok.kind != Tok::Pipe)
                return true;
            if (!Advance())
                return false;
        }
    }

    // Items may come in any order and number; a text with none, even an empty one, is valid.
    bool File() {
        while (m_tok.kind != Tok::End) {
            if (IsWord("DIALOG")) {
                if (!DialogItem())
                    return false;
            } else if (IsWord("STRINGTABLE")) {
                if (!StringTable())
                    return false;
            } else if (IsWord("BINARY")) {
                if (!BinaryItem())
                    return false;
            } else {
                return Fail(m_tok.line, "expected DIALOG, STRINGTABLE or BINARY, found " + Describe(m_tok));
            }
        }
        return true;
    }

    // DIALOG id "caption" x y width height, then optional STYLE and FONT in either order, then the
    // controls between BEGIN and END.
    bool DialogItem() {
        int line = m_tok.line;
        if (!Advance())
            return false;
        Dialog d;
        long long id = 0;
        if (!Number("dialog id", 1, 65535, id))
            return false;
        d.id = static_cast<unsigned>(id);
        d.where = Where(line);
        // The set may already hold dialogs from other files parsed into it, so ids must be unique
        // across all of them; `where` names the file and line of the first.
        for (const Dialog& other : m_out.dialogs)
            if (other.id == d.id)
                return Fail(line,
                            "duplicate dialog id " + std::to_string(id) + " (first at " + other.where + ")");
        if (!String("caption", d.caption) || !Rect(d.x, d.y, d.cx, d.cy))
            return false;
        bool haveStyle = false, haveFont = false;
        d.font = "MS Sans Serif";
        d.pointSize = 8;
        while (IsWord("STYLE") || IsWord("FONT")) {
            int optLine = m_tok.line;
            if (IsWord("STYLE")) {
                if (haveStyle)
                    return Fail(optLine, "STYLE given twice");
                haveStyle = true;
                if (!Advance() || !Style(d.style))
                    return false;
            } else {
                if (haveFont)
                    return Fail(optLine, "FONT given twice");
                haveFont = true;
                long long size = 0;
                if (!Advance() || !String("font name", d.font) || !Number("font size", 1, 72, size))
                    return false;
                d.pointSize = static_cast<int>(size);
            }
        }
        // Done after both options are read, so neither a STYLE after the FONT nor a NOT DS_SETFONT
        // can remove the bit. Without a FONT line the defaults above are stored but the bit is not
        // added.
        if (haveFont)
            d.style |= DS_SETFONT;
        if (!Expect("BEGIN"))
            return false;
        // Each round either consumes a whole control or fails, since ControlItem insists on the
        // word CONTROL; the loop therefore ends on any input.
        while (!IsWord("END")) {
            if (m_tok.kind == Tok::End)
                return Fail(m_tok.line, "missing END of dialog " + std::to_string(d.id));
            if (!ControlItem(d))
                return false;
        }
        if (!Advance())
            return false;
        // Stored only once END has been read, so a dialog that fails half-way never enters the
        // set.
        m_out.dialogs.push_back(std::move(d));
        return true;
    }

    // CONTROL id "class" "text" style x y width height. The style cannot be omitted; a control
    // that needs no further bits writes 0.
    bool ControlItem(Dialog& d) {
        int line = m_tok.line;
        if (!Expect("CONTROL"))
            return false;
        Control c;
        long long id = 0;
        if (!Number("control id", -1, 65535, id))
            return false;
        c.id = static_cast<int>(id);
        // IDC_STATIC marks controls that no code addresses, so it may occur many times in one
        // dialog. Other ids must be unique within their dialog but may recur in another.
        if (c.id != IDC_STATIC)
            for (const Control& other : d.controls)
                if (other.id == c.id)
                    return Fail(line, "duplicate control id " + std::to_string(id) + " in dialog " +
                                          std::to_string(d.id));
        std::string cls;
        int clsLine = m_tok.line;
        if (!String("window class", cls))
            return false;
        // Both ranges are given with their ends, so a length mismatch is no match and "Butt" does
        // not pass for Button. On a match the table's spelling is stored, not the one written.
        for (const char* known : kClasses)
            if (std::equal(cls.begin(), cls.end(), known, known + std::char_traits<char>::length(known),
                           [](char a, char b) {
                               return std::tolower(static_cast<unsigned char>(a)) ==
                                      std::tolower(static_cast<unsigned char>(b));
                           }))
                c.cls = known;
        if (c.cls.empty())
            return Fail(clsLine, "unknown window class \"" + cls + "\"");
        // The implied bits go in before the written style is applied, so NOT WS_VISIBLE |
        // WS_TABSTOP leaves WS_CHILD | WS_TABSTOP.
        c.style = WS_CHILD | WS_VISIBLE;
        if (!String("control text", c.text) || !Style(c.style) || !Rect(c.x, c.y, c.cx, c.cy))
            return false;
        d.controls.push_back(std::move(c));
        return true;
    }

    // Several tables may occur; their entries go into one list, so a string id must be unique over
    // all of them. Unlike dialog and binary ids, 0 is allowed here.
    bool StringTable() {
        if (!Advance() || !Expect("BEGIN"))
            return false;
        while (!IsWord("END")) {
            if (m_tok.kind == Tok::End)
                return Fail(m_tok.line, "missing END of STRINGTABLE");
            int line = m_tok.line;
            StringEntry s;
            long long id = 0;
            if (!Number("string id", 0, 65535, id))
                return false;
            s.id = static_cast<unsigned>(id);
            s.where = Where(line);
            for (const StringEntry& other : m_out.strings)
                if (other.id == s.id)
                    return Fail(line, "duplicate string id " + std::to_string(id) + " (first at " +
                                          other.where + ")");
            if (!String("string text", s.text))
                return false;
            m_out.strings.push_back(std::move(s));
        }
        return Advance();
    }

    // BINARY id "type" "path". The file is read during parsing, so an unreadable one is reported
    // with the line that names it.
    bool BinaryItem() {
        int line = m_tok.line;
        if (!Advance())
            return false;
        Binary b;
        long long id = 0;
        if (!Number("binary id", 1, 65535, id))
            return false;
        b.id = static_cast<unsigned>(id);
        b.where = Where(line);
        std::string relative;
        if (!String("resource type", b.type) || !String("file path", relative))
            return false;
        if (b.type.empty())
            return Fail(line, "empty resource type");
        // The key is type and id together: the same id may be used again under another type.
        for (const Binary& other : m_out.binaries)
            if (other.id == b.id && other.type == b.type)
                return Fail(line, "duplicate binary id " + std::to_string(id) + " of type \"" + b.type +
                                      "\" (first at " + other.where + ")");
        // A relative path starts at the base directory, while an absolute one replaces it, as the
        // / operator of std::filesystem::path does.
        b.path = m_base / relative;
        std::ifstream in(b.path, std::ios::binary);
        if (!in)
            return Fail(line, "cannot read \"" + relative + "\" (" + b.path.string() + ")");
        // Stream buffer iterators copy the raw bytes; formatted reading would skip white space.
        b.data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (in.bad())
            return Fail(line, "cannot read \"" + relative + "\"");
        m_out.binaries.push_back(std::move(b));
        return true;
    }

    Lexer m_lex;
    Token m_tok;
    std::string m_file;
    std::filesystem::path m_base;
    ResourceSet& m_out;
    int m_errorLine = 0;
    std::string m_fault;
};

// A C string literal: printable ASCII as is, everything else as a three-digit octal escape, so that
// no byte depends on the compiler's source character set and no escape swallows a following digit.
std::string Literal(const std::string& s) {
    std::string out = "\"";
    char buf[8];
    for (unsigned char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c >= 0x20 && c < 0x7F && c != '?') { // '?' would risk a trigraph
            out += static_cast<char>(c);
        } else {
            // Always three digits, the most an octal escape can take: "é1" becomes \303\2511,
            // where the final 1 stays a character of its own.
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out += buf;
        }
    }
    return out + "\"";
}

} // namespace

// Looks the name up with its exact case; `value` is left untouched when the name is unknown.
bool StyleValue(const std::string& name, std::uint32_t& value) {
    const auto& table = StyleTable();
    auto it = table.find(name);
    if (it == table.end())
        return false;
    value = it->second;
    return true;
}

// Adds to `out` without clearing it, so several files can be gathered into one set. `fileName`
// serves only for messages and the recorded places.
bool Parse(const std::string& text, const std::string& fileName, const std::filesystem::path& baseDir,
           ResourceSet& out, std::string& error) {
    return Parser(text, fileName, baseDir, out).Run(error);
}

bool ParseFile(const std::filesystem::path& file, ResourceSet& out, std::string& error) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = file.string() + ":0: error: cannot open the file";
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    return Parse(text.str(), file.string(), file.parent_path(), out, error);
}

// Writes the item arrays and byte arrays first, because the tables after them refer to these by
// name. The position in the set forms each name, so both passes must use the same index.
std::string GenerateCpp(const ResourceSet& set) {
    std::ostringstream o;
    o << "// Generated by k4rc from the module's resource files; edit those, not this.\n"
         "#include \"platform/afx/AfxRes.h\"\n\nnamespace {\n";
    for (std::size_t i = 0; i < set.dialogs.size(); ++i) {
        const Dialog& d = set.dialogs[i];
        // An array without elements is not valid C++, so none is written. If only dialogs 0 and 2
        // have controls, kItems0 and kItems2 exist, and the row of dialog 1 holds nullptr and 0.
        if (d.controls.empty())
            continue;
        o << "const K4DlgItemTemplate kItems" << i << "[] = {\n";
        for (const Control& c : d.controls)
            o << "    {" << c.id << ", " << Literal(c.cls) << ", " << Literal(c.text) << ", 0x" << std::hex
              << c.style << std::dec << "u, " << c.x << ", " << c.y << ", " << c.cx << ", " << c.cy << "},\n";
        o << "};\n";
    }
    for (std::size_t i = 0; i < set.binaries.size(); ++i) {
        const Binary& b = set.binaries[i];
        o << "const unsigned char kBinary" << i << "[] = {";
        // Sixteen bytes to a line. The cast makes the stream write a number and not a character.
        for (std::size_t k = 0; k < b.data.size(); ++k)
            o << (k % 16 == 0 ? "\n    " : " ") << static_cast<unsigned>(b.data[k]) << ",";
        // An empty file still needs one element for a valid array; its row in kBinaries gives the
        // true size, 0.
        if (b.data.empty())
            o << "0";
        o << "\n};\n";
    }
    o << "const K4DlgTemplate kDialogs[] = {\n";
    for (std::size_t i = 0; i < set.dialogs.size(); ++i) {
        const Dialog& d = set.dialogs[i];
        // std::hex stays in force until it is reset, so std::dec must follow the style or the
        // coordinates would come out in hexadecimal.
        o << "    {" << d.id << "u, " << Literal(d.caption) << ", 0x" << std::hex << d.style << std::dec
          << "u, " << d.x << ", " << d.y << ", " << d.cx << ", " << d.cy << ", " << Literal(d.font) << ", "
          << d.pointSize << ", ";
        if (d.controls.empty())
            o << "nullptr, 0},\n";
        else
            o << "kItems" << i << ", " << d.controls.size() << "},\n";
    }
    o << "    {0u, nullptr, 0u, 0, 0, 0, 0, nullptr, 0, nullptr, 0}, // keeps the array non-empty\n};\n";
    o << "const K4StringResource kStrings[] = {\n";
    for (const StringEntry& s : set.strings)
        o << "    {" << s.id << "u, " << Literal(s.text) << "},\n";
    o << "    {0u, nullptr},\n};\n";
    o << "const K4BinaryResource kBinaries[] = {\n";
    for (std::size_t i = 0; i < set.binaries.size(); ++i) {
        const Binary& b = set.binaries[i];
        o << "    {" << b.id << "u, " << Literal(b.type) << ", kBinary" << i << ", " << b.data.size()
          << "},\n";
    }
    o << "    {0u, nullptr, nullptr, 0},\n};\n";
    // The counts come from the set and leave out the closing rows: with no strings, kStrings has
    // one row and its count is 0. The arrays sit in an unnamed namespace, so only the function is
    // visible outside, under its unmangled name.
    o << "const K4ResourceTable kTable = {kDialogs, " << set.dialogs.size() << ", kStrings, "
      << set.strings.size() << ", kBinaries, " << set.binaries.size() << "};\n} // namespace\n\n"
      << "extern \"C\" __attribute__((visibility(\"default\"))) const K4ResourceTable* K4GetResourceTable() "
         "{\n"
         "    return &kTable;\n}\n";
    return o.str();
}

} // namespace k4rc
