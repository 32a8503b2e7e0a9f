// export and import on the command line: the file is written whole or not at all (a temporary file
// beside it, renamed at the end), and an import that is refused says what and why.
#include "host/k4pgpc/K4pgpcTransferCommands.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcTransfer.h"
#include "platform/afx/scenario/ScenarioRunner.h"

namespace {

constexpr char kStandardStream[] = "-";

std::string Quote(const std::string& text) {
    return afx::scenario::ScenarioRunner::Quote(text);
}

// Writes `text` to `path` through a temporary file in the same folder, so that a full disk or an
// interruption leaves the old file (or none), never half a document.
bool WriteWhole(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    const fs::path folder = target.has_parent_path() ? target.parent_path() : fs::path(".");
    std::string temp = (folder / ("." + target.filename().string() + ".XXXXXX")).string();
    const int fd = ::mkstemp(temp.data());
    if (fd < 0) {
        error = "cannot write in " + Quote(folder.string()) + ": " + std::strerror(errno);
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
            error = "cannot write " + Quote(path) + ": " + std::strerror(errno);
            ::close(fd);
            ::unlink(temp.c_str());
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    if (::fsync(fd) != 0 || ::close(fd) != 0 || std::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + Quote(path) + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

bool ReadWhole(const std::string& path, std::string& text, std::string& error) {
    std::ostringstream all;
    if (path == kStandardStream) {
        all << std::cin.rdbuf();
        text = all.str();
        return true;
    }
    std::error_code ec;
    if (std::filesystem::is_directory(path, ec)) {
        error = Quote(path) + " is a folder, not a file";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + Quote(path) + ": " + std::strerror(errno);
        return false;
    }
    all << in.rdbuf();
    text = all.str();
    return true;
}

} // namespace

int K4PgpcCmdExport(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        return K4PGPC_USAGE;
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    K4PgpcAccessPoint ap;
    std::string error, text;
    if (!K4PgpcTransfer::Read(args[0], ap, error) || !K4PgpcAccessPointFile::Write(ap, text, error)) {
        std::cerr << "k4pgpc: " << error << "; nothing exported\n";
        return K4PGPC_FAILURE;
    }
    if (args.size() == 1 || args[1] == kStandardStream) {
        std::cout << text << std::flush;
        return std::cout ? K4PGPC_OK : K4PGPC_FAILURE;
    }
    if (!WriteWhole(args[1], text, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    return K4PGPC_OK;
}

int K4PgpcCmdImport(const std::vector<std::string>& args) {
    std::string path, name;
    bool replace = false, haveName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--as" && i + 1 < args.size())
            name = args[++i], haveName = true;
        else if (args[i] == "--replace")
            replace = true;
        else if (path.empty() && (args[i] == kStandardStream || args[i].rfind("--", 0) != 0))
            path = args[i];
        else
            return K4PGPC_USAGE;
    }
    if (path.empty())
        return K4PGPC_USAGE;
    std::string text, error;
    K4PgpcAccessPoint ap;
    if (!ReadWhole(path, text, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    if (!K4PgpcAccessPointFile::Read(text, ap, error)) {
        std::cerr << "k4pgpc: " << Quote(path) << ": " << error << "\n";
        return K4PGPC_FAILURE;
    }
    if (!haveName)
        name = ap.name;
    if (name.empty()) {
        std::cerr << "k4pgpc: " << Quote(path) << " names no access point; give one with --as NAME\n";
        return K4PGPC_FAILURE;
    }
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    const std::string here = K4PgpcCatalogVersion();
    if (!ap.catalogVersion.empty() && !here.empty() && ap.catalogVersion != here)
        std::cerr << "k4pgpc: note: " << Quote(path) << " was made with another catalog ("
                  << ap.catalogVersion << ", here " << here << "); its values are checked against this one\n";
    const K4PgpcTransferResult result = K4PgpcTransfer::Import(ap, name, replace);
    for (const std::string& note : result.notes)
        std::cerr << "k4pgpc: note: " << note << "\n";
    if (!result.refusals.empty()) {
        std::cerr << "k4pgpc: " << Quote(name) << " not imported, nothing written: " << result.refusals.size()
                  << (result.refusals.size() == 1 ? " value" : " values") << " refused\n";
        for (const K4PgpcRefusal& r : result.refusals)
            std::cerr << "  " << r.name << " " << Quote(r.value) << ": " << r.reason << "\n";
        return K4PGPC_FAILURE;
    }
    if (!result.ok) {
        std::cerr << "k4pgpc: " << Quote(name) << " not imported: " << result.message;
        if (result.nameTaken)
            std::cerr << " (--replace overwrites it, --as NAME imports it under another name)";
        std::cerr << "\n";
        return K4PGPC_FAILURE;
    }
    std::size_t entries = 0;
    for (const auto& entry : ap.ndi)
        entries += K4PgpcTransfer::IsMachineEntry(entry.first) ? 0 : 1;
    std::cout << "imported " << Quote(name) << ": " << ap.values.size() << " values, " << entries
              << " entries\n";
    return K4PGPC_OK;
}
