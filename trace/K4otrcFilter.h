// Pattern lists of the trace filter: blank-separated patterns with `*`, `?` and backslash escapes,
// compared ignoring case.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#pragma GCC visibility push(hidden)

// Does `pattern` match all of `text` (or, with `prefix`, its beginning)? Both are taken as given,
// already lowered.
bool TrcMatch(const char* pattern, std::size_t patternLength, const char* text, std::size_t textLength,
              bool prefix);

class TrcPatternList {
public:
    static constexpr std::size_t kMaxPatterns = 100;
    static constexpr std::size_t kValueChars = 255;
    static constexpr std::size_t kTextChars = 256;

    void clear() { m_patterns.clear(); }
    // Takes the patterns from the first 255 characters of a setting, at most 100 of them.
    void assign(const char* value);
    bool empty() const { return m_patterns.empty(); }
    int size() const { return static_cast<int>(m_patterns.size()); }
    // An empty list accepts every text; inline, since every trace point asks each list and most
    // lists are empty.
    bool accepts(const char* text, bool prefix) const { return m_patterns.empty() || matches(text, prefix); }

private:
    // Whether a pattern of the (not empty) list matches `text`.
    bool matches(const char* text, bool prefix) const;

    std::vector<std::string> m_patterns;
};

#pragma GCC visibility pop
