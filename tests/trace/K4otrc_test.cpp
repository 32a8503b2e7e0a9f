// Trace points and records: the four layouts column by column, the level mask, the filters and the
// settings with their defaults, as a process sees them through the debugger channel.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <regex>
#include <string>
#include <sys/syscall.h>
#include <thread>

#include "TraceEnv.h"
#include "trace/K4otrc.h"
#include "trace/K4otrcFilter.h"
#include "platform/win/Utf8.h"

namespace {

// Tests set string values through env, start the facility so that it reads them, write records and
// compare what arrives at the debugger channel. Values set before useDebugger take part in its
// start; ones set afterwards count only once something makes the facility read again. GoogleTest
// builds a new fixture object for each test, so each one begins with its own TraceEnv.
class TraceRecords : public ::testing::Test {
protected:
    // A null format leaves the value unset, which selects the standard layout. The default level
    // has all 32 bits set, so a test that is not about the mask gets its records whatever their
    // level.
    void useDebugger(const char* format = nullptr, const char* level = "0xFFFFFFFF") {
        env.set("Output", "DBG");
        env.set("Level", level);
        if (format != nullptr)
            env.set("Format", format);
        TrcStart(nullptr);
    }
    std::vector<std::string> written() const { return TraceEnv::lines(env.debugOutput()); }
    // Goes past the trace point macro so that a test can choose the two values, the module, the
    // file and the line itself. The caller of TrcWriteRecord takes the trace lock, hence the pair
    // around it. If the lock is not obtained, ASSERT_TRUE leaves only this function: the record is
    // missing and the test runs on with a failure noted.
    static void record(const char* label, std::uint32_t level, int a, int b, const char* file, int line,
                       const char* message, const char* module = "SSP") {
        ASSERT_TRUE(TrcLock());
        TrcWriteRecord(label, level, module, a, b, file, line, message);
        TrcUnlock();
    }

    TraceEnv env;
};

// Builds the id column as the records show it: P and T, each followed by nine zero-padded digits,
// 20 characters in all. The thread number is the kernel's, asked for by system call, so the main
// thread has the same number as the process.
std::string ids() {
    char text[32];
    std::snprintf(text, sizeof text, "P%09dT%09d", static_cast<int>(::getpid()),
                  static_cast<int>(::syscall(SYS_gettid)));
    return text;
}

const std::string kNoValues(8, ' '); // columns 39 and 52 of levels without values

TEST_F(TraceRecords, ShortLayoutColumnByColumn) {
    useDebugger("SHORT");
    struct Case {
        std::uint32_t level;
        int a;
        int b;
        const char* code;
        std::string values;
    } cases[] = {
        {128, 0, 0x12345, "FE", " 0  2345"}, {128, 1, 7, "FE", " 1  0007"},
        {4, -1, 0xFFFF, "PE", "-1  ffff"},   {128, 0x1234abcd, 9, "FE", "1234abcd"},
        {128, -2, 9, "FE", "fffffffe"},      {0xFFFFFFFFu, 0, 3, "--", " 0  0003"},
        {8, 5, 5, "FA", kNoValues},          {64, 0, 0, "FM", kNoValues},
        {16, 0, 0, "FR", kNoValues},         {1, 0, 0, "PA", kNoValues},
        {2, 0, 0, "PX", kNoValues},          {32, 0, 0, "FW", kNoValues},
        {1u << 24, 0, 0, "L7", kNoValues},   {1u << 28, 0, 0, "AI", kNoValues},
        {1u << 29, 0, 0, "L2", kNoValues},   {1u << 30, 0, 0, "L4", kNoValues},
        {3, 0, 0, "??", kNoValues},
    };
    for (const Case& c : cases)
        record("Op:", c.level, c.a, c.b, "x.cpp", 1, "text");
    const auto lines = written();
    // Has to stop the test on a mismatch, because the loop below uses the line number as index
    // into cases.
    ASSERT_EQ(lines.size(), std::size(cases));
    for (std::size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i],
                  "S     test " + std::string(cases[i].code) + " SSP " + cases[i].values + " Op: text")
            << "case " << i;
}

// The process tag is cut to eight characters or right-aligned in them, the module likewise in
// three: "SSPX" becomes "SSP" and "S" gets two blanks in front. The label is cut to 34 but not
// padded, so the message follows after one blank. With an empty message that blank still ends the
// line.
TEST_F(TraceRecords, FieldsAreAlignedAndCut) {
    useDebugger("SHORT");
    TrcSetProcessTag("K4EPMPIXLONG");
    const std::string longLabel(40, 'L');
    const std::string longMessage(300, 'm');
    record(longLabel.c_str(), 64, 0, 0, "f.cpp", 1, longMessage.c_str(), "SSPX");
    TrcSetProcessTag("ab");
    record("A: ", 64, 0, 0, "f.cpp", 1, "", "S");
    const auto lines = written();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0],
              "S K4EPMPIX FM SSP " + kNoValues + " " + std::string(34, 'L') + " " + std::string(256, 'm'));
    EXPECT_EQ(lines[1], "S       ab FM   S " + kNoValues + " A:  ");
}

// The fixed part is 48 characters: the layout letter, tag, ids, level code, module and values with
// their blanks. The time takes 12 more, which is why the rest is compared from 60. Of the file
// only the base name counts, after a backslash or a slash, cut to 12 characters. The line number
// has five digits and stops at 99999, as 123456 shows.
TEST_F(TraceRecords, StandardLayoutWithIdsTimeFileAndLine) {
    useDebugger();
    record("DllEntryFkt: ", 128, 1, 0x20, "C:\\src\\panel\\k4epmpix\\averyverylongname.cpp", 42, "<< return");
    record("OnDestroy: ", 8, 0, 0, "/work/panel/ShtProps.cpp", 123456, ">> start");
    const auto lines = written();
    ASSERT_EQ(lines.size(), 2u);
    const std::regex time(R"(\d\d:\d\d:\d\d,\d\d\d)");
    // The length is tested first because substr throws when its start lies beyond the end of the
    // string. The time itself differs from run to run, so only its form is checked.
    for (const std::string& l : lines)
        ASSERT_TRUE(l.size() > 60 && std::regex_match(l.substr(48, 12), time)) << l;
    EXPECT_EQ(lines[0].substr(0, 48), "L     test " + ids() + " FE SSP  1  0020 ");
    EXPECT_EQ(lines[0].substr(60), " averyverylon,00042 DllEntryFkt:  << return");
    EXPECT_EQ(lines[1].substr(0, 48), "L     test " + ids() + " FA SSP " + kNoValues + " ");
    EXPECT_EQ(lines[1].substr(60), " ShtProps.cpp,99999 OnDestroy:  >> start");
}

// Ids are kept per thread; a thread of its own and a child forked after the parent traced must
// show their own, not the ones kept before.
TEST_F(TraceRecords, IdsAreThoseOfTheWritingProcessAndThread) {
    useDebugger();
    // The message carries the ids as the system reports them at that moment, so each line holds
    // both what the facility wrote in its id column and what it should match.
    const auto traceOwnIds = [] { K4TRACE(TRC_INFO, "Ids: ", "%s", ids().c_str()); };
    traceOwnIds();
    std::thread(traceOwnIds).join();
    EXPECT_EQ(inChild([&] {
                  traceOwnIds();
                  std::thread(traceOwnIds).join();
                  return 0;
              }),
              0);
    traceOwnIds();
    const auto lines = written();
    ASSERT_EQ(lines.size(), 5u);
    // The id column starts at 11, after the layout letter, a blank, the eight-character tag and
    // another blank. The message ends the line, so its 20 characters are the last ones.
    for (const std::string& l : lines)
        EXPECT_EQ(l.substr(11, 20), l.substr(l.size() - 20)) << l;
    EXPECT_NE(lines[0].substr(11, 20), lines[2].substr(11, 20)) << "the child is another process";
}

// This layout has neither ids nor file and line. After the values comes a counter reading with
// five digits of seconds and six of fraction, checked by form because its value cannot be
// foreseen.
TEST_F(TraceRecords, TimeLayoutShowsCounterSeconds) {
    useDebugger("TIME");
    record("Op: ", 64, 0, 0, "f.cpp", 1, "tick");
    const auto lines = written();
    ASSERT_EQ(lines.size(), 1u);
    const std::string head = "T     test FM SSP " + kNoValues + " ";
    ASSERT_EQ(lines[0].substr(0, head.size()), head);
    EXPECT_TRUE(std::regex_match(lines[0].substr(head.size()), std::regex(R"(\d{5}\.\d{6} Op:  tick)")))
        << lines[0];
}

// The text layout puts one blank after the label and another after the message. The label already
// ends in a blank, hence the two in the middle.
TEST_F(TraceRecords, TextLayoutHasOnlyLabelAndMessage) {
    useDebugger("TEXT");
    K4TRACE(TRC_INFO, "InitInstance: ", "Programm %s", "k4pgpc");
    EXPECT_EQ(env.debugOutput(), "InitInstance:  Programm k4pgpc \n");
}

TEST_F(TraceRecords, TracePointFormatsItsMessageAndKeepsErrno) {
    useDebugger("TEXT");
    errno = ENOENT;
    const std::string huge(5000, 'x');
    K4TRACE(TRC_INFO, "Op: ", "%d/%s/%s", 42, "zwei", huge.c_str());
    // Compared before the output is read back, since that reading may set errno itself.
    EXPECT_EQ(errno, ENOENT);
    // "42/zwei/" takes 8 of the 256 bytes, which leaves 248 for the long string.
    EXPECT_EQ(written().at(0), "Op:  42/zwei/" + std::string(256 - 8, 'x') + " ");
}

// German texts are UTF-8: the cuts of the message (256 bytes) and the label (34) fall between
// characters, never beyond those bytes.
TEST_F(TraceRecords, CutsKeepWholeCharacters) {
    // Each character here has two bytes. The first message fills 256 bytes with 128 of them. In
    // the second the leading x leaves 255, so 127 fit and the cut falls at 255 bytes. The label
    // has 41 bytes; x and 16 characters make 33, and a 34th byte would split the next one.
    useDebugger("TEXT");
    std::string ae;
    for (int i = 0; i < 200; ++i)
        ae += "ä";
    K4TRACE(TRC_INFO, "A: ", "%s", ae.c_str());
    K4TRACE(TRC_INFO, "A: ", "x%s", ae.c_str());
    K4TRACE(TRC_INFO, ("x" + ae.substr(0, 40)).c_str(), "%s", "label");
    const auto lines = written();
    ASSERT_EQ(lines.size(), 3u);
    for (const std::string& l : lines)
        EXPECT_TRUE(k4text::isUtf8(l)) << l;
    EXPECT_EQ(lines[0], "A:  " + ae.substr(0, 256) + " ");
    EXPECT_EQ(lines[1], "A:  x" + ae.substr(0, 254) + " ");
    EXPECT_EQ(lines[2], "x" + ae.substr(0, 32) + " label ");
}

// 0x48 is 64 + 8, the bits of TRC_INFO and TRC_START, so the return and anomaly records are
// dropped.
TEST_F(TraceRecords, LevelMaskWritesOnlyItsLevels) {
    useDebugger("TEXT", "0x48");
    K4TRACE(TRC_START, "A: ", "start");
    K4TRACE(TRC_RETURN, "A: ", "return");
    K4TRACE(TRC_INFO, "A: ", "info");
    K4TRACE(TRC_ANOMALY, "A: ", "anomaly");
    EXPECT_EQ(env.debugOutput(), "A:  start \nA:  info \n");
}

// There is no TrcStart here: the first trace point has to load the settings before it judges its
// own level, or its record would be lost.
TEST_F(TraceRecords, FirstTracePointReadsTheSettings) {
    env.set("Output", "DBG");
    env.set("Format", "TEXT");
    env.set("Level", "64");
    K4TRACE(TRC_INFO, "A: ", "before any start");
    K4TRACE(TRC_START, "A: ", "level off");
    EXPECT_EQ(env.debugOutput(), "A:  before any start \n");
}

// Without settings the mask is 0, and not even a level with all bits set gets through. Output and
// file base still have their defaults, but neither the start nor a suppressed record may create
// the file.
TEST_F(TraceRecords, NoSettingsKeyTracesNothingAndCreatesNoFile) {
    TrcStart(nullptr);
    K4TRACE(TRC_INFO, "A: ", "nothing");
    K4TRACE(0xFFFFFFFFu, "A: ", "nothing");
    EXPECT_EQ(TrcSettings().levelMask, 0u);
    EXPECT_EQ(TrcSettings().output, TRC_OUTPUT_FILE);
    EXPECT_EQ(TrcSettings().fileBase, env.file("k4trace/K4FILE"));
    EXPECT_FALSE(std::filesystem::exists(env.file("k4trace/K4FILE1.TRC")));
}

// The parent holds mask 64 when the child changes the registry and raises the count. The next
// trace point has level 8, which that old mask rejects. It must therefore look at the change count
// before the mask; the other way round, "now on" would never appear.
TEST_F(TraceRecords, ChangeCountRaisedByAnotherProcessRereadsEvenForAnOffLevel) {
    useDebugger("TEXT", "64");
    K4TRACE(TRC_START, "A: ", "off");
    const int rc = inChild([&] {
        env.set("Level", "8");
        TraceEnv::bump();
        return 0;
    });
    ASSERT_EQ(rc, 0);
    K4TRACE(TRC_START, "A: ", "now on");
    K4TRACE(TRC_INFO, "A: ", "now off");
    EXPECT_EQ(env.debugOutput(), "A:  now on \n");
    EXPECT_EQ(TrcSettings().levelMask, 8u);
}

std::int64_t s_now = 1000000;
std::int64_t virtualNow() {
    return s_now;
}

TEST_F(TraceRecords, ConsultIntervalRereadsWithoutAChangeCount) {
    // Installed before the start so that the time of the first read comes from the same clock.
    // With an interval of 5, the trace point at +4 still uses the old mask; the one at +5 reads
    // again, finds level 0 and writes nothing.
    TrcSetCalendarClock(virtualNow);
    env.set("Consult", "5");
    useDebugger("TEXT", "64");
    env.set("Level", "0");
    s_now += 4;
    K4TRACE(TRC_INFO, "A: ", "still on");
    s_now += 1;
    K4TRACE(TRC_INFO, "A: ", "re-read, off");
    TrcSetCalendarClock(nullptr);
    EXPECT_EQ(env.debugOutput(), "A:  still on \n");
}

// The patterns are compared with the label, ignoring case, and must fit from its first character.
TEST_F(TraceRecords, FctNamePatternsSelectFunctions) {
    env.set("FctName", "dll* on*");
    useDebugger("TEXT");
    for (const char* label : {"DllEntryFkt: ", "OnDestroy: ", "InitInstance: ", "GetAppLanguage: "})
        K4TRACE(TRC_INFO, label, "x");
    EXPECT_EQ(env.debugOutput(), "DllEntryFkt:  x \nOnDestroy:  x \n");
}

// One record passes and each of the others fails on a single list: B because String must fit the
// start of the message, C by its module, D by the process tag. FctName is not set, and an empty
// list accepts everything.
TEST_F(TraceRecords, FourListsMustAllAccept) {
    env.set("TraceId", "te?t");
    env.set("Module", "s*");
    env.set("String", "wert");
    useDebugger("TEXT");
    record("A: ", 64, 0, 0, "f", 1, "Wert 5");
    record("B: ", 64, 0, 0, "f", 1, "kein Wert");
    record("C: ", 64, 0, 0, "f", 1, "Wert 6", "XSP");
    TrcSetProcessTag("other");
    record("D: ", 64, 0, 0, "f", 1, "Wert 7");
    EXPECT_EQ(env.debugOutput(), "A:  Wert 5 \n");
}

// Until the start-up sets it, the process tag is the base name of the module the facility is
// linked into (here the test program). Run in a fresh copy of the program: the other tests set
// the tag.
TEST(TraceProcessTag, IsTheModuleBaseNameUntilSet) {
    // The threadsafe style runs the program anew for the death test, while the fast style would
    // only fork and inherit a tag set earlier. The comparison happens in that child and comes back
    // as its exit code.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::_Exit(std::string(TrcProcessTag()) == "K4otrc_test" ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(
        {
            TrcSetProcessTag("1f3,2a4c");
            std::_Exit(std::string(TrcProcessTag()) == "1f3,2a4c" ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}

// With prefix set, the pattern need only fit the beginning of the text, so an empty pattern then
// fits anything. A backslash makes the next character literal, and one at the very end stands for
// itself. "*ab" against "aabab" needs a second try: the first "ab" leaves two characters over, so
// the star has to take more.
TEST(TraceFilter, PatternMatching) {
    struct Case {
        const char* pattern;
        const char* text;
        bool prefix;
        bool match;
    } cases[] = {
        {"dll*", "dllentryfkt: ", false, true},
        {"on*", "ondestroy: ", false, true},
        {"on*", "initinstance: ", false, false},
        {"*", "", false, true},
        {"", "", false, true},
        {"", "x", false, false},
        {"", "x", true, true},
        {"a?c", "abc", false, true},
        {"a?c", "ac", false, false},
        {"*b*", "aaabaaa", false, true},
        {"*ab", "aabab", false, true},
        {"a*b*c", "axxbyyc", false, true},
        {"a*b*c", "axxbyy", false, false},
        {"\\*", "*", false, true},
        {"\\*", "x", false, false},
        {"a\\?", "a?", false, true},
        {"a\\?", "ab", false, false},
        {"\\\\", "\\", false, true},
        {"wert", "wert 5", true, true},
        {"wert", "wert 5", false, false},
        {"w?rt", "kein wert", true, false},
        {"*wert", "kein wert 5", true, true},
        {"a\\", "a\\", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TrcMatch(c.pattern, std::strlen(c.pattern), c.text, std::strlen(c.text), c.prefix), c.match)
            << c.pattern << " / " << c.text;
}

TEST(TraceFilter, ListIgnoresCaseCutsTextAndLimitsPatterns) {
    // Blanks and tabs separate patterns, and those at either end add no empty pattern.
    TrcPatternList list;
    list.assign("  DLL*\tOn* ");
    EXPECT_EQ(list.size(), 2);
    EXPECT_TRUE(list.accepts("DllEntryFkt: ", false));
    EXPECT_TRUE(list.accepts("ONDESTROY: ", false));
    EXPECT_FALSE(list.accepts("Init: ", false));

    list.assign("*x");
    // The x is the 256th character here and still counts. In the next line it is the 257th and is
    // cut off, so the pattern finds no x at the end.
    EXPECT_TRUE(list.accepts((std::string(255, 'a') + "x").c_str(), false));
    EXPECT_FALSE(list.accepts((std::string(256, 'a') + "x").c_str(), false)) << "text cut to 256";

    // 120 patterns of two characters make 240, below the 255 the list reads, so it is the limit of
    // 100 patterns that takes effect.
    std::string many;
    for (int i = 0; i < 120; ++i)
        many += "p ";
    list.assign(many.c_str());
    EXPECT_EQ(list.size(), 100);
    // 250 letters and the blank use up 251 characters; the remaining four keep "bcde" of the
    // second pattern.
    list.assign((std::string(250, 'a') + " bcdefgh").c_str());
    EXPECT_EQ(list.size(), 2);
    EXPECT_TRUE(list.accepts("bcde", false)) << "only the first 255 characters count";
    EXPECT_FALSE(list.accepts("bcdefgh", false));
    TrcPatternList empty;
    EXPECT_TRUE(empty.accepts("anything", false));
}

TEST_F(TraceRecords, SettingValuesAndTheirRules) {
    const std::string tooLong(300, '7'); // more than a setting may hold
    struct Case {
        const char* name;
        const char* value;
        std::uint32_t mask;
        int format;
        int output;
    } cases[] = {
        {"Level", "72", 72, TRC_FORMAT_STANDARD, TRC_OUTPUT_FILE},
        {"Level", "0x48", 0x48, TRC_FORMAT_STANDARD, TRC_OUTPUT_FILE},
        {"Level", "010", 8, TRC_FORMAT_STANDARD, TRC_OUTPUT_FILE},
        {"Format", "SHORT", 0, TRC_FORMAT_SHORT, TRC_OUTPUT_FILE},
        {"Format", "TIME", 0, TRC_FORMAT_TIME, TRC_OUTPUT_FILE},
        {"Format", "TEXT", 0, TRC_FORMAT_TEXT, TRC_OUTPUT_FILE},
        {"Format", "LONG", 0, TRC_FORMAT_STANDARD, TRC_OUTPUT_FILE},
        {"Output", "sm", 0, TRC_FORMAT_STANDARD, TRC_OUTPUT_SM},
        {"Output", "Dbg", 0, TRC_FORMAT_STANDARD, TRC_OUTPUT_DBG},
        {"Output", "COM2", 0, TRC_FORMAT_STANDARD, TRC_OUTPUT_COM2},
        {"Output", "k4traceengine", 0, TRC_FORMAT_STANDARD, TRC_OUTPUT_ENGINE},
        {"Output", "PRINTER", 0, TRC_FORMAT_STANDARD, TRC_OUTPUT_FILE},
        {"Level", "", 0, TRC_FORMAT_STANDARD, TRC_OUTPUT_FILE},
        {"Level", tooLong.c_str(), 0, TRC_FORMAT_STANDARD, TRC_OUTPUT_FILE},
    };
    for (const Case& c : cases) {
        // Clearing the key leaves one value per case, so the other two columns show the defaults.
        // It also shows that mask, format and output fall back to them at a new start instead of
        // keeping the previous case's value. Unknown words and an overlong value give the default
        // too, and a leading 0 means octal: "010" is 8.
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTrcParamsKey);
        env.set(c.name, c.value);
        TrcStart(nullptr);
        const TrcSettingsView v = TrcSettings();
        EXPECT_EQ(v.levelMask, c.mask) << c.name << "=" << c.value;
        EXPECT_EQ(v.format, c.format) << c.name << "=" << c.value;
        EXPECT_EQ(v.output, c.output) << c.name << "=" << c.value;
    }
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTrcParamsKey);
    TraceEnv::setDword("Level", 64);
    TrcStart(nullptr);
    EXPECT_EQ(TrcSettings().levelMask, 0u) << "a value of another type counts as absent";
}

// Unlike the mask, the sizes survive a bad or absent value: 0, -4 and a deleted key all leave the
// last good number in force.
TEST_F(TraceRecords, SizesKeepTheLastValueRead) {
    env.set("sm_size", "5000");
    env.set("Byte/File", "1000");
    TrcStart(nullptr);
    EXPECT_EQ(TrcSettings().smSize, 5000u);
    EXPECT_EQ(TrcSettings().bytesPerFile, 1000u);
    env.set("sm_size", "0");
    env.set("Byte/File", "-4");
    TrcStart(nullptr);
    EXPECT_EQ(TrcSettings().smSize, 5000u);
    EXPECT_EQ(TrcSettings().bytesPerFile, 1000u);
    RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTrcParamsKey);
    env.set("Level", "1");
    TrcStart(nullptr);
    EXPECT_EQ(TrcSettings().smSize, 5000u);
    EXPECT_EQ(TrcSettings().levelMask, 1u);
}

// With neither value set, the base is K4FILE in the k4trace directory. As soon as one is set, a
// missing directory becomes /tmp and a missing name K4File. The name ends at its first dot, so
// "Mein.Trace.log" gives "Mein", and ".x" gives nothing and thus K4File. A separator at the end of
// the path makes no difference.
TEST_F(TraceRecords, TraceFileBaseNames) {
    struct Case {
        const char* path;
        const char* fileName;
        std::string expected;
    } cases[] = {
        {nullptr, nullptr, env.file("k4trace/K4FILE")},
        {"C:\\Tmp\\", "Mein.Trace.log", "/tmp/Mein"},
        {nullptr, "Mein", "/tmp/Mein"},
        {"C:\\TMP", nullptr, "/tmp/K4File"},
        {"/var/tmp/k4", "", "/var/tmp/k4/K4File"},
        {"/var/tmp/k4/", ".x", "/var/tmp/k4/K4File"},
    };
    for (const Case& c : cases) {
        TrcReset();
        RegDeleteTreeA(HKEY_LOCAL_MACHINE, kTrcParamsKey);
        // Null means the value does not exist at all, while an empty string is stored as such.
        if (c.path != nullptr)
            env.set("Path", c.path);
        if (c.fileName != nullptr)
            env.set("FileName", c.fileName);
        TrcStart(nullptr);
        EXPECT_EQ(TrcSettings().fileBase, c.expected)
            << (c.path ? c.path : "-") << " " << (c.fileName ? c.fileName : "-");
    }
}

} // namespace
