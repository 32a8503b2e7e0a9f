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

#include <nlohmann/json.hpp>

#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/Utf8.h"
#include "trace/K4otrc.h"

namespace {

// Ordered, so that the file lists the values as the store enumerates them.
using Json = nlohmann::ordered_json;

constexpr char kKeyFormat[] = "format";
constexpr char kKeyVersion[] = "version";
constexpr char kKeyProgram[] = "program";
constexpr char kKeyCatalog[] = "catalogVersion";
constexpr char kKeyName[] = "name";
constexpr char kKeyNetwork[] = "networkType";
constexpr char kKeyBoard[] = "board";
constexpr char kKeyValues[] = "values";
constexpr char kKeyNdi[] = "ndi";
constexpr char kCpType[] = "CP_TYPE";
constexpr char kDeviceId[] = "DeviceID";
constexpr int kJsonIndent = 2;

// Notes ("_..." keys) are ignored, as in the catalog, so that a file can carry its own comment.
bool IsNote(const std::string& key) {
    return !key.empty() && key[0] == '_';
}

// Line and column of a parse error's byte offset (just past the token the parser could not take).
std::string Place(const std::string& text, std::size_t byte) {
    std::size_t line = 1, column = 1;
    const std::size_t end = std::min(byte > 0 ? byte - 1 : 0, text.size());
    for (std::size_t i = 0; i < end; ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return "line " + std::to_string(line) + ", column " + std::to_string(column);
}

// A section of name/text pairs. A whole number or true/false counts as its text, since that is how
// the store keeps them and how a person writes them by hand.
bool ReadPairs(const Json& section, const char* key, std::vector<std::pair<std::string, std::string>>& out,
               std::string& error) {
    if (!section.is_object()) {
        error = std::string("\"") + key + "\" must be an object of names and texts";
        return false;
    }
    std::set<std::string> seen; // lower-case: the store compares names ignoring case
    for (const auto& [name, item] : section.items()) {
        if (IsNote(name))
            continue;
        std::string lower = name;
        std::transform(lower.begin(), lower.end(), lower.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        if (!seen.insert(lower).second) {
            error = std::string(key) + "/" + name + ": named twice (names ignore case)";
            return false;
        }
        std::string text;
        if (item.is_string())
            text = item.get<std::string>();
        else if (item.is_number_integer())
            text = item.dump();
        else if (item.is_boolean())
            text = item.get<bool>() ? "true" : "false";
        else {
            error = std::string(key) + "/" + name + ": a text is expected, not " + item.type_name();
            return false;
        }
        out.emplace_back(name, std::move(text));
    }
    return true;
}

bool ReadText(const Json& doc, const char* key, std::string& out, std::string& error) {
    const auto it = doc.find(key);
    if (it == doc.end())
        return true;
    if (!it->is_string()) {
        error = std::string("\"") + key + "\" must be a text";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// The value `name` among the pairs, or nullptr.
const std::string* Find(const std::vector<std::pair<std::string, std::string>>& pairs, const char* name) {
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
    for (const auto* pairs : {&ap.values, &ap.ndi}) {
        for (const auto& [name, value] : *pairs) {
            if (!k4text::isUtf8(name) || !k4text::isUtf8(value)) {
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
    Json doc = Json::object();
    doc[kKeyFormat] = kFormat;
    doc[kKeyVersion] = kVersion;
    doc[kKeyProgram] = ap.program;
    doc[kKeyCatalog] = ap.catalogVersion;
    doc[kKeyName] = ap.name;
    doc[kKeyNetwork] = ap.networkType;
    doc[kKeyBoard] = ap.board;
    Json values = Json::object(), ndi = Json::object();
    for (const auto& [name, value] : ap.values)
        values[name] = value;
    for (const auto& [name, value] : ap.ndi)
        ndi[name] = value;
    doc[kKeyValues] = std::move(values);
    doc[kKeyNdi] = std::move(ndi);
    text = doc.dump(kJsonIndent) + "\n";
    K4TRACE(TRC_RETURN, "Write: ", "<< return: %zu Zeichen", text.size());
    return true;
}

bool K4PgpcAccessPointFile::Read(const std::string& text, K4PgpcAccessPoint& ap, std::string& error) {
    K4TRACE(TRC_START, "Read: ", ">> start: %zu Zeichen", text.size());
    ap = K4PgpcAccessPoint();
    Json doc;
    try {
        doc = Json::parse(text);
    } catch (const Json::parse_error& e) {
        std::string what = e.what();
        if (auto p = what.find("syntax error"); p != std::string::npos)
            what = what.substr(p);
        error = "not JSON (" + Place(text, e.byte) + "): " + what;
        K4TRACE(TRC_RETURN, "Read: ", "<< return: kein JSON");
        return false;
    }
    const auto fail = [&](std::string message) {
        error = std::move(message);
        K4TRACE(TRC_RETURN, "Read: ", "<< return: %s", error.c_str());
        return false;
    };
    if (!doc.is_object())
        return fail("not an access point file: the document is not a JSON object");
    const auto format = doc.find(kKeyFormat);
    if (format == doc.end() || !format->is_string() || format->get<std::string>() != kFormat)
        return fail(std::string("not an access point file: it lacks \"") + kKeyFormat + "\": \"" + kFormat +
                    "\"");
    const auto version = doc.find(kKeyVersion);
    if (version == doc.end() || !version->is_number_integer() || version->get<std::int64_t>() < 1)
        return fail(std::string("\"") + kKeyVersion + "\" must be a whole number from 1");
    if (version->get<std::int64_t>() > kVersion)
        return fail("written in format version " + version->dump() +
                    " by a newer k4pgpc; this k4pgpc reads " + "format version " + std::to_string(kVersion) +
                    " and older: use a newer k4pgpc to import it");
    for (const auto& [key, item] : doc.items()) {
        static const char* const kKnown[] = {kKeyFormat,  kKeyVersion, kKeyProgram, kKeyCatalog, kKeyName,
                                             kKeyNetwork, kKeyBoard,   kKeyValues,  kKeyNdi};
        if (!IsNote(key) && std::none_of(std::begin(kKnown), std::end(kKnown),
                                         [&](const char* known) { return key == known; }))
            return fail("unknown key \"" + key + "\" (format version " + std::to_string(kVersion) + ")");
    }
    std::string message;
    if (!ReadText(doc, kKeyProgram, ap.program, message) ||
        !ReadText(doc, kKeyCatalog, ap.catalogVersion, message) ||
        !ReadText(doc, kKeyName, ap.name, message) || !ReadText(doc, kKeyNetwork, ap.networkType, message) ||
        !ReadText(doc, kKeyBoard, ap.board, message))
        return fail(message);
    const auto values = doc.find(kKeyValues);
    if (values == doc.end())
        return fail(std::string("the file has no \"") + kKeyValues + "\"");
    if (!ReadPairs(*values, kKeyValues, ap.values, message))
        return fail(message);
    if (const auto ndi = doc.find(kKeyNdi); ndi != doc.end() && !ReadPairs(*ndi, kKeyNdi, ap.ndi, message))
        return fail(message);

    // The heading repeats CP_TYPE and DeviceID for a reader of the file; both must agree with the values,
    // and without them no page would fit the device.
    const struct {
        const char* key;
        const char* value;
        std::string* head;
    } kIdentity[] = {{kKeyNetwork, kCpType, &ap.networkType}, {kKeyBoard, kDeviceId, &ap.board}};
    for (const auto& id : kIdentity) {
        const std::string* value = Find(ap.values, id.value);
        if (value == nullptr)
            return fail(std::string("the values lack ") + id.value);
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
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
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
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            error = "cannot write " + QuotePath(path) + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + QuotePath(path) + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool K4PgpcAccessPointFile::Load(const std::string& path, std::string& text, std::string& error) {
    std::ostringstream all;
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = QuotePath(path) + " is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + QuotePath(path) + ": " + std::strerror(errno);
        return false;
    }
    all << in.rdbuf();
    text = all.str();
    return true;
}

std::string K4PgpcCatalogVersion() {
    namespace fs = std::filesystem;
    const char* env = std::getenv("K4_CATALOG");
    const std::string path = env != nullptr && *env != '\0' ? env : K4StoreDefaultCatalogPath();
    std::vector<fs::path> files;
    std::error_code ec;
    // The files the store's loader reads: every *.json of the folder in name order, or the one file.
    if (fs::is_directory(path, ec)) {
        for (const auto& e : fs::directory_iterator(path, ec))
            if (e.is_regular_file(ec) && e.path().extension() == ".json")
                files.push_back(e.path());
        std::sort(files.begin(), files.end());
    } else {
        files.emplace_back(path);
    }
    // FNV-1a over each file's name and bytes: a fingerprint, not a safeguard against forgery.
    constexpr std::uint64_t kOffset = 14695981039346656037ull, kPrime = 1099511628211ull;
    std::uint64_t hash = kOffset;
    const auto mix = [&](const char* data, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            hash = (hash ^ static_cast<unsigned char>(data[i])) * kPrime;
    };
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            return std::string();
        const std::string name = file.filename().string();
        mix(name.c_str(), name.size() + 1);
        char buffer[8192];
        while (in.read(buffer, sizeof buffer) || in.gcount() > 0)
            mix(buffer, static_cast<std::size_t>(in.gcount()));
    }
    if (files.empty())
        return std::string();
    char text[32];
    std::snprintf(text, sizeof text, "fnv1a64:%016llx", static_cast<unsigned long long>(hash));
    return text;
}
