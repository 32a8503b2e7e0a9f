// Every #include of the tree against the layers: a file may include its own layer and the layers
// below it that its layer may use (docs/layout.md has the table), and only the Qt front end and
// the host include Qt. Tests, benchmarks and fuzz targets may include anything.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// What each layer may use directly; what those may use is allowed as well (downwards only).
const std::map<std::string, std::vector<std::string>> kMayUse = {
    {"host",
     {"platform/qt", "panel/k4epmpix", "__src", "trace", "resources", "platform/k4epaapi",
      "platform/k4onlinx", "platform/afx", "platform/win"}},
    {"platform/qt", {"platform/afx"}},
    {"panel/k4epmpix",
     {"__src", "trace", "resources", "platform/afx", "platform/win", "platform/k4epaapi",
      "platform/k4onlinx"}},
    {"__src",
     {"trace", "resources", "platform/afx", "platform/win", "platform/k4epaapi", "platform/k4onlinx"}},
    {"trace", {"platform/win"}},
    {"resources", {}},
    // The resource compiler runs at build time and is linked into no program: it may use the
    // header-only types of the platform (win32.h, Utf8.h).
    {"resources/tools", {"platform/win"}},
    {"platform/k4epaapi", {"platform/win"}},
    {"platform/k4onlinx", {"platform/win", "platform/afx"}},
    {"platform/afx", {"platform/win"}},
    {"platform/win", {}},
};

// The layer a path of the tree belongs to (the longest folder that is a layer), or "".
std::string layerOf(const std::string& path) {
    std::string best;
    for (const auto& [layer, uses] : kMayUse)
        if (path.rfind(layer + "/", 0) == 0 && layer.size() > best.size())
            best = layer;
    return best;
}

std::set<std::string> allowedFor(const std::string& layer) {
    std::set<std::string> allowed{layer};
    std::vector<std::string> todo{layer};
    while (!todo.empty()) {
        const std::string l = todo.back();
        todo.pop_back();
        for (const std::string& u : kMayUse.at(l))
            if (allowed.insert(u).second)
                todo.push_back(u);
    }
    return allowed;
}

bool isQtHeader(const std::string& name) {
    return name.size() > 1 && name[0] == 'Q' && std::isupper(static_cast<unsigned char>(name[1])) != 0 &&
           name.find('.') == std::string::npos;
}

// The fault of one include in a file, or "" when it keeps to the layers. `included` is as written;
// a path of the tree is one that starts with a layer's folder.
std::string faultOf(const std::string& file, const std::string& included, bool angled) {
    const std::string from = layerOf(file);
    if (from.empty())
        return {};
    if (angled && isQtHeader(included))
        return from == "platform/qt" || from == "host" ? std::string()
                                                       : "Qt outside the front end and the host";
    const std::string to = layerOf(included);
    if (to.empty() || allowedFor(from).count(to) != 0)
        return {};
    return from + " may not use " + to;
}

TEST(Layers, TheRuleItself) {
    struct Case {
        const char* file;
        const char* included;
        bool angled;
        bool ok;
    } const cases[] = {
        {"platform/win/Registry.cpp", "platform/afx/CWnd.h", false, false},
        {"platform/afx/CWnd.cpp", "platform/win/win32.h", false, true},
        {"platform/k4epaapi/Values.cpp", "panel/k4epmpix/BusTiming.h", false, false},
        {"panel/k4epmpix/BusTiming.cpp", "platform/k4epaapi/K4StationTimes.h", false, true},
        {"platform/qt/QtUiHost.cpp", "platform/win/Locale.h", false, true}, // through platform/afx
        {"platform/qt/QtUiHost.cpp", "platform/k4epaapi/K4EPAAPI.h", false, false},
        {"trace/K4otrc.cpp", "platform/afx/afxwin.h", false, false},
        {"platform/k4onlinx/Driver.cpp", "platform/afx/afxwin.h", false, true},
        {"resources/tools/K4rcParser.cpp", "platform/win/Utf8.h", false, true},
        {"resources/lang/Lang.cpp", "platform/win/win32.h", false, false},
        {"panel/k4epmpix/PgeL2.cpp", "QWidget", true, false},
        {"platform/qt/WindowMirror.cpp", "QWidget", true, true},
        {"host/k4pgpc/GuiMain.cpp", "QApplication", true, true},
        {"platform/win/Registry.cpp", "sqlite3.h", true, true},
        {"tests/platform/win/Registry_test.cpp", "panel/k4epmpix/PgeL2.h", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faultOf(c.file, c.included, c.angled).empty(), c.ok) << c.file << " -> " << c.included;
}

TEST(Layers, NoIncludeOfTheTreeRunsAgainstThem) {
    const char* source = std::getenv("K4_TEST_SOURCE_DIR");
    ASSERT_NE(source, nullptr);
    const fs::path root = source;
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<std::string> faults;
    std::map<std::string, int> filesPerLayer;
    for (const auto& [layer, uses] : kMayUse) {
        if (!fs::is_directory(root / layer))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            if (layerOf(file) != layer)
                continue; // a sublayer's file, looked at with its own layer
            ++filesPerLayer[layer];
            std::ifstream in(entry.path());
            std::string line;
            for (int n = 1; std::getline(in, line); ++n) {
                std::smatch m;
                if (!std::regex_search(line, m, include))
                    continue;
                std::string included = m[2];
                // A relative path ("../x.h") counts as the file it names in the tree.
                if (included.find("..") != std::string::npos)
                    included = fs::relative(fs::weakly_canonical(entry.path().parent_path() / included), root)
                                   .generic_string();
                const std::string fault = faultOf(file, included, m[1] == "<");
                if (!fault.empty())
                    faults.push_back(file + ":" + std::to_string(n) + ": " + included + " (" + fault + ")");
            }
        }
    }
    // The walk saw the tree (a wrong root would find nothing to complain about).
    for (const char* layer : {"host", "platform/qt", "panel/k4epmpix", "trace", "platform/k4epaapi",
                              "platform/k4onlinx", "platform/afx", "platform/win"})
        EXPECT_GT(filesPerLayer[layer], 0) << layer;
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

} // namespace
