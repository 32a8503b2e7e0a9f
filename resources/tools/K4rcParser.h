// The resource compiler's front and back end: reads the *.k4rc form into a resource set and writes
// the C++ source of a module's resource table from it. k4rc.cpp is the command line around it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace k4rc {

struct Control {
    int id = 0;
    std::string cls;
    std::string text;
    std::uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
};

struct Dialog {
    unsigned id = 0;
    std::string caption;
    std::uint32_t style = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    std::string font;
    int pointSize = 0;
    std::vector<Control> controls;
    std::string where; // "file:line" of its DIALOG line, for duplicate reports
};

struct StringEntry {
    unsigned id = 0;
    std::string text;
    std::string where;
};

struct Binary {
    unsigned id = 0;
    std::string type;
    std::vector<unsigned char> data;
    std::filesystem::path path; // resolved, for the build's dependency list
    std::string where;
};

struct ResourceSet {
    std::vector<Dialog> dialogs;
    std::vector<StringEntry> strings;
    std::vector<Binary> binaries;
};

// Parses one file's text and appends its resources to `out`. `fileName` names the file in messages,
// `baseDir` resolves BINARY paths. An id already present in `out` (from this or an earlier file) is
// an error. On failure returns false and sets `error` to "FILE:LINE: error: FAULT"; `out` may then
// hold part of the file.
bool Parse(const std::string& text, const std::string& fileName, const std::filesystem::path& baseDir,
           ResourceSet& out, std::string& error);

// Reads and parses a file (baseDir: the file's folder).
bool ParseFile(const std::filesystem::path& file, ResourceSet& out, std::string& error);

// The generated translation unit: the tables of platform/afx/AfxRes.h and the exported
// K4GetResourceTable().
std::string GenerateCpp(const ResourceSet& set);

// Looks up a style name (WS_*, BS_*, ...); false when unknown.
bool StyleValue(const std::string& name, std::uint32_t& value);

} // namespace k4rc
