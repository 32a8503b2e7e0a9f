// CString: formatting, searching and editing on the std::string inside.
#include "platform/afx/CString.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/afx/AfxRes.h"

// Wraps a std::string, m_s, in calls that tolerate bad input: a null text is mostly read as an
// empty one, and positions outside the string are clamped, ignored or answered with -1 or a null
// character. Extracting methods return new strings, while editing ones change m_s in place and
// return the string itself, a count or the new length. Format and AppendFormat share FormatV, and
// the trim overloads end in the versions that take a character set. GetBuffer hands out m_s itself
// for writing, so ReleaseBuffer must follow to restore the length.
CString& CString::operator=(const char* psz) {
    m_s = psz ? psz : "";
    return *this;
}
CString& CString::operator=(const std::string& s) {
    m_s = s;
    return *this;
}
CString& CString::operator=(char ch) {
    m_s.assign(1, ch);
    return *this;
}

void CString::FormatV(const char* pszFormat, va_list args) {
    if (!pszFormat) {
        m_s.clear();
        return;
    }
    va_list copy;
    // The measuring pass uses up its argument list, so it works on a copy and leaves args for the
    // pass that writes.
    va_copy(copy, args);
    int n = std::vsnprintf(nullptr, 0, pszFormat, copy);
    va_end(copy);
    if (n < 0) {
        m_s.clear();
        return;
    }
    // Format into a separate buffer: the arguments may point into this string.
    std::string out(static_cast<std::size_t>(n) + 1, '\0');
    std::vsnprintf(out.data(), out.size(), pszFormat, args);
    // Drops the extra byte that gave vsnprintf room for its terminator.
    out.resize(static_cast<std::size_t>(n));
    m_s = std::move(out);
}

void CString::Format(const char* pszFormat, ...) {
    va_list args;
    va_start(args, pszFormat);
    FormatV(pszFormat, args);
    va_end(args);
}

void CString::AppendFormat(const char* pszFormat, ...) {
    CString tail;
    va_list args;
    va_start(args, pszFormat);
    // Formatting into a separate string keeps this one intact while its own text may be among the
    // arguments.
    tail.FormatV(pszFormat, args);
    va_end(args);
    m_s += tail.m_s;
}

BOOL CString::LoadString(UINT nID) {
    // Strings in the tables are short; grow once for the rare long one.
    std::vector<char> buf(1024);
    int n = LoadStringA(nullptr, nID, buf.data(), static_cast<int>(buf.size()));
    // A result of 1023 fills the buffer up to its terminator and may have been cut off, so the
    // load is repeated with 64 KB.
    if (n >= static_cast<int>(buf.size()) - 1) {
        buf.resize(64 * 1024);
        n = LoadStringA(nullptr, nID, buf.data(), static_cast<int>(buf.size()));
    }
    // An empty string resource counts as a failure, just like a missing id, and any previous text
    // is lost.
    if (n <= 0) {
        m_s.clear();
        return FALSE;
    }
    m_s.assign(buf.data(), static_cast<std::size_t>(n));
    return TRUE;
}

int CString::Compare(const char* psz) const {
    int r = std::strcmp(m_s.c_str(), psz ? psz : "");
    // strcmp promises only the sign, so the result is reduced to -1, 0 or 1.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

int CString::CompareNoCase(const char* psz) const {
    int r = strcasecmp(m_s.c_str(), psz ? psz : "");
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

CString CString::Left(int nCount) const {
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_s.substr(0, static_cast<std::size_t>(nCount)));
}

CString CString::Right(int nCount) const {
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_s.substr(m_s.size() - static_cast<std::size_t>(nCount)));
}

CString CString::Mid(int nFirst) const {
    return Mid(nFirst, GetLength());
}

CString CString::Mid(int nFirst, int nCount) const {
    nFirst = std::clamp(nFirst, 0, GetLength());
    // nFirst is clamped first so that the remaining length cannot be negative. For "abcdef",
    // Mid(2, 10) has its count cut to 4 and gives "cdef".
    nCount = std::clamp(nCount, 0, GetLength() - nFirst);
    return CString(m_s.substr(static_cast<std::size_t>(nFirst), static_cast<std::size_t>(nCount)));
}

CString CString::SpanIncluding(const char* pszCharSet) const {
    // If every character is in the set, n is npos and substr returns the whole string. "12ab" with
    // the set "0123456789" gives n = 2 and "12"; a null set gives an empty string.
    std::size_t n = m_s.find_first_not_of(pszCharSet ? pszCharSet : "");
    return CString(m_s.substr(0, n));
}

CString CString::SpanExcluding(const char* pszCharSet) const {
    std::size_t n = m_s.find_first_of(pszCharSet ? pszCharSet : "");
    return CString(m_s.substr(0, n));
}

int CString::Find(char ch, int nStart) const {
    // A start equal to the length is allowed and finds nothing, so a loop that continues at the
    // last hit + 1 needs no check of its own.
    if (nStart < 0 || nStart > GetLength())
        return -1;
    std::size_t p = m_s.find(ch, static_cast<std::size_t>(nStart));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Find(const char* pszSub, int nStart) const {
    if (!pszSub || nStart < 0 || nStart > GetLength())
        return -1;
    std::size_t p = m_s.find(pszSub, static_cast<std::size_t>(nStart));
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::ReverseFind(char ch) const {
    std::size_t p = m_s.rfind(ch);
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::FindOneOf(const char* pszCharSet) const {
    std::size_t p = m_s.find_first_of(pszCharSet ? pszCharSet : "");
    return p == std::string::npos ? -1 : static_cast<int>(p);
}

int CString::Replace(char chOld, char chNew) {
    int n = 0;
    for (char& c : m_s) {
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    }
    return n;
}

int CString::Replace(const char* pszOld, const char* pszNew) {
    if (!pszOld || !*pszOld)
        return 0;
    std::string from(pszOld), to(pszNew ? pszNew : "");
    std::string out;
    int n = 0;
    std::size_t start = 0;
    // The search runs over the untouched original and resumes behind each match, so inserted text
    // is not searched again: replacing "aa" by "a" in "aaa" gives "aa" and returns 1.
    for (std::size_t p; (p = m_s.find(from, start)) != std::string::npos; start = p + from.size()) {
        out.append(m_s, start, p - start);
        out += to;
        ++n;
    }
    out.append(m_s, start, std::string::npos);
    m_s = std::move(out);
    return n;
}

int CString::Remove(char ch) {
    std::size_t before = m_s.size();
    m_s.erase(std::remove(m_s.begin(), m_s.end(), ch), m_s.end());
    return static_cast<int>(before - m_s.size());
}

int CString::Insert(int nIndex, char ch) {
    char s[2] = {ch, '\0'};
    return Insert(nIndex, s);
}

int CString::Insert(int nIndex, const char* psz) {
    nIndex = std::clamp(nIndex, 0, GetLength());
    m_s.insert(static_cast<std::size_t>(nIndex), psz ? psz : "");
    return GetLength();
}

int CString::Delete(int nIndex, int nCount) {
    // The count is not reduced when a negative index is moved to 0: Delete(-2, 3) on "abcdef"
    // leaves "def". A count running past the end removes just what is there.
    if (nIndex < 0)
        nIndex = 0;
    if (nCount > 0 && nIndex < GetLength())
        m_s.erase(static_cast<std::size_t>(nIndex), static_cast<std::size_t>(nCount));
    return GetLength();
}

CString& CString::MakeLower() {
    for (char& c : m_s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeUpper() {
    for (char& c : m_s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return *this;
}

CString& CString::MakeReverse() {
    std::reverse(m_s.begin(), m_s.end());
    return *this;
}

CString& CString::TrimLeft() {
    return TrimLeft(" \t\r\n\v\f");
}
CString& CString::TrimLeft(char chTarget) {
    char s[2] = {chTarget, '\0'};
    return TrimLeft(s);
}
CString& CString::TrimLeft(const char* pszTargets) {
    // When all characters are targets, find_first_not_of gives npos and the whole string is
    // erased. An empty set gives 0 and removes nothing.
    m_s.erase(0, m_s.find_first_not_of(pszTargets ? pszTargets : ""));
    return *this;
}

CString& CString::TrimRight() {
    return TrimRight(" \t\r\n\v\f");
}
CString& CString::TrimRight(char chTarget) {
    char s[2] = {chTarget, '\0'};
    return TrimRight(s);
}
CString& CString::TrimRight(const char* pszTargets) {
    std::size_t p = m_s.find_last_not_of(pszTargets ? pszTargets : "");
    // p is the last character to keep: for "ab  " it is 1, so erasing starts at 2. With npos there
    // is nothing to keep.
    m_s.erase(p == std::string::npos ? 0 : p + 1);
    return *this;
}

CString& CString::Trim() {
    return TrimRight().TrimLeft();
}

char CString::GetAt(int nIndex) const {
    if (nIndex < 0 || nIndex >= GetLength())
        return '\0';
    return m_s[static_cast<std::size_t>(nIndex)];
}

void CString::SetAt(int nIndex, char ch) {
    if (nIndex >= 0 && nIndex < GetLength())
        m_s[static_cast<std::size_t>(nIndex)] = ch;
}

LPSTR CString::GetBuffer(int nMinBufLength) {
    // The buffer grows but never shrinks, and the padding counts towards GetLength until
    // ReleaseBuffer is called. The pointer is valid only until the string is next changed.
    if (nMinBufLength > GetLength())
        m_s.resize(static_cast<std::size_t>(nMinBufLength), '\0');
    return m_s.data();
}

LPSTR CString::GetBufferSetLength(int nNewLength) {
    m_s.resize(static_cast<std::size_t>(nNewLength > 0 ? nNewLength : 0), '\0');
    return m_s.data();
}

void CString::ReleaseBuffer(int nNewLength) {
    // A negative length means up to the first null character: after GetBuffer(10) and writing
    // "hello", the length becomes 5. An explicit length can shorten the string but not extend it.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(std::strlen(m_s.c_str()));
    m_s.resize(static_cast<std::size_t>(std::min(nNewLength, GetLength())));
}

CString& CString::operator+=(const CString& s) {
    m_s += s.m_s;
    return *this;
}
CString& CString::operator+=(const char* psz) {
    m_s += psz ? psz : "";
    return *this;
}
CString& CString::operator+=(char ch) {
    m_s += ch;
    return *this;
}

CString operator+(const CString& a, const CString& b) {
    return CString(a.str() + b.str());
}
CString operator+(const CString& a, const char* b) {
    return CString(a.str() + (b ? b : ""));
}
CString operator+(const char* a, const CString& b) {
    return CString((a ? a : "") + b.str());
}
CString operator+(const CString& a, char b) {
    return CString(a.str() + b);
}
CString operator+(char a, const CString& b) {
    return CString(a + b.str());
}

bool operator==(const CString& a, const CString& b) {
    return a.str() == b.str();
}
bool operator==(const CString& a, const char* b) {
    // Comparing with a C string stops at the first null character, whereas two CStrings are
    // compared over their full length.
    return a.Compare(b) == 0;
}
bool operator==(const char* a, const CString& b) {
    return b.Compare(a) == 0;
}
bool operator!=(const CString& a, const CString& b) {
    return !(a == b);
}
bool operator!=(const CString& a, const char* b) {
    return !(a == b);
}
bool operator!=(const char* a, const CString& b) {
    return !(a == b);
}
bool operator<(const CString& a, const CString& b) {
    return a.str() < b.str();
}
