// Reading a JSON file into a tree of JSON values: one pass over the text, members appended in
// file order (no keyed insertion: the JSON library's ordered object type scanned every key before
// it, which made large catalogs quadratic), names and texts left in place as views, the nesting cap
// checked as each level opens. The JSON library's own reader took 60 % of a catalog's opening.
#include "platform/win/JsonDocument.h"

#include "platform/win/Utf8.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <iterator>
#include <memory>
#include <type_traits>
#include <locale.h>
#include <string_view>
#include <functional>
#include <utility>

namespace k4json {

std::string escapePointerKey(std::string_view key) {
    std::string out;
    out.reserve(key.size());
    for (char c : key) {
        if (c == '~')
            out += "~0";
        else if (c == '/')
            out += "~1";
        else
            out += c;
    }
    return out;
}

namespace {

// Keeps the first place and the last value of every key given twice in one object.
// Folds the members from `begin` on in place (the list's tail): one member per name. Returns the
// new end.
std::size_t foldDuplicateKeys(std::vector<JsonValue>& list, std::size_t begin) {
    JsonValue* members = list.data() + begin;
    const std::size_t n = list.size() - begin;
    if (n < 2)
        return list.size();
    // For each member, the index of the first member with its key. Small objects, the common
    // case, are compared pairwise; large ones through a hash table.
    std::vector<std::size_t> first(n);
    bool any = false;
    if (n <= 16) {
        for (std::size_t i = 0; i < n; ++i) {
            first[i] = i;
            for (std::size_t j = 0; j < i; ++j)
                if (members[j].key == members[i].key) {
                    first[i] = first[j];
                    any = true;
                    break;
                }
        }
    } else {
        // Open addressing, at most half full: a slot holds the upper half of the name's hash and
        // one more than the member's index (0: empty), so that a probe reads a member's name only
        // when the hashes agree; no node per member, however many thousand there are.
        struct Slot {
            std::uint32_t tag;
            std::uint32_t member;
        };
        std::vector<Slot> slots(std::bit_ceil(2 * n));
        const std::size_t mask = slots.size() - 1;
        for (std::size_t i = 0; i < n; ++i) {
            const std::uint64_t hash = std::hash<std::string_view>{}(members[i].key);
            const auto tag = static_cast<std::uint32_t>(hash >> 32);
            std::size_t s = hash & mask;
            first[i] = i;
            for (; slots[s].member != 0; s = (s + 1) & mask)
                if (slots[s].tag == tag && members[slots[s].member - 1].key == members[i].key) {
                    first[i] = slots[s].member - 1;
                    any = true;
                    break;
                }
            if (first[i] == i)
                slots[s] = Slot{tag, static_cast<std::uint32_t>(i + 1)};
        }
    }
    if (!any)
        return list.size();
    std::vector<std::size_t> last(n);
    for (std::size_t i = 0; i < n; ++i)
        last[first[i]] = i;
    std::vector<JsonValue> folded;
    for (std::size_t i = 0; i < n; ++i)
        if (first[i] == i)
            folded.push_back(members[last[i]]);
    std::copy(folded.begin(), folded.end(), members);
    return begin + folded.size();
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

int hexValue(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

void appendUtf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

class Parser {
public:
    Parser(std::string_view text, JsonDocument& doc, std::string& error)
        : m_begin(text.data()), m_p(text.data()), m_end(text.data() + text.size()), m_doc(doc),
          m_error(error) {}

    bool run() {
        if (m_end - m_p >= 3 && std::string_view(m_p, 3) == "\xEF\xBB\xBF")
            m_p += 3;
        while (true) {
            // A value: the root, an item, or a member whose name was read.
            skipBlanks();
            if (m_p == m_end)
                return fail(m_p, "syntax error: unexpected end of the text; expected a value");
            const char c = *m_p;
            if (c == '{' || c == '[') {
                if (m_open.size() >= kJsonMaxDepth) {
                    m_error = "at " + pointer() + ": nested deeper than " + std::to_string(kJsonMaxDepth) +
                              " levels";
                    return false;
                }
                place(c == '{' ? JsonValue::Kind::Object : JsonValue::Kind::Array);
                m_open.push_back({m_open.empty() ? kRoot : m_scratch.size() - 1, m_scratch.size(), c == '{'});
                ++m_p;
                skipBlanks();
                const char close = c == '{' ? '}' : ']';
                if (m_p < m_end && *m_p == close) {
                    ++m_p;
                    closeInnermost();
                } else {
                    if (c == '{' && !readName())
                        return false;
                    continue;
                }
            } else if (c == '"') {
                std::string_view text;
                if (!readString(text))
                    return false;
                place(JsonValue::Kind::String).text = text;
            } else if (c == '-' || isDigit(c)) {
                if (!readNumber())
                    return false;
            } else if (literal("true")) {
                place(JsonValue::Kind::Boolean).number.boolean = true;
            } else if (literal("false")) {
                place(JsonValue::Kind::Boolean).number.boolean = false;
            } else if (literal("null")) {
                place(JsonValue::Kind::Null);
            } else {
                return fail(m_p, "syntax error: unexpected " + describe(m_p) + "; expected a value");
            }
            // After a whole value: the next one in its object or array, or the end of those.
            while (true) {
                skipBlanks();
                if (m_open.empty()) {
                    if (m_p != m_end)
                        return fail(m_p, "syntax error: unexpected " + describe(m_p) +
                                             " after the end of the document");
                    return true;
                }
                const bool object = m_open.back().object;
                if (m_p < m_end && *m_p == ',') {
                    ++m_p;
                    if (object && !readName())
                        return false;
                    break;
                }
                if (m_p < m_end && *m_p == (object ? '}' : ']')) {
                    ++m_p;
                    closeInnermost();
                    continue;
                }
                return fail(m_p, std::string("syntax error: unexpected ") + describe(m_p) +
                                     "; expected ',' or " +
                                     (object ? "'}' after a member" : "']' after an item"));
            }
        }
    }

private:
    void skipBlanks() {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(m_end - m_p) < word.size() || std::string_view(m_p, word.size()) != word)
            return false;
        m_p += word.size();
        return true;
    }

    // The next value's place: the root, or the scratch list, where the children of every open
    // value wait until it closes; then they move into a list of their own, of the size they need,
    // so that no list grows by steps. (A reference stays good until the next value is placed.)
    JsonValue& place(JsonValue::Kind kind) {
        if (m_open.empty()) {
            m_doc.root.kind = kind;
            return m_doc.root;
        }
        JsonValue& v = m_scratch.emplace_back();
        v.kind = kind;
        if (m_open.back().object)
            v.key = m_name;
        return v;
    }

    void closeInnermost() {
        const Open o = m_open.back();
        m_open.pop_back();
        const std::size_t end = o.object ? foldDuplicateKeys(m_scratch, o.first) : m_scratch.size();
        JsonValue& value = o.at == kRoot ? m_doc.root : m_scratch[o.at];
        value.children = keep(m_scratch.data() + o.first, end - o.first);
        m_scratch.resize(o.first);
    }

    // `n` values copied into the document's blocks; a block is at least twice the one before
    // (up to a cap), so that a large file takes a few dozen of them.
    JsonValue::Children keep(const JsonValue* values, std::size_t n) {
        if (n == 0)
            return {};
        if (m_blockFree < n) {
            const std::size_t count = std::max(n, m_nextBlock);
            m_doc.blocks.push_back(std::make_unique_for_overwrite<std::byte[]>(count * sizeof(JsonValue)));
            m_block = reinterpret_cast<JsonValue*>(m_doc.blocks.back().get());
            m_blockFree = count;
            m_nextBlock = std::min(m_nextBlock * 2, kMaxBlock);
        }
        JsonValue* out = m_block;
        std::uninitialized_copy_n(values, n, out);
        m_block += n;
        m_blockFree -= n;
        return {out, static_cast<std::uint32_t>(n)};
    }

    // A member's name and its colon.
    bool readName() {
        skipBlanks();
        if (m_p == m_end || *m_p != '"')
            return fail(m_p, "syntax error: unexpected " + describe(m_p) +
                                 "; expected a member name in double quotes");
        if (!readString(m_name))
            return false;
        skipBlanks();
        if (m_p == m_end || *m_p != ':')
            return fail(m_p,
                        "syntax error: unexpected " + describe(m_p) + "; expected ':' after a member name");
        ++m_p;
        return true;
    }

    // A string from its opening quote on. Left in place unless it holds escapes.
    bool readString(std::string_view& out) {
        const char* start = ++m_p;
        std::string* decoded = nullptr;
        const char* copied = start; // the first byte not yet copied to `decoded`
        while (true) {
            if (m_p == m_end)
                return fail(m_p, "syntax error: unexpected end of the text in a string");
            const unsigned char c = static_cast<unsigned char>(*m_p);
            if (c == '"') {
                if (decoded == nullptr) {
                    out = std::string_view(start, static_cast<std::size_t>(m_p - start));
                } else {
                    decoded->append(copied, m_p);
                    out = *decoded;
                }
                ++m_p;
                return true;
            }
            if (c < 0x20)
                return fail(m_p,
                            "syntax error: a control character in a string must be written as an escape");
            if (c >= 0x80) {
                const std::size_t n =
                    k4text::utf8SequenceLength(reinterpret_cast<const unsigned char*>(m_p),
                                               reinterpret_cast<const unsigned char*>(m_end));
                if (n == 0)
                    return fail(m_p, "syntax error: ill-formed UTF-8 byte in a string");
                m_p += n;
                continue;
            }
            if (c != '\\') {
                ++m_p;
                continue;
            }
            if (decoded == nullptr)
                decoded = &m_doc.decoded.emplace_back();
            decoded->append(copied, m_p);
            const char* escape = m_p++;
            if (m_p == m_end)
                return fail(m_p, "syntax error: unexpected end of the text in a string");
            switch (*m_p++) {
            case '"':
                *decoded += '"';
                break;
            case '\\':
                *decoded += '\\';
                break;
            case '/':
                *decoded += '/';
                break;
            case 'b':
                *decoded += '\b';
                break;
            case 'f':
                *decoded += '\f';
                break;
            case 'n':
                *decoded += '\n';
                break;
            case 'r':
                *decoded += '\r';
                break;
            case 't':
                *decoded += '\t';
                break;
            case 'u': {
                std::uint32_t cp = 0;
                if (!readHex4(cp))
                    return fail(escape, "syntax error: '\\u' must be followed by four hex digits");
                if (cp >= 0xDC00 && cp <= 0xDFFF)
                    return fail(escape, "syntax error: a low surrogate without the high one before it");
                if (cp >= 0xD800 && cp <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (m_end - m_p < 2 || m_p[0] != '\\' || m_p[1] != 'u' || (m_p += 2, !readHex4(low)) ||
                        low < 0xDC00 || low > 0xDFFF)
                        return fail(escape, "syntax error: a high surrogate must be followed by a low one");
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                }
                appendUtf8(*decoded, cp);
                break;
            }
            default:
                return fail(escape, "syntax error: invalid escape in a string");
            }
            copied = m_p;
        }
    }

    bool readHex4(std::uint32_t& cp) {
        if (m_end - m_p < 4)
            return false;
        for (int i = 0; i < 4; ++i) {
            const int h = hexValue(m_p[i]);
            if (h < 0)
                return false;
            cp = cp << 4 | static_cast<std::uint32_t>(h);
        }
        m_p += 4;
        return true;
    }

    bool readNumber() {
        const char* start = m_p;
        if (*m_p == '-')
            ++m_p;
        if (m_p < m_end && *m_p == '0') {
            ++m_p;
        } else if (m_p < m_end && isDigit(*m_p)) {
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        } else {
            return fail(m_p, "syntax error: invalid number: a digit must follow '-'");
        }
        bool integer = true;
        if (m_p < m_end && *m_p == '.') {
            integer = false;
            if (++m_p == m_end || !isDigit(*m_p))
                return fail(m_p, "syntax error: invalid number: a digit must follow '.'");
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (m_p < m_end && (*m_p == 'e' || *m_p == 'E')) {
            integer = false;
            if (++m_p < m_end && (*m_p == '+' || *m_p == '-'))
                ++m_p;
            if (m_p == m_end || !isDigit(*m_p))
                return fail(m_p, "syntax error: invalid number: a digit must follow the exponent");
            while (m_p < m_end && isDigit(*m_p))
                ++m_p;
        }
        if (integer) {
            // Whole numbers beyond 64 bits are read as floating-point numbers, as the JSON library did.
            if (*start == '-') {
                std::int64_t v = 0;
                if (std::from_chars(start, m_p, v).ec == std::errc()) {
                    place(JsonValue::Kind::Integer).number.integer = v;
                    return true;
                }
            } else {
                std::uint64_t v = 0;
                if (std::from_chars(start, m_p, v).ec == std::errc()) {
                    place(JsonValue::Kind::Unsigned).number.unsignedInteger = v;
                    return true;
                }
            }
        }
        double d = 0;
        const auto r = std::from_chars(start, m_p, d);
        if (r.ec == std::errc::result_out_of_range) {
            // Too large or too small for a double: the C library tells which (a number too small
            // is read as 0 or a denormal one, as the JSON library did). Its "C" locale, so that the
            // user's decimal comma does not change the reading.
            static const locale_t c = ::newlocale(LC_ALL_MASK, "C", nullptr);
            const std::string token(start, m_p);
            d = ::strtod_l(token.c_str(), nullptr, c);
        }
        if (!std::isfinite(d))
            return fail(start, "number overflow parsing '" + std::string(start, m_p) + "'");
        place(JsonValue::Kind::Float).number.floating = d;
        return true;
    }

    // The character at `at`, for a message.
    std::string describe(const char* at) const {
        if (at == m_end)
            return "end of the text";
        const unsigned char c = static_cast<unsigned char>(*at);
        if (c >= 0x20 && c < 0x7F)
            return std::string("'") + static_cast<char>(c) + "'";
        static const char digits[] = "0123456789ABCDEF";
        return std::string("byte 0x") + digits[c >> 4] + digits[c & 15];
    }

    bool fail(const char* at, const std::string& what) {
        std::size_t line = 1, column = 1;
        for (const char* q = m_begin; q < at; ++q) {
            if (*q == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        m_error = std::to_string(line) + ":" + std::to_string(column) + ": " + what;
        return false;
    }

    // The pointer of the value being opened: the names of the open values, then the coming one's.
    std::string pointer() const {
        std::string out;
        for (std::size_t i = 0; i < m_open.size(); ++i) {
            const Open& o = m_open[i];
            const bool inner = i + 1 == m_open.size();
            const std::size_t child = inner ? m_scratch.size() : m_open[i + 1].at;
            if (o.object)
                out += "/" + escapePointerKey(inner ? m_name : m_scratch[child].key);
            else
                out += "/" + std::to_string(child - o.first);
        }
        return out.empty() ? "/" : out;
    }

    const char* m_begin;
    const char* m_p;
    const char* m_end;
    JsonDocument& m_doc;
    std::string& m_error;
    // An open object or array: where it is (in the scratch list, or the root) and where its
    // children start there.
    struct Open {
        std::size_t at;
        std::size_t first;
        bool object;
    };
    static constexpr std::size_t kRoot = static_cast<std::size_t>(-1);
    std::vector<Open> m_open;
    std::vector<JsonValue> m_scratch;
    std::string_view m_name; // the name of the member whose value comes next
    // The block children are copied into, and how many values fit there still.
    static constexpr std::size_t kFirstBlock = 256;
    static constexpr std::size_t kMaxBlock = 64 * 1024;
    JsonValue* m_block = nullptr;
    std::size_t m_blockFree = 0;
    std::size_t m_nextBlock = kFirstBlock;
};

static_assert(sizeof(JsonValue) == 48, "a document is millions of values: keep them small");
static_assert(std::is_trivially_copyable_v<JsonValue> && std::is_trivially_destructible_v<JsonValue>,
              "values are copied into the document's blocks and dropped with them");

} // namespace

bool parseJsonDocument(std::string_view text, JsonDocument& doc, std::string& error) {
    doc = JsonDocument{};
    return Parser(text, doc, error).run();
}

bool readInputFileText(const std::string& path, std::string& text, std::string& error,
                       std::uint64_t maxBytes) {
    text.clear();
    // Non-blocking, so that opening a FIFO without a writer does not wait; it is refused below.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error =
            errno == ENXIO ? "not a regular file" : "cannot be read: " + std::string(std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        error = S_ISDIR(st.st_mode) ? "is a folder, not a file" : "not a regular file";
        return false;
    }
    if (static_cast<std::uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        error = "larger than " + std::to_string(maxBytes) + " bytes (" + std::to_string(st.st_size) + ")";
        return false;
    }
    text.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int e = errno;
            ::close(fd);
            error = "cannot be read: " + std::string(std::strerror(e));
            return false;
        }
        if (n == 0)
            break; // shortened meanwhile: what is there
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    text.resize(got);
    return true;
}

bool loadJsonFile(const std::string& path, std::string& text, JsonDocument& doc, std::string& error,
                  std::uint64_t maxBytes) {
    return readInputFileText(path, text, error, maxBytes) && parseJsonDocument(text, doc, error);
}

} // namespace k4json
