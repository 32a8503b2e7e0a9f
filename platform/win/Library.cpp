// Libraries by Windows name over dlopen: the one name rule, the per-handle reference count and the
// library's attach and detach routine.
#include "Library.h"
#include "LastError.h"
#include "Paths.h"

#include <dirent.h>
#include <dlfcn.h>
#include <link.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using AttachRoutine = BOOL (*)(HINSTANCE, DWORD, LPVOID);
constexpr const char* kAttachSymbol = "K4DllMain";

// Recursive: an attach routine loads further libraries (its language library) on this thread.
std::recursive_mutex g_mutex;
std::map<void*, int> g_refs;
thread_local std::string t_loadError;

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return s;
}

std::string exePath() {
    char buf[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

// The folder of a path; empty for a bare name, which has no folder of its own.
std::string dirOf(const std::string& path) {
    const auto pos = path.rfind('/');
    if (pos == std::string::npos)
        return std::string();
    return pos == 0 ? "/" : path.substr(0, pos);
}

bool isFile(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// "NAME.DLL" and a bare "NAME" are "NAME.so"; other names stay as they are.
std::string sharedObjectName(const std::string& file) {
    if (file.size() > 4 && lowerAscii(file.substr(file.size() - 4)) == ".dll")
        return file.substr(0, file.size() - 4) + ".so";
    if (file.find('.') == std::string::npos)
        return file + ".so";
    return file;
}

// The file in a folder whose name equals `name` ignoring case; exact spelling preferred. Only an
// absolute folder is searched: a relative one would be the current folder's, and whoever can
// place a file where the user starts a program must not get it loaded.
std::string findInDir(const std::string& dir, const std::string& name) {
    if (dir.empty() || dir[0] != '/')
        return std::string();
    const std::string exact = dir + "/" + name;
    if (isFile(exact))
        return exact;
    std::string found;
    if (DIR* d = ::opendir(dir.c_str())) {
        const std::string want = lowerAscii(name);
        while (const dirent* e = ::readdir(d)) {
            if (lowerAscii(e->d_name) == want && isFile(dir + "/" + e->d_name)) {
                found = dir + "/" + e->d_name;
                break;
            }
        }
        ::closedir(d);
    }
    return found;
}

link_map* linkMapOf(void* handle) {
    link_map* lm = nullptr;
    if (handle == nullptr || ::dlinfo(handle, RTLD_DI_LINKMAP, &lm) != 0)
        return nullptr;
    return lm;
}

// Every loaded object as (handle, path); the executable with its real path.
std::vector<std::pair<void*, std::string>> loadedModules() {
    std::vector<std::string> names;
    ::dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* out) {
            static_cast<std::vector<std::string>*>(out)->emplace_back(info->dlpi_name ? info->dlpi_name : "");
            return 0;
        },
        &names);
    std::vector<std::pair<void*, std::string>> mods;
    for (const auto& n : names) {
        void* h = n.empty() ? ::dlopen(nullptr, RTLD_NOW) : ::dlopen(n.c_str(), RTLD_NOW | RTLD_NOLOAD);
        if (h == nullptr)
            continue;
        if (!n.empty())
            ::dlclose(h); // only looking: the object stays loaded by whoever holds it
        mods.emplace_back(h, n.empty() ? exePath() : n);
    }
    ::dlerror();
    return mods;
}

std::string pathOfModule(void* handle) {
    for (const auto& [h, path] : loadedModules())
        if (h == handle)
            return path;
    return std::string();
}

std::string dirOfAddress(const void* address) {
    Dl_info info{};
    link_map* lm = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) == 0 || lm == nullptr ||
        lm->l_name == nullptr || lm->l_name[0] == '\0')
        return dirOf(exePath());
    return dirOf(lm->l_name);
}

// A symbol defined by the library itself, not by one it depends on.
void* ownSymbol(void* handle, const char* name) {
    void* sym = ::dlsym(handle, name);
    if (sym == nullptr)
        return nullptr;
    Dl_info info{};
    link_map* symMap = nullptr;
    if (::dladdr1(sym, &info, reinterpret_cast<void**>(&symMap), RTLD_DL_LINKMAP) == 0)
        return nullptr;
    return symMap == linkMapOf(handle) ? sym : nullptr;
}

std::string resolveName(const std::string& dir, const std::string& name) {
    const auto slash = name.rfind('/');
    if (slash != std::string::npos) {
        if (isFile(name))
            return name;
        const std::string mapped = name.substr(0, slash + 1) + sharedObjectName(name.substr(slash + 1));
        return isFile(mapped) ? mapped : name;
    }
    const std::string so = sharedObjectName(name);
    std::string beside = findInDir(dir, so);
    if (!beside.empty())
        return beside;
    // Then beside the platform libraries, where the build and the installation put every module.
    // A bare name left to dlopen would be searched with the run path of whoever calls dlopen,
    // which is not ours when a sanitizer's interceptor sits in between.
    std::string platform = findInDir(dirOfAddress(reinterpret_cast<const void*>(&resolveName)), so);
    if (!platform.empty())
        return platform;
    // Then the library path, searched here and not by dlopen: the dynamic loader reads an empty
    // or relative entry as the current folder, and such entries are skipped.
    if (const char* env = std::getenv("LD_LIBRARY_PATH")) {
        const std::string list = env;
        for (std::size_t from = 0; from <= list.size();) {
            const std::size_t to = std::min(list.find(':', from), list.size());
            std::string found = findInDir(list.substr(from, to - from), so);
            if (!found.empty())
                return found;
            from = to + 1;
        }
    }
    return std::string();
}

HMODULE loadFrom(const std::string& dir, LPCSTR name) {
    if (name == nullptr || *name == '\0') {
        t_loadError = "no library name";
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A Windows path (a settings folder with a backslash tail such as bin\NAME.dll) is mapped first.
    const std::string given = std::strchr(name, '\\') != nullptr ? K4PosixPath(name) : std::string(name);
    const std::string path = resolveName(dir, given);
    if (path.empty()) {
        t_loadError = sharedObjectName(given) +
                      ": not beside the loading module, the platform libraries or on the library path";
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard lock(g_mutex);
    void* h = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (h == nullptr) {
        const char* err = ::dlerror();
        t_loadError = err ? err : ("cannot load " + path);
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    auto* module = reinterpret_cast<HMODULE>(h);
    if (g_refs[h]++ == 0) {
        auto attach = reinterpret_cast<AttachRoutine>(ownSymbol(h, kAttachSymbol));
        if (attach != nullptr && !attach(module, DLL_PROCESS_ATTACH, nullptr)) {
            g_refs.erase(h);
            ::dlclose(h);
            t_loadError = path + ": the attach routine refused the load";
            SetLastError(ERROR_DLL_INIT_FAILED);
            return nullptr;
        }
    }
    return module;
}

} // namespace

HMODULE K4LoadLibraryBesideAddress(const void* address, LPCSTR lpLibFileName) {
    return loadFrom(dirOfAddress(address), lpLibFileName);
}

HMODULE LoadLibraryBesideA(HMODULE beside, LPCSTR lpLibFileName) {
    std::string dir = dirOf(exePath());
    if (beside != nullptr) {
        const std::string path = pathOfModule(beside);
        if (path.empty()) {
            t_loadError = "unknown module handle";
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        dir = dirOf(path);
    }
    return loadFrom(dir, lpLibFileName);
}

BOOL FreeLibrary(HMODULE hLibModule) {
    std::lock_guard lock(g_mutex);
    void* h = reinterpret_cast<void*>(hLibModule);
    auto it = g_refs.find(h);
    if (it == g_refs.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Every LoadLibrary opened the object once, so every FreeLibrary closes it once.
    if (--it->second == 0) {
        if (auto detach = reinterpret_cast<AttachRoutine>(ownSymbol(h, kAttachSymbol)))
            detach(hLibModule, DLL_PROCESS_DETACH, nullptr);
        g_refs.erase(h);
    }
    ::dlclose(h);
    return TRUE;
}

FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName) {
    // Small values are ordinals on the original platform; this one exports by name only.
    if (hModule == nullptr || reinterpret_cast<std::uintptr_t>(lpProcName) < 0x10000) {
        SetLastError(hModule == nullptr ? ERROR_INVALID_HANDLE : ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    void* sym = ownSymbol(reinterpret_cast<void*>(hModule), lpProcName);
    if (sym == nullptr) {
        SetLastError(ERROR_PROC_NOT_FOUND);
        return nullptr;
    }
    return reinterpret_cast<FARPROC>(sym);
}

HMODULE GetModuleHandleA(LPCSTR lpModuleName) {
    if (lpModuleName == nullptr)
        return reinterpret_cast<HMODULE>(::dlopen(nullptr, RTLD_NOW));
    const std::string name = lpModuleName;
    const auto slash = name.rfind('/');
    // With a folder the whole path must match, else the file name alone.
    const std::string want = lowerAscii(
        slash == std::string::npos ? sharedObjectName(name)
                                   : name.substr(0, slash + 1) + sharedObjectName(name.substr(slash + 1)));
    for (const auto& [h, path] : loadedModules()) {
        const std::string have =
            lowerAscii(slash == std::string::npos ? path.substr(path.rfind('/') + 1) : path);
        if (have == want || (slash != std::string::npos && have == lowerAscii(name)))
            return reinterpret_cast<HMODULE>(h);
    }
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
}

DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize) {
    const std::string path = hModule == nullptr ? exePath() : pathOfModule(reinterpret_cast<void*>(hModule));
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (lpFilename == nullptr || nSize == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    if (path.size() < nSize) {
        std::memcpy(lpFilename, path.c_str(), path.size() + 1);
        return static_cast<DWORD>(path.size());
    }
    std::memcpy(lpFilename, path.data(), nSize - 1);
    lpFilename[nSize - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return nSize;
}

HMODULE K4ModuleFromAddress(const void* address) {
    Dl_info info{};
    link_map* lm = nullptr;
    if (::dladdr1(address, &info, reinterpret_cast<void**>(&lm), RTLD_DL_LINKMAP) == 0 || lm == nullptr)
        return nullptr;
    if (lm->l_name == nullptr || lm->l_name[0] == '\0')
        return reinterpret_cast<HMODULE>(::dlopen(nullptr, RTLD_NOW));
    void* h = ::dlopen(lm->l_name, RTLD_NOW | RTLD_NOLOAD);
    if (h != nullptr)
        ::dlclose(h);
    return reinterpret_cast<HMODULE>(h);
}

std::string K4LastLoadError() {
    return t_loadError;
}
