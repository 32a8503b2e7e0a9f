// One test's surroundings: a fresh folder with the registry file and the debug output in it, the
// catalog the test reads, the user's language and folders, each as the test asks; the folder is
// removed when the test leaves. Shared by the fixtures of the store, the pages, the controls, the
// module, the registry, the trace facility and the programs, instead of each setting the same
// variables in its own way.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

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

// Makes "<prefix>-XXXXXX" in the temporary folder; empty when none can be made.
inline std::filesystem::path makeTempFolder(const std::string& prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
    if (::mkdtemp(pattern.data()) == nullptr)
        return {};
    return pattern;
}

// A file's whole content; empty when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes `text` as the whole file, making its folders first.
inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Environment variables a test changes, each put back as it was before the test first touched
// it, so that the next test in the same process starts from the same state.
class Variables {
public:
    Variables() = default;
    Variables(const Variables&) = delete;
    Variables& operator=(const Variables&) = delete;
    ~Variables() { restore(); }

    // nullptr unsets.
    void set(const char* name, const char* value) {
        remember(name);
        if (value != nullptr)
            ::setenv(name, value, 1);
        else
            ::unsetenv(name);
    }
    void set(const char* name, const std::string& value) { set(name, value.c_str()); }
    void unset(const char* name) { set(name, nullptr); }

    // Puts every variable back, the last changed first.
    void restore() {
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->second)
                ::setenv(it->first.c_str(), it->second->c_str(), 1);
            else
                ::unsetenv(it->first.c_str());
        }
        m_saved.clear();
    }

private:
    void remember(const char* name) {
        for (const auto& saved : m_saved)
            if (saved.first == name)
                return;
        const char* old = std::getenv(name);
        m_saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

// A temporary folder for one test, removed with everything in it afterwards.
class TempDir {
public:
    explicit TempDir(const std::string& prefix = "k4test") : m_path(makeTempFolder(prefix)) {
        if (m_path.empty())
            std::abort();
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return m_path; }
    std::string file(const std::string& name) const { return (m_path / name).string(); }

    void write(const std::string& name, const std::string& text) const { writeFile(m_path / name, text); }
    std::string read(const std::string& name) const { return readFile(m_path / name); }

private:
    std::filesystem::path m_path;
};

struct Options {
    enum class Catalog {
        Keep,         // K4_CATALOG as it is
        StoreDefault, // unset: the store's own (the source tree's in a build)
        Given,        // `catalogPath`
    };
    Catalog catalog = Catalog::Keep;
    std::string catalogPath;
    std::string registryFile = "registry.db"; // K4_REGISTRY: this name in the folder
    bool debugOutput = true;                  // K4_DEBUG_OUTPUT: "debug.txt" in the folder; else as it is
    bool eventLog = false;                    // K4_EVENT_LOG: "events.txt" in the folder
    bool english = false;                     // LANG en_US.UTF-8 without LC_ALL and LC_MESSAGES
    bool configHome = false;                  // XDG_CONFIG_HOME: "config" in the folder
    bool runtimeDir = false;                  // XDG_RUNTIME_DIR: the folder itself
    bool shmPrefix = false; // K4_SHM_PREFIX: the folder's name, so that named objects are the test's
};

class Environment {
public:
    Environment() = default;
    Environment(const Environment&) = delete;
    Environment& operator=(const Environment&) = delete;
    ~Environment() { leave(); }

    // Makes the folder ("<prefix>-XXXXXX" in the temporary folder) and sets the variables; false
    // when no folder can be made. The variables set here keep naming the removed folder after the
    // test, so that nothing run later in the process reaches the user's own registry.
    bool enter(const std::string& prefix, const Options& options) {
        m_dir = makeTempFolder(prefix);
        if (m_dir.empty())
            return false;
        m_registryFile = file(options.registryFile);
        ::setenv("K4_REGISTRY", m_registryFile.c_str(), 1);
        if (options.debugOutput)
            ::setenv("K4_DEBUG_OUTPUT", debugFile().c_str(), 1);
        if (options.eventLog)
            ::setenv("K4_EVENT_LOG", file("events.txt").c_str(), 1);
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
            ::setenv("XDG_CONFIG_HOME", file("config").c_str(), 1);
        if (options.runtimeDir)
            ::setenv("XDG_RUNTIME_DIR", m_dir.c_str(), 1);
        if (options.shmPrefix)
            ::setenv("K4_SHM_PREFIX", m_dir.filename().c_str(), 1);
        return true;
    }

    // Puts back what set() and unset() changed and removes the folder with everything in it.
    void leave() {
        m_variables.restore();
        if (m_dir.empty())
            return;
        std::error_code ec;
        std::filesystem::remove_all(m_dir, ec);
        m_dir.clear();
    }

    // A setting of this test alone (a time-out, a fault to inject, another file): as it was
    // before once the test leaves, also when an assertion ends the test early.
    void set(const char* name, const std::string& value) { m_variables.set(name, value); }
    void unset(const char* name) { m_variables.unset(name); }

    // A serial device tree of the test's own ("sys" and "dev" in the folder, as K4_SYSFS_ROOT and
    // K4_DEV_ROOT): no port until the test makes one.
    void fakeSerialPorts() {
        std::filesystem::create_directories(m_dir / "sys/class/tty");
        std::filesystem::create_directories(m_dir / "dev");
        set("K4_SYSFS_ROOT", file("sys"));
        set("K4_DEV_ROOT", file("dev"));
    }

    const std::filesystem::path& dir() const { return m_dir; }
    std::string file(const std::string& name) const { return (m_dir / name).string(); }
    // The registry file and the debug output file the test starts with.
    const std::string& registryFile() const { return m_registryFile; }
    std::string debugFile() const { return file("debug.txt"); }
    void write(const std::string& name, const std::string& text) const { writeFile(m_dir / name, text); }
    std::string read(const std::string& name) const { return readFile(m_dir / name); }

private:
    std::filesystem::path m_dir;
    std::string m_registryFile;
    Variables m_variables;
};

} // namespace k4test
