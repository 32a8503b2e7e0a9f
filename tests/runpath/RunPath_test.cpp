// The run paths of every program and library, read from their dynamic sections, in the build tree
// and in a fresh installation: each entry is $ORIGIN-relative and names a folder that is there. An
// empty entry is the current folder to the dynamic loader, a relative one is resolved from it, and
// an absolute one into the build tree breaks once the tree moves.
#include <gtest/gtest.h>

#include <elf.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "tests/K4TestEnvironment.h"

namespace fs = std::filesystem;

namespace {

struct DynamicPaths {
    std::vector<std::string> texts; // each DT_RPATH and DT_RUNPATH text, as it stands
};

template <typename Ehdr, typename Shdr, typename Dyn>
std::optional<DynamicPaths> readDynamic(std::ifstream& in) {
    auto readAt = [&](std::uint64_t offset, void* to, std::size_t size) {
        in.seekg(static_cast<std::streamoff>(offset));
        in.read(static_cast<char*>(to), static_cast<std::streamsize>(size));
        return static_cast<bool>(in);
    };
    Ehdr eh{};
    if (!readAt(0, &eh, sizeof eh) || (eh.e_type != ET_EXEC && eh.e_type != ET_DYN) ||
        eh.e_shentsize != sizeof(Shdr))
        return std::nullopt;
    std::vector<Shdr> sections(eh.e_shnum);
    if (!sections.empty() && !readAt(eh.e_shoff, sections.data(), sections.size() * sizeof(Shdr)))
        return std::nullopt;
    DynamicPaths out;
    for (const Shdr& s : sections) {
        if (s.sh_type != SHT_DYNAMIC || s.sh_link >= sections.size())
            continue;
        std::vector<Dyn> dyn(s.sh_size / sizeof(Dyn));
        const Shdr& strtab = sections[s.sh_link];
        std::string strings(strtab.sh_size, '\0');
        if (!readAt(s.sh_offset, dyn.data(), dyn.size() * sizeof(Dyn)) ||
            !readAt(strtab.sh_offset, strings.data(), strings.size()))
            return std::nullopt;
        for (const Dyn& d : dyn)
            if ((d.d_tag == DT_RPATH || d.d_tag == DT_RUNPATH) && d.d_un.d_val < strings.size())
                out.texts.emplace_back(strings.c_str() + d.d_un.d_val);
    }
    return out;
}

// The run path texts of a program or shared library; nullopt for any other file.
std::optional<DynamicPaths> runPaths(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    unsigned char ident[EI_NIDENT] = {};
    if (!in.read(reinterpret_cast<char*>(ident), sizeof ident) || std::memcmp(ident, ELFMAG, SELFMAG) != 0)
        return std::nullopt;
    if (ident[EI_CLASS] == ELFCLASS64)
        return readDynamic<Elf64_Ehdr, Elf64_Shdr, Elf64_Dyn>(in);
    if (ident[EI_CLASS] == ELFCLASS32)
        return readDynamic<Elf32_Ehdr, Elf32_Shdr, Elf32_Dyn>(in);
    return std::nullopt;
}

// What is wrong with one file's run paths; empty when nothing is.
std::vector<std::string> faults(const fs::path& file, const DynamicPaths& paths) {
    std::vector<std::string> out;
    for (const std::string& text : paths.texts) {
        std::size_t from = 0;
        while (true) {
            const std::size_t to = text.find(':', from);
            const std::string entry =
                text.substr(from, to == std::string::npos ? std::string::npos : to - from);
            std::string rest;
            bool fromOrigin = false;
            for (const char* origin : {"$ORIGIN", "${ORIGIN}"}) {
                const std::size_t n = std::strlen(origin);
                if (entry.compare(0, n, origin) == 0 && (entry.size() == n || entry[n] == '/')) {
                    rest = entry.substr(n);
                    fromOrigin = true;
                }
            }
            if (entry.empty())
                out.push_back("an empty entry (the current folder) in '" + text + "'");
            else if (!fromOrigin)
                out.push_back("'" + entry + "' is not relative to $ORIGIN");
            else if (!fs::is_directory(file.parent_path().string() + rest))
                out.push_back("'" + entry + "' names no folder");
            if (to == std::string::npos)
                break;
            from = to + 1;
        }
    }
    return out;
}

// Checks every program and library below `root` (symbolic links and CMake's own folders aside);
// returns how many there were.
int checkTree(const fs::path& root) {
    int checked = 0;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        if (it->is_directory() && it->path().filename() == "CMakeFiles") {
            it.disable_recursion_pending();
            continue;
        }
        if (it->is_symlink() || !it->is_regular_file())
            continue;
        const auto paths = runPaths(it->path());
        if (!paths)
            continue;
        ++checked;
        for (const std::string& fault : faults(it->path(), *paths))
            ADD_FAILURE() << it->path().string() << ": " << fault;
    }
    return checked;
}

TEST(RunPath, EveryBuiltProgramAndLibraryFindsItsLibrariesFromItsOwnFolderOnly) {
    const fs::path build = K4_BUILD_DIR;
    EXPECT_GE(checkTree(build / "bin"), 3);
    EXPECT_GE(checkTree(build / "lib"), 3);
    // Test libraries in folders of their own.
    checkTree(build / "tests");
    checkTree(build / "testlibs");
}

TEST(RunPath, EveryInstalledProgramAndLibraryFindsItsLibrariesInTheInstallation) {
    const k4test::TempDir scratch("k4runpath");
    const std::string prefix = scratch.path().string();
    const std::string command = std::string("'") + K4_CMAKE_COMMAND + "' --install '" + K4_BUILD_DIR +
                                "' --prefix '" + prefix + "' >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    EXPECT_GE(checkTree(prefix), 6); // the three programs, the module, the store and the platform
}

TEST(RunPath, TheCheckSeesWhatTheLoaderWouldTakeFromTheCurrentFolder) {
    // The rules themselves, on texts as a linker writes them.
    const fs::path bin = fs::path(K4_BUILD_DIR) / "bin" / "k4reg";
    struct Case {
        const char* text;
        std::size_t faults;
    } cases[] = {
        {"$ORIGIN/../lib/k4epmpix", 0},
        {"${ORIGIN}/../lib/k4epmpix", 0},
        {"$ORIGIN/../lib/k4epmpix:", 1},         // the trailing separator of a padded path
        {"", 1},                                 // an empty path
        {"$ORIGIN/../lib/k4epmpix::$ORIGIN", 1}, // an empty one in the middle
        {"lib", 1},                              // relative to the current folder
        {"/usr/lib", 1},                         // absolute
        {"$ORIGINAL", 1},                        // another variable
        {"$ORIGIN/../lib/lib/k4epmpix", 1},      // no such folder
    };
    for (const Case& c : cases)
        EXPECT_EQ(faults(bin, DynamicPaths{{c.text}}).size(), c.faults) << "'" << c.text << "'";
}

} // namespace
