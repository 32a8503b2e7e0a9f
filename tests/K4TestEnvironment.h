// One test's surroundings: a fresh folder with the registry file and the debug output in it, the
// catalog the test reads, the user's language and folders, each as the test asks; the folder is
// removed when the test leaves. Shared by the fixtures of the store, the pages, the controls and
// the module, instead of each setting the same variables in its own way.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace k4test {

// The source tree: as ctest gives it, else the one the test was built from, so that a test runs
// from any working folder.
inline std::string sourceDir() {
    const char* root = std::getenv("K4_TEST_SOURCE_DIR");
    if (root != nullptr && *root != '\0')
        return root;
#ifdef K4_SOURCE_DIR
    return K4_SOURCE_DIR;
#else
    return ".";
#endif
}

struct Options {
    enum class Catalog {
        Keep,         // K4_CATALOG as it is
        StoreDefault, // unset: the store's own (the source tree's in a build)
        Given,        // `catalogPath`
    };
    Catalog catalog = Catalog::Keep;
    std::string catalogPath;
    bool english = false;    // LANG en_US.UTF-8 without LC_ALL and LC_MESSAGES
    bool configHome = false; // XDG_CONFIG_HOME: "config" in the folder
    bool shmPrefix = false;  // K4_SHM_PREFIX: the folder's name, so that named objects are the test's
};

class Environment {
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment() { leave(); }

    // Makes the folder ("<prefix>-XXXXXX" in the temporary folder) and sets the variables; false
    // when no folder can be made.
    bool enter(const std::string& prefix, const Options& options) {
        std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp(pattern.data()) == nullptr)
            return false;
        m_dir = pattern;
        ::setenv("K4_REGISTRY", (m_dir / "registry.db").c_str(), 1);
        ::setenv("K4_DEBUG_OUTPUT", (m_dir / "debug.txt").c_str(), 1);
        switch (options.catalog) {
        case Options::Catalog::Keep:
            break;
        case Options::Catalog::StoreDefault:
            ::unsetenv("K4_CATALOG");
            break;
        case Options::Catalog::Given:
            ::setenv("K4_CATALOG", options.catalogPath.c_str(), 1);
            break;
        }
        if (options.english) {
            ::setenv("LANG", "en_US.UTF-8", 1);
            ::unsetenv("LC_ALL");
            ::unsetenv("LC_MESSAGES");
        }
        if (options.configHome)
            ::setenv("XDG_CONFIG_HOME", (m_dir / "config").c_str(), 1);
        if (options.shmPrefix)
            ::setenv("K4_SHM_PREFIX", m_dir.filename().c_str(), 1);
        return true;
    }

    // Removes the folder with everything in it.
    void leave() {
        if (m_dir.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }

    const std::filesystem::path& dir() const { return m_dir; }

private:
    std::filesystem::path m_dir;
};

} // namespace k4test
