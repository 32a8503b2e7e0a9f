// Fuzz target: "k4reg import FILE" as the program runs it, on a registry file of its own in a
// temporary folder (in memory where there is /dev/shm). Every input is imported or refused with a
// message. What an import wrote must come back through a round trip: its export, imported into an
// empty registry, is imported and exports the same text. A crash, a hang, a sanitizer report or a
// round trip that changes the registry is a fault.
#include "platform/win/RegistryFile.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

namespace {

// Each run starts from an empty registry, so that a run depends on its input alone.
void emptyRegistry(const std::string& folder) {
    K4RegistryReset();
    for (const char* suffix : {"", "-wal", "-shm", "-journal"})
        std::remove((folder + "/registry.db" + suffix).c_str());
}

// k4reg with its arguments; standard output is kept, the messages are dropped (they are the
// program's answer to the input; the fuzzer's own output stays readable).
int k4reg(std::initializer_list<const char*> args, std::string* out = nullptr) {
    std::vector<char*> argv{const_cast<char*>("k4reg")};
    for (const char* a : args)
        argv.push_back(const_cast<char*>(a));
    argv.push_back(nullptr);
    std::ostringstream captured;
    std::streambuf* err = std::cerr.rdbuf(nullptr);
    std::streambuf* cout = std::cout.rdbuf(captured.rdbuf());
    const int code = K4regMain(static_cast<int>(argv.size() - 1), argv.data());
    std::cout.rdbuf(cout);
    std::cerr.clear();
    std::cerr.rdbuf(err);
    if (out != nullptr)
        *out = captured.str();
    return code;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folder folder;
    const std::string input = folder.path + "/input.json";
    std::ofstream(input, std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    emptyRegistry(folder.path);
    if (k4reg({"import", input.c_str()}) != 0)
        return 0;
    std::string first;
    if (k4reg({"export"}, &first) != 0)
        return 0; // text that JSON cannot carry is refused by the export, with its place
    const std::string again = folder.path + "/export.json";
    std::ofstream(again, std::ios::binary) << first;
    emptyRegistry(folder.path);
    std::string second;
    if (k4reg({"import", again.c_str()}) != 0 || k4reg({"export"}, &second) != 0 || second != first)
        std::abort(); // the round trip lost or changed something
    return 0;
}
