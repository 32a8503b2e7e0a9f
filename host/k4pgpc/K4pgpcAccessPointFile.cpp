// K4PgpcAccessPointFile: the JSON form of one access point, written in the store's order and read
// strictly, so that a mistyped key in a hand-edited file is named instead of dropped.
#include "host/k4pgpc/K4pgpcAccessPointFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <unordered_set>

#include "host/k4pgpc/K4pgpcDevices.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Utf8.h"
#include "platform/win/JsonDocument.h"
#include "trace/K4otrc.h"

namespace {

using k4json::JsonDocument;
using k4json::JsonValue;

// Turns one access point into a JSON document and back, and moves that text to and from disk.
// Write and Read work between the structure and a string, Save and Load between a string and a
// path, so an export runs Write then Save and an import Load then Read. These four return false
// with a text in `error` when they fail. Read accepts less than JSON allows: it checks the format
// mark, the version, the keys and the agreement of heading and values. K4PgpcCatalogVersion stands
// apart and computes a fingerprint of the catalog files.
constexpr char kKeyFormat[] = "format";
constexpr char kKeyVersion[] = "version";
constexpr char kKeyProgram[] = "program";
constexpr char kKeyCatalog[] = "catalogVersion";
constexpr char kKeyName[] = "name";
constexpr char kKeyNetwork[] = "networkType";
constexpr char kKeyBoard[] = "board";
constexpr char kKeyValues[] = "values";
constexpr char kKeyNdi[] = "ndi";
constexpr int kJsonIndent = 2;

// Notes ("_..." keys) are ignored, as in the catalog, so that a file can carry its own comment.
bool IsNote(const std::string& key) {
    // An empty key is no note, so Read reports it as unknown at the top level.
    return !key.empty() && key[0] == '_';
}

// `text` as a JSON string, escaped as the JSON library writes it.
void AppendQuoted(std::string& out, const std::string& text) {
    static const char kHex[] = "0123456789abcdef";
    out += '"';
    for (const char ch : text) {
        // Without the cast, a UTF-8 byte such as 0xC3 would be negative where char is signed, and
        // would be taken for a control character below.
        const auto c = static_cast<unsigned char>(ch);
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 0xF];
            } else {
                // Bytes from 0x20 up, those of multi-byte UTF-8 characters included, pass
                // unchanged.
                out += ch;
            }
        }
    }
    out += '"';
}

// A section of names and texts, indented as a member of the document.
void AppendSection(std::string& out, const std::vector<std::pair<std::string, std::string>>& pairs) {
    if (pairs.empty()) {
        out += "{}";
        return;
    }
    out += "{\n";
    for (std::size_t i = 0; i < pairs.size(); ++i) {
        out += "    ";
        AppendQuoted(out, pairs[i].first);
        out += ": ";
        AppendQuoted(out, pairs[i].second);
        // JSON allows no comma after the last member: with three pairs, the first two lines end in
        // one and the third does not.
        out += i + 1 < pairs.size() ? ",\n" : "\n";
    }
    // Ends without a line break, since the caller goes on with a comma or with the end of the
    // document.
    out += "  }";
}

// Names a JSON kind for an error message. The three number kinds share one word, as the difference
// means nothing to someone editing the file.
const char* TypeName(const JsonValue& v) {
    switch (v.kind) {
    case JsonValue::Kind::Null:
        return "null";
    case JsonValue::Kind::Boolean:
        return "boolean";
    case JsonValue::Kind::Integer:
    case JsonValue::Kind::Unsigned:
    case JsonValue::Kind::Float:
        return "number";
    case JsonValue::Kind::String:
        return "string";
    case JsonValue::Kind::Array:
        return "array";
    case JsonValue::Kind::Object:
        return "object";
    }
    return "value";
}

// The member `key` of an object, or nullptr.
const JsonValue* Member(const JsonValue& object, std::string_view key) {
    // Compares the case exactly, and the first match wins. The pointer leads into the parsed
    // document and is valid only as long as that lives.
    for (const JsonValue& m : object.children)
        if (m.key == key)
            return &m;
    return nullptr;
}

// A section of name/text pairs. A whole number or true/false counts as its text, since that is how
// the store keeps them and how a person writes them by hand.
bool ReadPairs(const JsonValue& section, const char* key,
               std::vector<std::pair<std::string, std::string>>& out, std::string& error) {
    // Appends to `out` in the order of the file. A failure can leave the pairs read so far in it,
    // so `out` counts only when the result is true.
    if (!section.isObject()) {
        error = std::string("\"") + key + "\" must be an object of names and texts";
        return false;
    }
    std::unordered_set<std::string> seen; // lower-case: the store compares names ignoring case
    seen.reserve(section.children.size());
    out.reserve(section.children.size());
    for (const JsonValue& item : section.children) {
        const std::string name(item.key);
        if (IsNote(name))
            continue;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        // "Rate" and "RATE" both become "rate", so the second is refused here; otherwise the store
        // would see two values for one name. The set owns the lower-case form, while `name` keeps
        // its spelling for the output and the message.
        if (!seen.insert(std::move(lower)).second) {
            error = std::string(key) + "/" + name + ": named twice (names ignore case)";
            return false;
        }
        std::string text;
        // 19200 becomes "19200" and true becomes "true". A Float is refused like null, an array or
        // an object, so a fraction has to be written in quotes.
        if (item.kind == JsonValue::Kind::String)
            text = std::string(item.text);
        else if (item.kind == JsonValue::Kind::Integer)
            text = std::to_string(item.number.integer);
        else if (item.kind == JsonValue::Kind::Unsigned)
            text = std::to_string(item.number.unsignedInteger);
        else if (item.kind == JsonValue::Kind::Boolean)
            text = item.number.boolean ? "true" : "false";
        else {
            error = std::string(key) + "/" + name + ": a text is expected, not " + TypeName(item);
            return false;
        }
        out.emplace_back(name, std::move(text));
    }
    return true;
}

// A missing key is no error: `out` stays as it was. Unlike in ReadPairs, a number or true/false is
// not turned into text here.
bool ReadText(const JsonValue& doc, const char* key, std::string& out, std::string& error) {
    const JsonValue* it = Member(doc, key);
    if (it == nullptr)
        return true;
    if (!it->isString()) {
        error = std::string("\"") + key + "\" must be a text";
        return false;
    }
    out = std::string(it->text);
    return true;
}

// The value `name` among the pairs, or nullptr.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& pairs, const char* name) {
    // Ignores case, like the test for names given twice in ReadPairs, so pairs that come from
    // there hold at most one match.
    for (const auto& [n, v] : pairs)
        if (strcasecmp(n.c_str(), name) == 0)
            return &v;
    return nullptr;
}

std::string QuotePath(const std::string& path) {
    return "\"" + path + "\"";
}

} // namespace

bool K4PgpcAccessPointFile::Write(const K4PgpcAccessPoint& ap, std::string& text, std::string& error) {
    K4TRACE(TRC_START, "Write: ", ">> start: Gerät '%s', %zu Werte, %zu Einträge", ap.name.c_str(),
            ap.values.size(), ap.ndi.size());
    // The checks run before `text` is cleared, so a refused access point leaves the caller's
    // string untouched.
    for (const auto* pairs : {&ap.values, &ap.ndi}) {
        for (const auto& [name, value] : *pairs) {
            if (!k4text::isUtf8(name) || !k4text::isUtf8(value)) {
                // Comparing the addresses tells which of the two sections the loop is in, and so
                // which word the message needs.
                error = std::string(pairs == &ap.values ? "the value " : "the entry ") + "\"" + name +
                        "\" is not UTF-8 text, which a JSON file cannot hold";
                K4TRACE(TRC_RETURN, "Write: ", "<< return: kein UTF-8 in '%s'", name.c_str());
                return false;
            }
        }
    }
    for (const std::string* head : {&ap.name, &ap.networkType, &ap.board}) {
        if (!k4text::isUtf8(*head)) {
            error = "the name, network type or board is not UTF-8 text, which a JSON file cannot hold";
            K4TRACE(TRC_RETURN, "Write: ", "<< return: Kopf kein UTF-8");
            return false;
        }
    }
    // Written by hand, in one pass: the library's ordered object looked up every name it was
    // given among those before it, which made a device of many values quadratic.
    text.clear();
    text += "{\n  \"";
    text += kKeyFormat;
    text += "\": ";
    AppendQuoted(text, kFormat);
    text += ",\n  \"";
    text += kKeyVersion;
    text += "\": " + std::to_string(kVersion);
    // Each of these members opens with the comma that ends the one before it. A field without
    // content is written as an empty string, not left out.
    const std::pair<const char*, const std::string*> heads[] = {{kKeyProgram, &ap.program},
                                                                {kKeyCatalog, &ap.catalogVersion},
                                                                {kKeyName, &ap.name},
                                                                {kKeyNetwork, &ap.networkType},
                                                                {kKeyBoard, &ap.board}};
    for (const auto& [key, value] : heads) {
        text += ",\n  \"";
        text += key;
        text += "\": ";
        AppendQuoted(text, *value);
    }
    text += ",\n  \"";
    text += kKeyValues;
    text += "\": ";
    AppendSection(text, ap.values);
    text += ",\n  \"";
    text += kKeyNdi;
    text += "\": ";
    AppendSection(text, ap.ndi);
    text += "\n}\n";
    K4TRACE(TRC_RETURN, "Write: ", "<< return: %zu Zeichen", text.size());
    return true;
}

bool K4PgpcAccessPointFile::Read(const std::string& text, K4PgpcAccessPoint& ap, std::string& error) {
    K4TRACE(TRC_START, "Read: ", ">> start: %zu Zeichen", text.size());
    // Clears whatever the caller's object held. The fields are filled step by step after this, so
    // `ap` is complete only when true is returned.
    ap = K4PgpcAccessPoint();
    JsonDocument parsed;
    std::string fault;
    if (!k4json::parseJsonDocument(text, parsed, fault)) {
        // "LINE:COLUMN: what" as the user reads it.
        const std::size_t colon = fault.find(':'), second = fault.find(':', colon + 1);
        if (colon != std::string::npos && second != std::string::npos && fault.compare(0, 3, "at ") != 0)
            error = "not JSON (line " + fault.substr(0, colon) + ", column " +
                    fault.substr(colon + 1, second - colon - 1) + "):" + fault.substr(second + 1);
        else
            error = "not JSON: " + fault;
        K4TRACE(TRC_RETURN, "Read: ", "<< return: kein JSON");
        return false;
    }
    const JsonValue& doc = parsed.root;
    // Returns false so that each check below can set the error, trace it and leave in a single
    // statement.
    const auto fail = [&](std::string message) {
        error = std::move(message);
        K4TRACE(TRC_RETURN, "Read: ", "<< return: %s", error.c_str());
        return false;
    };
    if (!doc.isObject())
        return fail("not an access point file: the document is not a JSON object");
    const JsonValue* format = Member(doc, kKeyFormat);
    // Tested before the other keys, so that some other JSON document is called foreign and not
    // blamed for a missing version.
    if (format == nullptr || !format->isString() || format->text != kFormat)
        return fail(std::string("not an access point file: it lacks \"") + kKeyFormat + "\": \"" + kFormat +
                    "\"");
    const JsonValue* version = Member(doc, kKeyVersion);
    // The parser may deliver a whole number as Unsigned or as Integer, so both kinds are tested.
    // 0, -1 and the string "1" all fail.
    const bool whole = version != nullptr &&
                       (version->kind == JsonValue::Kind::Unsigned
                            ? version->number.unsignedInteger >= 1
                            : version->kind == JsonValue::Kind::Integer && version->number.integer >= 1);
    if (!whole)
        return fail(std::string("\"") + kKeyVersion + "\" must be a whole number from 1");
    const std::uint64_t written = version->kind == JsonValue::Kind::Unsigned
                                      ? version->number.unsignedInteger
                                      : static_cast<std::uint64_t>(version->number.integer);
    // Comes before the search for unknown keys: a file of a later format may well hold new keys,
    // and the user should read about the version instead.
    if (written > static_cast<std::uint64_t>(kVersion))
        return fail("written in format version " + std::to_string(written) +
                    " by a newer k4pgpc; this k4pgpc reads " + "format version " + std::to_string(kVersion) +
                    " and older: use a newer k4pgpc to import it");
    for (const JsonValue& item : doc.children) {
        const std::string key(item.key);
        // A key that Write is to put out must be listed here too, or Read would refuse the files
        // Write makes.
        static const char* const kKnown[] = {kKeyFormat,  kKeyVersion, kKeyProgram, kKeyCatalog, kKeyName,
                                             kKeyNetwork, kKeyBoard,   kKeyValues,  kKeyNdi};
        if (!IsNote(key) && std::none_of(std::begin(kKnown), std::end(kKnown),
                                         [&](const char* known) { return key == known; }))
            return fail("unknown key \"" + key + "\" (format version " + std::to_string(kVersion) + ")");
    }
    std::string message;
    // The chain stops at the first field that is not a string, and `message` then names that one.
    if (!ReadText(doc, kKeyProgram, ap.program, message) ||
        !ReadText(doc, kKeyCatalog, ap.catalogVersion, message) ||
        !ReadText(doc, kKeyName, ap.name, message) || !ReadText(doc, kKeyNetwork, ap.networkType, message) ||
        !ReadText(doc, kKeyBoard, ap.board, message))
        return fail(message);
    // "values" is required, while "ndi" further down may be missing and then leaves that section
    // empty.
    const JsonValue* values = Member(doc, kKeyValues);
    if (values == nullptr)
        return fail(std::string("the file has no \"") + kKeyValues + "\"");
    if (!ReadPairs(*values, kKeyValues, ap.values, message))
        return fail(message);
    if (const JsonValue* ndi = Member(doc, kKeyNdi);
        ndi != nullptr && !ReadPairs(*ndi, kKeyNdi, ap.ndi, message))
        return fail(message);

    // The heading repeats CP_TYPE and DeviceID for a reader of the file; both must agree with the values,
    // and without them no page would fit the device.
    const struct {
        // `key` is the heading's name in the file, `value` the name looked up among the values,
        // and `head` the field of `ap` that is compared or filled.
        const char* key;
        const char* value;
        std::string* head;
    } kIdentity[] = {{kKeyNetwork, K4PGPC_CP_TYPE, &ap.networkType},
                     {kKeyBoard, K4PGPC_DEVICE_ID, &ap.board}};
    for (const auto& id : kIdentity) {
        const std::string* value = Find(ap.values, id.value);
        if (value == nullptr)
            return fail(std::string("the values lack ") + id.value);
        // An empty heading is filled from the value. One that is present has to match apart from
        // case and keeps its own spelling: "abc" agrees with "ABC" and stays "abc".
        if (id.head->empty())
            *id.head = *value;
        else if (strcasecmp(id.head->c_str(), value->c_str()) != 0)
            return fail(std::string("\"") + id.key + "\" is \"" + *id.head + "\" but the value " + id.value +
                        " is \"" + *value + "\"");
    }
    K4TRACE(TRC_RETURN, "Read: ", "<< return: Gerät '%s', %zu Werte, %zu Einträge", ap.name.c_str(),
            ap.values.size(), ap.ndi.size());
    return true;
}

// Writes `text` to `path` through a temporary file in the same folder, so that a full disk or an
// interruption leaves the old file (or none), never half a document.
bool K4PgpcAccessPointFile::Save(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // A bare file name has no parent path; "." then stands for the current folder.
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    // "out/line.json" gives "out/.line.json.XXXXXX". The file has to be in the target's folder
    // because rename works only within one file system. mkstemp needs the six X at the end and
    // overwrites them, so `temp` holds the real name from then on.
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write in " + QuotePath(folder.string()) + ": " + std::strerror(errno);
        return false;
    }
    // mkstemp makes the file 0600; an exported file is read like any document of the user.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
    std::size_t done = 0;
    // write may take less than it is offered: if 4096 of 10000 bytes go out, the next round starts
    // at byte 4096. An empty text skips the loop and gives an empty file.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        // A signal that interrupts the call before anything was written is no failure, so the same
        // bytes are offered again.
        if (n < 0 && errno == EINTR)
            continue;
        // A result of 0 counts as a failure too; without that the loop could turn for ever without
        // progress.
        if (n <= 0) {
            // The message is built before close and unlink, since either of them may change errno.
            error = "cannot write " + QuotePath(path) + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    // The order is what protects the old file: the data reach the disk, then the file is closed,
    // and only then does rename put it in the target's place in one step. The chain stops at the
    // first failure, so a target is not replaced by text that could not be flushed.
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + QuotePath(path) + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool K4PgpcAccessPointFile::Load(const std::string& path, std::string& text, std::string& error) {
    // Read as every file we are handed: a regular file of limited size (a FIFO or /dev/zero would
    // hang or grow the import without end).
    std::string fault;
    if (!k4json::readInputFileText(path, text, fault)) {
        // Joins path and fault into a readable sentence: `"x" is a folder` with a blank, other
        // faults after a colon. rfind from position 0 tests only the beginning of the text.
        error = QuotePath(path) + (fault.rfind("is a folder", 0) == 0 ? " " : ": ") + fault;
        return false;
    }
    return true;
}

std::string K4PgpcCatalogVersion() {
    namespace fs = std::filesystem;
    const char* env = std::getenv("K4_CATALOG");
    // A variable that is set but empty counts as not set.
    const std::string path = env != nullptr && *env != '\0' ? env : K4StoreDefaultCatalogPath();
    std::vector<fs::path> files;
    std::error_code ec;
    // The files the store's loader reads: every *.json of the folder in name order, or the one file.
    if (fs::is_directory(path, ec)) {
        for (const auto& e : fs::directory_iterator(path, ec))
            if (e.is_regular_file(ec) && e.path().extension() == ".json")
                files.push_back(e.path());
        // A folder is listed in no particular order; sorting makes the same files give the same
        // fingerprint everywhere.
        std::sort(files.begin(), files.end());
    } else {
        // The path is not tested here; if it is missing, opening it below fails and the result is
        // empty.
        files.emplace_back(path);
    }
    // FNV-1a over each file's name and bytes: a fingerprint, not a safeguard against forgery.
    constexpr std::uint64_t kOffset = 14695981039346656037ull, kPrime = 1099511628211ull;
    std::uint64_t hash = kOffset;
    // Takes the bytes in turn: XOR first, then the multiplication, which wraps modulo 2^64. `hash`
    // runs on from file to file, so their order counts.
    const auto mix = [&](const char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            hash = (hash ^ static_cast<unsigned char>(data[i])) * kPrime;
    };
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        // One file that cannot be opened makes the whole result empty, so that a fingerprint of
        // only some of the files is not returned.
        if (!in)
            return std::string();
        const std::string name = file.filename().string();
        // The + 1 takes in the terminating zero, which separates the name from the bytes that
        // follow: name "ab" with content "c" differs from name "a" with content "bc".
        mix(name.c_str(), name.size() + 1);
        char buffer[8192];
        // The last piece is usually shorter than the buffer; read then reports failure although
        // gcount is above 0. For 10000 bytes the rounds bring 8192 and 1808, and the third brings
        // 0 and ends the loop.
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            mix(buffer, static_cast<std::size_t>(in.gcount()));
    }
    // Without files `hash` would still be the start value and look like a real fingerprint.
    if (files.empty())
        return std::string();
    char text[32];
    // 8 characters of prefix and 16 digits with leading zeros make 24, which with the terminating
    // zero fits the 32 bytes.
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
    return text;
}
