// Every #include of the tree against the layers. The rule is the table of docs/layout.md, read from
// there so that it is written once: what each layer may use, and which may include Qt.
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

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// One row of the table: the layers and single files it names, and whether it names Qt.
struct Row {
    std::vector<std::string> layers;
    std::set<std::string> files;
    bool qt = false;
};
using Rules = std::map<std::string, Row>;

fs::path sourceRoot() {
    const char* source = std::getenv("K4_TEST_SOURCE_DIR");
    return source != nullptr ? fs::path(source) : fs::path();
}

std::vector<std::string> cells(const std::string& line) {
    std::vector<std::string> out;
    std::size_t from = 1;
    for (std::size_t bar; (bar = line.find('|', from)) != std::string::npos; from = bar + 1)
        out.push_back(line.substr(from, bar - from));
    return out;
}

// The rows of the "## Layers" section: `folder/` | `layer`, `layer/file.h`, Qt | why.
Rules readRules(const fs::path& page, std::string& error) {
    std::ifstream in(page);
    if (!in) {
        error = "cannot read " + page.string();
        return {};
    }
    Rules rules;
    bool inSection = false;
    const std::regex quoted("`([^`]+)`");
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("## ", 0) == 0)
            inSection = line == "## Layers";
        if (!inSection || line.rfind("| `", 0) != 0)
            continue;
        const std::vector<std::string> c = cells(line);
        std::smatch m;
        if (c.size() < 3 || !std::regex_search(c[0], m, quoted)) {
            error = "a row that is not `layer/` | uses | why: " + line;
            return {};
        }
        std::string layer = m[1];
        if (layer.empty() || layer.back() != '/') {
            error = "a layer is a folder ending in /: " + line;
            return {};
        }
        layer.pop_back();
        Row row;
        for (auto it = std::sregex_iterator(c[1].begin(), c[1].end(), quoted); it != std::sregex_iterator();
             ++it) {
            const std::string used = (*it)[1];
            if (used.size() > 2 && used.compare(used.size() - 2, 2, ".h") == 0)
                row.files.insert(used);
            else
                row.layers.push_back(used);
        }
        row.qt = std::regex_search(c[1], std::regex(R"((^|[ ,])Qt([ ,]|$))"));
        rules[layer] = row;
    }
    if (rules.empty())
        error = "no layer table in " + page.string();
    for (const auto& [layer, row] : rules)
        for (const std::string& used : row.layers)
            if (rules.count(used) == 0)
                error = layer + " uses " + used + ", which has no row";
    return rules;
}

// The layer a path of the tree belongs to (the longest folder that is a layer), or "".
std::string layerOf(const Rules& rules, const std::string& path) {
    std::string best;
    for (const auto& [layer, row] : rules)
        if (path.rfind(layer + "/", 0) == 0 && layer.size() > best.size())
            best = layer;
    return best;
}

std::set<std::string> allowedFor(const Rules& rules, const std::string& layer) {
    std::set<std::string> allowed{layer};
    std::vector<std::string> todo{layer};
    while (!todo.empty()) {
        const std::string l = todo.back();
        todo.pop_back();
        for (const std::string& u : rules.at(l).layers)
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
std::string faultOf(const Rules& rules, const std::string& file, const std::string& included, bool angled) {
    const std::string from = layerOf(rules, file);
    if (from.empty())
        return {};
    if (angled && isQtHeader(included))
        return rules.at(from).qt ? std::string() : "Qt outside the rows that name it";
    const std::string to = layerOf(rules, included);
    if (to.empty() || allowedFor(rules, from).count(to) != 0 || rules.at(from).files.count(included) != 0)
        return {};
    return from + " may not use " + included;
}

class Layers : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_FALSE(sourceRoot().empty()) << "K4_TEST_SOURCE_DIR";
        std::string error;
        m_rules = readRules(sourceRoot() / "docs/layout.md", error);
        ASSERT_TRUE(error.empty()) << error;
    }
    Rules m_rules;
};

// What the table says, read back: a few includes each way, so that a table that lost a row or a
// column does not pass every include of the tree.
TEST_F(Layers, TheTableReadsAsTheRule) {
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
        {"platform/k4onlinx/OnlineHandle.h", "platform/afx/WinUser.h", false, true},
        {"platform/k4onlinx/SimDriver.cpp", "platform/afx/CWnd.h", false, false}, // posting only
        {"platform/k4onlinx/SimDriver.cpp", "platform/win/Clock.h", false, true},
        {"resources/tools/K4rcParser.cpp", "platform/win/Utf8.h", false, true},
        {"resources/tools/K4rcParser.cpp", "platform/win/Registry.h", false, false}, // header-only ones
        {"resources/tools/K4rcParser.cpp", "platform/afx/AfxRes.h", false, false},
        {"resources/lang/Lang.cpp", "platform/win/win32.h", false, false},
        {"panel/k4epmpix/PgeL2.cpp", "QWidget", true, false},
        {"platform/qt/WindowMirror.cpp", "QWidget", true, true},
        {"host/k4pgpc/GuiMain.cpp", "QApplication", true, true},
        {"platform/afx/WindowModel.cpp", "QObject", true, false},
        {"platform/win/Registry.cpp", "sqlite3.h", true, true},
        {"tests/platform/win/Registry_test.cpp", "panel/k4epmpix/PgeL2.h", false, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(faultOf(m_rules, c.file, c.included, c.angled).empty(), c.ok)
            << c.file << " -> " << c.included;
}

// A table that breaks the form stops the test with a reason instead of allowing everything.
TEST(LayersTable, AMalformedTableIsRefused) {
    const fs::path dir = fs::temp_directory_path() / ("k4layers_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    struct Case {
        const char* name;
        const char* text;
        const char* says;
    } const cases[] = {
        {"no table", "# Layout\n\n## Layers\n\nprose only\n", "no layer table"},
        {"a use without a row", "## Layers\n| `a/` | `b` | why |\n", "a uses b, which has no row"},
        {"a layer that is no folder", "## Layers\n| `a` | | why |\n", "a layer is a folder"},
        {"a row without its cells", "## Layers\n| `a/` |\n", "a row that is not"},
    };
    for (const Case& c : cases) {
        const fs::path page = dir / "layout.md";
        std::ofstream(page) << c.text;
        std::string error;
        readRules(page, error);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.name << ": " << error;
    }
    fs::remove_all(dir);
}

TEST_F(Layers, NoIncludeOfTheTreeRunsAgainstThem) {
    const fs::path root = sourceRoot();
    const std::regex include(R"(^\s*#\s*include\s*([<"])([^">]+)[">])");
    std::vector<std::string> faults;
    std::map<std::string, int> filesPerLayer;
    for (const auto& [layer, row] : m_rules) {
        if (!fs::is_directory(root / layer))
            continue;
        for (const auto& entry : fs::recursive_directory_iterator(root / layer)) {
            const std::string ext = entry.path().extension().string();
            if (!entry.is_regular_file() || (ext != ".cpp" && ext != ".h"))
                continue;
            const std::string file = fs::relative(entry.path(), root).generic_string();
            if (layerOf(m_rules, file) != layer)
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
                const std::string fault = faultOf(m_rules, file, included, m[1] == "<");
                if (!fault.empty())
                    faults.push_back(file + ":" + std::to_string(n) + ": " + included + " (" + fault + ")");
            }
        }
    }
    // The walk saw the tree (a wrong root or a table without these rows would find nothing to
    // complain about).
    for (const char* layer : {"host", "platform/qt", "panel/k4epmpix", "__src", "trace", "resources/tools",
                              "platform/k4epaapi", "platform/k4onlinx", "platform/afx", "platform/win"})
        EXPECT_GT(filesPerLayer[layer], 0) << layer;
    std::string all;
    for (const std::string& f : faults)
        all += f + "\n";
    EXPECT_TRUE(faults.empty()) << all;
}

} // namespace
