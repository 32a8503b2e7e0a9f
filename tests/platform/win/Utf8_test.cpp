// The one UTF-8 check: each way a sequence can be ill-formed, at the edges of the valid ranges;
// and the one cut, which leaves out a character that the cut falls inside of.
#include "platform/win/Utf8.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8, WellFormedAndIllFormedSequences) {
    struct Case {
        std::string text;
        bool ok;
        const char* what;
    } const cases[] = {
        {"", true, "empty"},
        {"Gerät ÄÖÜß", true, "two-byte letters"},
        {"\xE2\x82\xAC", true, "euro sign"},
        {"\xF0\x9F\x98\x80", true, "four bytes"},
        {"\x7F\xC2\x80\xDF\xBF\xE0\xA0\x80\xEF\xBF\xBF\xF0\x90\x80\x80\xF4\x8F\xBF\xBF", true,
         "the edges of each length"},
        {std::string("a\0b", 3), true, "NUL is a character"},
        {"Ger\xE4t", false, "Latin-1"},
        {"\x80", false, "a lone continuation byte"},
        {"\xC0\x80", false, "overlong NUL"},
        {"\xC1\xBF", false, "overlong two bytes"},
        {"\xE0\x9F\xBF", false, "overlong three bytes"},
        {"\xF0\x8F\xBF\xBF", false, "overlong four bytes"},
        {"\xED\xA0\x80", false, "a surrogate"},
        {"\xF4\x90\x80\x80", false, "beyond U+10FFFF"},
        {"\xF5\x80\x80\x80", false, "no such lead byte"},
        {"\xE2\x82", false, "cut short"},
        {"\xE2\x28\xA1", false, "a continuation byte missing"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(k4text::isUtf8(c.text), c.ok) << c.what;
}

// The cut sees only the bytes before it, as a text that vsnprintf already cut short.
TEST(Utf8, ACutLeavesOutTheCharacterItFallsInside) {
    struct Case {
        std::string text;
        std::size_t cut;
        std::size_t kept;
        const char* what;
    } const cases[] = {
        {"abc", 3, 3, "ASCII"},
        {"a\xC3\xA4", 3, 3, "ends after a whole two-byte character"},
        {"a\xC3\xA4", 2, 1, "inside a two-byte character"},
        {"a\xE2\x82\xAC", 3, 1, "inside a three-byte character, after its second byte"},
        {"a\xE2\x82\xAC", 2, 1, "inside a three-byte character, after its lead"},
        {"\xF0\x9F\x98\x80", 3, 0, "inside a four-byte character at the start"},
        {"\xF0\x9F\x98\x80x", 4, 4, "ends after a whole four-byte character"},
        {"", 0, 0, "nothing"},
        {"\x80\x80\x80\x80\x80", 5, 5, "no lead byte within reach: nothing to leave out"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(k4text::utf8WholePrefix(c.text.data(), c.cut), c.kept) << c.what;
}

} // namespace
