// Loading the window part of k4pgpc on demand (see K4pgpcWindowPart.h).
#include "host/k4pgpc/K4pgpcWindowPart.h"

#include <dlfcn.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <iostream>

namespace {

// The entries the window part exports (GuiMain.cpp).
constexpr const char kWindowEntry[] = "K4PgpcGuiMain";
constexpr const char kPdfEntry[] = "K4PgpcWindowWriteReportPdf";
using WindowEntry = int (*)(int, char**);

constexpr const char kNotBuilt[] = "this k4pgpc is built without the Qt front end";

#ifdef K4PGPC_WINDOW_MODULE
// The module sits in the library folder, reached from the program's own folder as in the build
// tree and the installed one (bin/ beside the library folder the build names).
std::string WindowModulePath() {
    char exe[PATH_MAX] = {};
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    if (n <= 0)
        return {};
    std::string dir(exe, static_cast<size_t>(n));
    dir.erase(dir.find_last_of('/') + 1);
    return dir + "../" K4PGPC_LIBRARY_DIR "/" K4PGPC_WINDOW_MODULE;
}
#endif

// The entry `name` of the window part, loaded once and kept for the rest of the process (Qt's
// objects live until exit); nullptr with the reason in `why`.
void* WindowPartEntry(const char* name, std::string& why) {
#ifdef K4PGPC_WINDOW_MODULE
    static void* s_module = nullptr;
    static std::string s_why;
    if (s_module == nullptr && s_why.empty()) {
        const std::string path = WindowModulePath();
        s_module = path.empty() ? nullptr : ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (s_module == nullptr) {
            const char* error = ::dlerror();
            s_why = error != nullptr ? error : "the program's own path is not known";
        }
    }
    if (s_module == nullptr) {
        why = "the window part cannot be loaded (" + s_why + ")";
        return nullptr;
    }
    void* entry = ::dlsym(s_module, name);
    if (entry == nullptr)
        why = std::string("the window part has no ") + name;
    return entry;
#else
    (void)name;
    why = kNotBuilt;
    return nullptr;
#endif
}

} // namespace

bool K4PgpcWindowMayTake(int argc, char** argv) {
    if (argc < 2)
        return true;
    const char* first = argv[1];
    return first[0] == '-' || std::strcmp(first, "open") == 0 || std::strcmp(first, "help") == 0;
}

int K4PgpcRunWindowPart(int argc, char** argv) {
#ifdef K4PGPC_WINDOW_MODULE
    if (!K4PgpcWindowMayTake(argc, argv))
        return kK4PgpcNotAWindowCommand;
    std::string why;
    auto entry = reinterpret_cast<WindowEntry>(WindowPartEntry(kWindowEntry, why));
    if (entry == nullptr) {
        std::cerr << "k4pgpc: " << why << "; the command line goes on without the window\n";
        return kK4PgpcNotAWindowCommand;
    }
    return entry(argc, argv);
#else
    (void)argc;
    (void)argv;
    return kK4PgpcNotAWindowCommand;
#endif
}

K4PgpcPdfWriter K4PgpcWindowPdfWriter(std::string& why) {
    return reinterpret_cast<K4PgpcPdfWriter>(WindowPartEntry(kPdfEntry, why));
}
