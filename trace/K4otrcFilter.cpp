// Matching of trace filter patterns.
#include "K4otrcFilter.h"

#include <cctype>
#include <cstring>

// Decides whether a text passes a list of filter patterns. assign splits a setting at blanks and
// stores the pieces lowered; matches lowers the text once and tries the patterns in order until
// TrcMatch succeeds. TrcMatch itself compares bytes exactly, so both sides must be lowered first.
bool TrcMatch(const char* p, std::size_t patternLength, const char* t, std::size_t textLength, bool prefix) {
    const char* const pe = p + patternLength;
    const char* const te = t + textLength;
    // The last star seen and where its run started in the text: a mismatch lets that star take one
    // more character, which is enough for `*` and `?` patterns.
    const char* starP = nullptr;
    const char* starT = nullptr;
    for (;;) {
        if (p == pe) {
            if (prefix || t == te)
                return true;
        } else if (*p == '*') {
            starP = ++p;
            starT = t;
            continue;
        } else if (t != te) {
            if (*p == '?') {
                ++p;
                ++t;
                continue;
            }
            // A backslash at the pattern's end has nothing to escape and stands for itself.
            const bool escaped = *p == '\\' && p + 1 < pe;
            const char pc = escaped ? p[1] : *p;
            if (pc == *t) {
                p += escaped ? 2 : 1;
                ++t;
                continue;
            }
        }
        // Once the star has taken the whole text, no retry is left. For "a*bc" on "abbc", the
        // mismatch at the second b restarts "bc" there and succeeds.
        if (starP == nullptr || starT == te)
            return false;
        p = starP;
        t = ++starT;
    }
}

void TrcPatternList::assign(const char* value) {
    m_patterns.clear();
    if (value == nullptr)
        return;
    const std::size_t n = ::strnlen(value, kValueChars);
    std::size_t i = 0;
    while (i < n && m_patterns.size() < kMaxPatterns) {
        while (i < n && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        const std::size_t start = i;
        while (i < n && value[i] != ' ' && value[i] != '\t')
            ++i;
        // Trailing blanks leave an empty piece; stored, it would match every text in prefix mode.
        if (i > start) {
            std::string pat(value + start, i - start);
            for (char& c : pat)
                c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
            m_patterns.push_back(std::move(pat));
        }
    }
}

bool TrcPatternList::matches(const char* text, bool prefix) const {
    char lowered[kTextChars];
    std::size_t n = 0;
    // A null text counts as empty, and characters past kTextChars are ignored.
    if (text != nullptr)
        for (; n < kTextChars && text[n] != '\0'; ++n)
            lowered[n] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[n])));
    for (const std::string& pat : m_patterns)
        if (TrcMatch(pat.data(), pat.size(), lowered, n, prefix))
            return true;
    return false;
}
