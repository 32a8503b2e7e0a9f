// Fuzz target: "k4reg import FILE" as the program runs it, on a registry file of its own in a
// temporary folder (in memory where there is /dev/shm). Every input is imported or refused with a
// message; a crash, a hang or a sanitizer report is a fault.
#include "platform/win/RegistryFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

int K4regMain(int argc, char** argv); // the program's main, compiled in under this name

namespace {

struct Folder {
    std::string path;
    Folder() {
        const char* base = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : "/tmp";
        std::string tmpl = std::string(base) + "/k4fuzz-k4reg-XXXXXX";
        if (::mkdtemp(tmpl.data()) == nullptr)
            std::abort();
        path = tmpl;
        ::setenv("K4_REGISTRY", (path + "/registry.db").c_str(), 1);
    }
    ~Folder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder folder;
    const std::string input = folder.path + "/input.json";
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    // Each input starts from an empty registry, so that a run depends on its input alone.
    K4RegistryReset();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((folder.path + "/registry.db" + suffix).c_str());
    // The program's messages are its answer to the input; the fuzzer's own output stays readable.
    std::streambuf* err = std::cerr.rdbuf(nullptr);
    char arg0[] = "k4reg", arg1[] = "import";
    char* argv[] = {arg0, arg1, const_cast<char*>(input.c_str()), nullptr};
    K4regMain(3, argv);
    std::cerr.clear();
    std::cerr.rdbuf(err);
    return 0;
}
