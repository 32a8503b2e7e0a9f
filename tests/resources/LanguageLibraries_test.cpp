// The module's windows in each language library: every Alt letter once in a window (a page with
// the buttons of the sheet it stands in), and no text of the other language. The module's own
// file holds the texts that are given; where two of those share a letter it stays so.
#include "resources/tools/K4rcParser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "platform/win/win32.h"
#include "tests/K4TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

constexpr unsigned kBusParameterPage = 200; // shown in a sheet of its own with the platform's buttons
constexpr unsigned kSheetButtonTexts[] = {73, 74, 75, 76};

fs::path Resources() {
    return fs::path(k4test::sourceDir()) / "resources";
}

k4rc::ResourceSet Load(const fs::path& file) {
    k4rc::ResourceSet set;
    std::string error;
    EXPECT_TRUE(k4rc::ParseFile(file, set, error)) << error;
    return set;
}

// The Alt letter of a text, lower case (0: none; "&&" is an ampersand). Letters of the ASCII
// range only need folding here; "Ü&bernehmen" gives 'b'.
char AltLetter(const std::string& text) {
    for (std::size_t i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&')
            continue;
        if (text[i + 1] == '&') {
            ++i;
            continue;
        }
        return static_cast<char>(std::tolower(static_cast<unsigned char>(text[i + 1])));
    }
    return 0;
}

std::string StringOf(const k4rc::ResourceSet& set, unsigned id) {
    for (const k4rc::StringEntry& s : set.strings)
        if (s.id == id)
            return s.text;
    return {};
}

// The texts one window shows that can carry an Alt letter.
std::vector<std::string> WindowTexts(const k4rc::ResourceSet& set, const k4rc::Dialog& d, bool german) {
    std::vector<std::string> texts;
    for (const k4rc::Control& c : d.controls)
        texts.push_back(c.text);
    if (d.style & WS_CHILD) {
        if (d.id == kBusParameterPage) {
            texts.push_back(german ? "Ü&bernehmen" : "&Apply");
        } else {
            for (unsigned id : kSheetButtonTexts)
                texts.push_back(StringOf(set, id));
        }
    }
    return texts;
}

std::set<std::string> GivenTexts(const k4rc::ResourceSet& own) {
    std::set<std::string> given;
    for (const k4rc::Dialog& d : own.dialogs)
        for (const k4rc::Control& c : d.controls)
            given.insert(c.text);
    for (const k4rc::StringEntry& s : own.strings)
        given.insert(s.text);
    return given;
}

TEST(LanguageLibraries, EveryWindowHasEachAltLetterOnce) {
    const std::set<std::string> given = GivenTexts(Load(Resources() / "K4EPMPIX.k4rc"));
    for (const auto& [file, german] :
         {std::pair{"lang/K4EPMPIA.k4rc", true}, {"lang/K4EPMPIB.k4rc", false}}) {
        const k4rc::ResourceSet set = Load(Resources() / file);
        for (const k4rc::Dialog& d : set.dialogs) {
            std::map<char, std::string> seen;
            for (const std::string& text : WindowTexts(set, d, german)) {
                const char letter = AltLetter(text);
                if (letter == 0)
                    continue;
                auto [it, fresh] = seen.emplace(letter, text);
                const bool bothGiven = given.count(it->second) && given.count(text);
                EXPECT_TRUE(fresh || bothGiven) << file << " dialog " << d.id << ": \"" << it->second
                                                << "\" and \"" << text << "\" share Alt+" << letter;
            }
        }
    }
}

TEST(LanguageLibraries, NoWindowShowsATextOfTheOtherLanguage) {
    // German letters in the English library, English words in the German one: both stand out.
    const std::regex german(
        "[äöüÄÖÜß]|\\b(und|der|die|das|Adresse|Netz\\w*|Warten|Bereits|Einstellungen)\\b");
    const std::regex english("\\b(the|and|of|Address|Network|Parameters|Transmission|rate|Close|Help|Cancel|"
                             "Search|Find|Station|Profile|Waiting|Check|connection|Local)\\b");
    const k4rc::ResourceSet english_ = Load(Resources() / "lang/K4EPMPIB.k4rc");
    const k4rc::ResourceSet german_ = Load(Resources() / "lang/K4EPMPIA.k4rc");
    for (const k4rc::Dialog& d : english_.dialogs) {
        EXPECT_FALSE(std::regex_search(d.caption, german)) << d.id << " " << d.caption;
        for (const k4rc::Control& c : d.controls)
            EXPECT_FALSE(std::regex_search(c.text, german))
                << "English " << d.id << "/" << c.id << " " << c.text;
    }
    for (const k4rc::Dialog& d : german_.dialogs) {
        EXPECT_FALSE(std::regex_search(d.caption, english)) << d.id << " " << d.caption;
        for (const k4rc::Control& c : d.controls)
            EXPECT_FALSE(std::regex_search(c.text, english))
                << "German " << d.id << "/" << c.id << " " << c.text;
    }
    for (const k4rc::StringEntry& s : german_.strings)
        EXPECT_FALSE(std::regex_search(s.text, english)) << "German string " << s.id << " " << s.text;
}

TEST(LanguageLibraries, BothCarryEveryIdOfTheModule) {
    const k4rc::ResourceSet own = Load(Resources() / "K4EPMPIX.k4rc");
    for (const char* file : {"lang/K4EPMPIA.k4rc", "lang/K4EPMPIB.k4rc"}) {
        const k4rc::ResourceSet set = Load(Resources() / file);
        for (const k4rc::Dialog& d : own.dialogs) {
            auto it = std::find_if(set.dialogs.begin(), set.dialogs.end(),
                                   [&](const k4rc::Dialog& t) { return t.id == d.id; });
            ASSERT_NE(it, set.dialogs.end()) << file << " lacks dialog " << d.id;
            EXPECT_EQ(it->controls.size(), d.controls.size()) << file << " dialog " << d.id;
        }
        for (const k4rc::StringEntry& s : own.strings)
            EXPECT_FALSE(StringOf(set, s.id).empty()) << file << " lacks string " << s.id;
    }
}

} // namespace
