// The string and message helpers: key paths, separated lists, texts by id and message boxes with
// help and language, driven on the headless host.
#include "__src/k4string32x.h"

#include <gtest/gtest.h>

#include "platform/afx/HeadlessHost.h"
#include "platform/win/Locale.h"
#include "platform/win/RegistryFile.h"
#include "tests/K4TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Checks the free string helpers with plain tests and nMessageBox with a fixture that puts a
// headless host and a recording application in place of the real ones. The box tests share one
// pattern: queue the answers, make the call, then read the recorded box or help request. The
// language test takes its expected values from LanguageIdFromLetter, so it relies on the fixed
// table that checks that function. The registry test stands outside the fixture, enters its own
// environment and resets the registry on both sides of the call.
TEST(SKeyConcat, JoinsNonEmptyPartsWithSingleBackslashes) {
    struct Case {
        // Holds two to five entries: their number picks the overload, and the default branch reads
        // p[4] for every other size.
        std::vector<const char*> parts;
        const char* expected;
    };
    const Case cases[] = {
        {{"", ""}, ""},
        {{"a", ""}, "a"},
        {{"", "b"}, "b"},
        {{"a", "b"}, "a\\b"},
        {{"a\\", "b"}, "a\\\\b"}, // nothing is trimmed
        {{"", "", "x"}, "x"},
        {{"a", "", "b"}, "a\\b"},
        {{"SOFTWARE\\Korvant\\Norix\\LogDevices", "PC Adapter(MPI)", "Ndi"},
         "SOFTWARE\\Korvant\\Norix\\LogDevices\\PC Adapter(MPI)\\Ndi"},
        {{"a", "b", "", "d"}, "a\\b\\d"},
        {{"", "", "", ""}, ""},
        {{"a", "b", "c", "d", "e"}, "a\\b\\c\\d\\e"},
        {{"", "b", "", "", "e"}, "b\\e"},
    };
    for (const Case& c : cases) {
        CString result;
        const auto& p = c.parts;
        // The number of arguments is fixed at compile time, so each length needs a call written
        // out.
        switch (p.size()) {
        case 2:
            result = sKeyConcat(p[0], p[1]);
            break;
        case 3:
            result = sKeyConcat(p[0], p[1], p[2]);
            break;
        case 4:
            result = sKeyConcat(p[0], p[1], p[2], p[3]);
            break;
        default:
            result = sKeyConcat(p[0], p[1], p[2], p[3], p[4]);
            break;
        }
        EXPECT_STREQ(result, c.expected) << p.size() << " parts, first '" << p[0] << "'";
    }
}

TEST(SFirstFromSeperatedListOneOf, TakesOneItemAndOneSeparatorAtATime) {
    // The comma ends "A.DLL" and leaves " 1". The blank, itself a separator, then ends an empty
    // item and leaves "1", which is taken whole.
    CString list = "A.DLL, 1";
    EXPECT_STREQ(sFirstFromSeperatedListOneOf(&list, ", ;"), "A.DLL");
    EXPECT_STREQ(list, " 1");
    EXPECT_STREQ(sFirstFromSeperatedListOneOf(&list, ", ;"), ""); // the blank after the comma
    EXPECT_STREQ(sFirstFromSeperatedListOneOf(&list, ", ;"), "1");
    EXPECT_TRUE(list.IsEmpty());
}

TEST(SFirstFromSeperatedListOneOf, ListWithoutSeparatorIsOneItem) {
    CString list = "K4WTSCPX.DLL";
    EXPECT_STREQ(sFirstFromSeperatedListOneOf(&list, ", ;"), "K4WTSCPX.DLL");
    EXPECT_TRUE(list.IsEmpty());
    // An empty list gives an empty text, just as two neighbouring separators do, so a loop over a
    // list has to end on IsEmpty and not on an empty item.
    EXPECT_STREQ(sFirstFromSeperatedListOneOf(&list, ", ;"), "");
}

TEST(SFirstFromSeperatedListOneOf, ByValueFormLeavesTheListAlone) {
    // Passing the list itself instead of its address picks the form that cannot shorten it.
    const CString list = "MOD.DLL;Page";
    EXPECT_STREQ(sFirstFromSeperatedListOneOf(list, ", ;"), "MOD.DLL");
    EXPECT_STREQ(list, "MOD.DLL;Page");
}

TEST(SLoadResString, LoadsTheModuleTextsAndGivesEmptyForUnknownIds) {
    EXPECT_STREQ(sLoadResString(8), "&Close");
    EXPECT_STREQ(sLoadResString(63),
                 "The value of '%s' is too small. It must lie within the range [%li - %li].\n\n"
                 "Please modify your entry.");
    EXPECT_STREQ(sLoadResString(104),
                 "Die serielle Schnittstelle zwischen PG/PC und Gerät ist unklar. Stellen sie "
                 "zuerst den lokalen Anschluß ein.");
    EXPECT_STREQ(sLoadResString(9999), "");
}

TEST(LanguageIdFromLetter, MapsTheFiveLettersInEitherCase) {
    // 7 is the bare primary language German without a sublanguage; the others are full ids, such
    // as 1033 = 0x0409. 'F' lies just past the last letter, and 0 means no language.
    const std::pair<char, LANGID> cases[] = {{'A', 7},    {'a', 7},    {'B', 1033}, {'b', 1033}, {'C', 1036},
                                             {'c', 1036}, {'D', 1034}, {'d', 1034}, {'E', 1040}, {'e', 1040},
                                             {'x', 0},    {'F', 0},    {'\0', 0}};
    for (auto [letter, id] : cases)
        EXPECT_EQ(LanguageIdFromLetter(letter), id) << "letter " << static_cast<int>(letter);
}

// Records the help requests that reach the application of this program's module.
class HelpRecordingApp : public CWinApp {
public:
    // Overrides the virtual that the help button ends in, so a test can read the context and
    // command.
    void WinHelp(DWORD_PTR dwData, UINT nCmd) override { calls.emplace_back(dwData, nCmd); }
    std::vector<std::pair<DWORD_PTR, UINT>> calls;
};

class NMessageBox : public ::testing::Test {
protected:
    void SetUp() override {
        m_previous = AfxGetUiHost();
        AfxSetUiHost(&m_host);
        // The module state keeps a plain pointer to a fixture member, so TearDown has to clear it
        // before the fixture is destroyed.
        AfxGetStaticModuleState()->m_pCurrentWinApp = &m_app;
    }
    void TearDown() override {
        AfxGetStaticModuleState()->m_pCurrentWinApp = nullptr;
        AfxSetUiHost(m_previous);
    }
    afx::HeadlessHost m_host;
    HelpRecordingApp m_app;
    UiHost* m_previous = nullptr;
};

TEST_F(NMessageBox, HelpIdAddsTheHelpButtonAndIsTheContext) {
    struct Case {
        UINT style, helpId, expectedStyle;
    };
    // The help button is the bit 0x4000: 0x24 with help id 68 becomes 0x4024, while help id 0
    // leaves 0x10 as it is.
    const Case cases[] = {{0x10, 0, 0x10}, {0x24, 68, 0x4024}, {0x40, 61, 0x4040}};
    for (const Case& c : cases) {
        m_host.QueueAnswer(IDOK);
        nMessageBox(nullptr, "text", "title", c.style, c.helpId);
        const afx::MessageBoxRecord& box = m_host.MessageBoxes().back();
        EXPECT_EQ(box.style, c.expectedStyle) << "help id " << c.helpId;
        EXPECT_EQ(box.helpId, c.helpId);
        EXPECT_EQ(box.text, "text");
        EXPECT_EQ(box.caption, "title");
    }
}

TEST_F(NMessageBox, ReturnsTheButtonThatClosedTheBox) {
    m_host.QueueAnswer(IDNO);
    EXPECT_EQ(nMessageBox(nullptr, "Continue?", "Warning", MB_YESNO | MB_ICONQUESTION, 68), IDNO);
    m_host.QueueAnswer(IDYES);
    EXPECT_EQ(nMessageBox(nullptr, "Continue?", "Warning", MB_YESNO | MB_ICONQUESTION, 68), IDYES);
}

TEST_F(NMessageBox, HelpButtonAsksTheApplicationForContextHelp) {
    // Help does not end the box, so two answers are needed: IDHELP is used up by the help request,
    // and IDOK then closes the box and is the result.
    m_host.QueueAnswer(IDHELP);
    m_host.QueueAnswer(IDOK);
    EXPECT_EQ(nMessageBox(nullptr, "text", "title", MB_OK, 67), IDOK);
    ASSERT_EQ(m_app.calls.size(), 1u);
    EXPECT_EQ(m_app.calls[0].first, 67u);
    EXPECT_EQ(m_app.calls[0].second, HELP_CONTEXT);
}

TEST_F(NMessageBox, LanguageFollowsTheLetterWhenItsLocaleIsInstalled) {
    // 'x' and 'Q' have no language and must give 0. For the other letters the result depends on
    // the installed locales, so it is worked out below instead of being fixed.
    for (char letter : {'A', 'b', 'B', 'C', 'D', 'e', 'x', 'Q'}) {
        m_host.QueueAnswer(IDOK);
        nMessageBox(nullptr, "text", "title", MB_OK, 0, letter);
        const LANGID id = LanguageIdFromLetter(letter);
        const DWORD expected = (id != 0 && IsValidLocale(id, LCID_INSTALLED)) ? id : 0;
        EXPECT_EQ(m_host.MessageBoxes().back().languageId, expected) << letter;
    }
    // The five-argument form takes the system default.
    m_host.QueueAnswer(IDOK);
    nMessageBox(nullptr, "text", "title", MB_OK, 0);
    EXPECT_EQ(m_host.MessageBoxes().back().languageId, 0u);
}

TEST(KVCFRegOpen, ReportsSuccessAndLeavesTheKeyAsSet) {
    k4test::Options options;
    options.debugOutput = false;
    k4test::Environment env;
    ASSERT_TRUE(env.enter("k4regopen", options));
    K4RegistryReset();
    // A recognisable value that is no real handle. It must come back unchanged, so a result of 0
    // does not mean that the key now holds an opened handle.
    HKEY key = reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234));
    EXPECT_EQ(KVCF_RegOpen("SOFTWARE\\Korvant\\Norix\\LogDevices", &key, KEY_WRITE), 0);
    EXPECT_EQ(key, reinterpret_cast<HKEY>(static_cast<std::uintptr_t>(0x1234)));
    K4RegistryReset();
}

} // namespace
