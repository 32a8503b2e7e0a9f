// One access point as a JSON document (docs/access-point-files.md): what k4pgpc export writes and
// k4pgpc import reads. Only the document's form is checked here; the values are the store's business.
#pragma once

#include <string>
#include <utility>
#include <vector>

// An access point as the file carries it: its values and device entries in the store's order, and
// what it was made with.
struct K4PgpcAccessPoint {
    std::string name;           // the device it was exported from (empty: the file names none)
    std::string networkType;    // CP_TYPE
    std::string board;          // DeviceID
    std::string catalogVersion; // the catalog of the exporting machine (K4PgpcCatalogVersion)
    std::string program;        // "k4pgpc 1.0.0"
    std::vector<std::pair<std::string, std::string>> values;
    std::vector<std::pair<std::string, std::string>> ndi;
};

class K4PgpcAccessPointFile {
public:
    static constexpr char kFormat[] = "k4pgpc-access-point";
    // Raised whenever a reader of the previous version could misread a file of the new one.
    static constexpr int kVersion = 1;

    // The document, indented, ending in a line end. False with `error` when a name or value is not
    // UTF-8 text (JSON holds nothing else); `error` names it.
    static bool Write(const K4PgpcAccessPoint& ap, std::string& text, std::string& error);
    // False with `error` (the place in the document and the fault) when the text is not such a
    // document, was written in a newer format version, or contradicts itself.
    static bool Read(const std::string& text, K4PgpcAccessPoint& ap, std::string& error);

    // Writes `text` to `path` through a temporary file beside it, renamed at the end, so that a full
    // disk or an interruption leaves the old file (or none), never half a document.
    static bool Save(const std::string& path, const std::string& text, std::string& error);
    // The whole file; false with `error` for a folder or a file that cannot be read.
    static bool Load(const std::string& path, std::string& text, std::string& error);
};

// A fingerprint of the catalog the store loads (K4_CATALOG or the installed one): equal texts
// mean equal catalogs. "fnv1a64:" and 16 hexadecimal digits; empty when it cannot be read.
std::string K4PgpcCatalogVersion();
