// The common program files folder, found from the win library's own place, and the mapping of
// Windows paths onto the POSIX tree.
#include "Paths.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Changes bytes in place only for A to Z, so the result has the same length and an offset found in
// it also fits the original string.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// A path without a slash gives ".", and a file directly under the root gives "/" rather than an
// empty string.
std::string dirOf(const std::string& path) {
    const auto pos = path.rfind('/');
    if (pos == std::string::npos)
        return ".";
    return pos == 0 ? "/" : path.substr(0, pos);
}

std::string baseOf(const std::string& path) {
    const auto pos = path.rfind('/');
    return pos == std::string::npos ? path : path.substr(pos + 1);
}

// Asks the dynamic loader which module holds K4CommonFilesFolder, then resolves symbolic links, so
// the result is the library's real folder; if resolving fails, the loader's own name is used.
std::string winLibraryDir() {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&K4CommonFilesFolder), &info) == 0 ||
        info.dli_fname == nullptr)
        return ".";
    char real[4096];
    if (::realpath(info.dli_fname, real) == nullptr)
        return dirOf(info.dli_fname);
    return dirOf(real);
}

} // namespace

std::string K4CommonFilesFolder() {
    if (const char* env = std::getenv("K4_COMMON_FILES"); env != nullptr && env[0] == '/')
        return env;
    std::string lib = winLibraryDir();
    // <prefix>/lib/k4epmpix/libwin.so, installed and in the build tree (build/<preset> is its prefix).
    if (baseOf(lib) == "k4epmpix")
        lib = dirOf(lib);
    std::string prefix = dirOf(lib);
    return (prefix == "/" ? std::string() : prefix) + "/share/k4epmpix";
}

std::string K4PosixPath(const std::string& windowsPath) {
    std::string p = windowsPath;
    bool absolute = false;
    if (p.size() >= 2 && p[1] == ':' && ((p[0] >= 'A' && p[0] <= 'Z') || (p[0] >= 'a' && p[0] <= 'z'))) {
        p = p.substr(2);
        absolute = true;
    }
    for (char& c : p)
        if (c == '\\')
            c = '/';
    if (absolute && (p.empty() || p[0] != '/'))
        p = "/" + p;
    // Without a drive letter only the separators change; the folder mappings below are skipped.
    if (!absolute)
        return p;
    // The well-known folders of the original's settings.
    const std::string commonFiles = "/program files/common files";
    const std::string lower = lowerAscii(p);
    // The next character must end the folder name, so "/program files/common files2" is not taken
    // for it.
    if (lower.compare(0, commonFiles.size(), commonFiles) == 0 &&
        (lower.size() == commonFiles.size() || lower[commonFiles.size()] == '/'))
        return K4CommonFilesFolder() + p.substr(commonFiles.size());
    // "C:\Temp\a" gives "/tmp/a", while "C:\Template" stays "/Template".
    for (const std::string tmp : {"/tmp", "/temp"})
        if (lower.compare(0, tmp.size(), tmp) == 0 &&
            (lower.size() == tmp.size() || lower[tmp.size()] == '/'))
            return "/tmp" + p.substr(tmp.size());
    return p;
}

namespace {

// A directory of this user (or of the group) with exactly `mode`, looked at without following a
// link: one that another account made at the name first may be read or emptied by it.
bool ownFolder(const std::string& path, long gid, mode_t mode) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0)
        return false;
    const bool owner = gid < 0 ? st.st_uid == ::geteuid() : st.st_gid == static_cast<gid_t>(gid);
    if (!S_ISDIR(st.st_mode) || !owner || (st.st_mode & 07777 & ~S_ISGID) != mode) {
        errno = EACCES;
        return false;
    }
    return true;
}

} // namespace

BOOL K4PrivateFolder(const char* sharedParent, long gid, std::string& folder) {
    const mode_t mode = gid < 0 ? 0700 : 0770;
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (gid < 0 && runtime != nullptr && runtime[0] == '/' && ownFolder(runtime, -1, 0700))
        folder = std::string(runtime) + "/k4trace";
    else
        folder = std::string(sharedParent) +
                 (gid < 0 ? "/k4trace.u" + std::to_string(::geteuid()) : "/k4trace.g" + std::to_string(gid));
    if (::mkdir(folder.c_str(), mode) == 0) {
        // Made now: the umask must not narrow what the group may do, and the group's members
        // find their objects by the group, not by who made the folder.
        if ((gid >= 0 && ::chown(folder.c_str(), static_cast<uid_t>(-1), static_cast<gid_t>(gid)) != 0) ||
            ::chmod(folder.c_str(), mode) != 0) {
            const int e = errno;
            ::rmdir(folder.c_str());
            errno = e;
            return FALSE;
        }
    } else if (errno != EEXIST) {
        return FALSE;
    }
    return ownFolder(folder, gid, mode) ? TRUE : FALSE;
}

BOOL SHGetSpecialFolderPathA(HWND, LPSTR lpszPath, int csidl, BOOL fCreate) {
    if (lpszPath == nullptr || csidl != CSIDL_PROGRAM_FILES_COMMON)
        return FALSE;
    const std::string folder = K4CommonFilesFolder();
    // Equality fails too, because the terminating zero needs a place.
    if (folder.size() >= MAX_PATH)
        return FALSE;
    if (fCreate)
        ::mkdir(folder.c_str(), 0755);
    std::memcpy(lpszPath, folder.c_str(), folder.size() + 1);
    return TRUE;
}
