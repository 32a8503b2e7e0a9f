// A trace engine for the tests: writes every call it receives to the file named by
// K4_TRACE_ENGINE_OUT. K4_TRACE_ENGINE_FAIL=open or =write makes that call fail; built with
// K4_ENGINE_WITHOUT_COMMAND it lacks one entry point.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// An engine library whose entry points each append one line to a log. The file is opened and
// closed again within each call, so a test can read it at any time. The tag's value is unused; its
// address is the handle that TraceOpenA gives out and that the write and close calls compare with
// what they get back.
int s_handleTag = 0;

FILE* out() {
    const char* path = std::getenv("K4_TRACE_ENGINE_OUT");
    return path != nullptr ? std::fopen(path, "a") : nullptr;
}

// The variable is read at each call, so a test can switch failures on and off while the library
// stays loaded.
bool failing(const char* what) {
    const char* f = std::getenv("K4_TRACE_ENGINE_FAIL");
    return f != nullptr && std::strcmp(f, what) == 0;
}

} // namespace

extern "C" __attribute__((visibility("default"))) int TraceOpenA(const char* metaInfo,
                                                                 const char* settingsFile, const char* folder,
                                                                 void* reserved, const char* version,
                                                                 void** handle) {
    if (FILE* f = out()) {
        std::fprintf(f, "open %s|%s|%s|%s|%s\n", metaInfo, settingsFile, folder, reserved ? "set" : "null",
                     version);
        std::fclose(f);
    }
    // The call is already logged here, so failed attempts can be counted; the handle stays unset.
    if (failing("open"))
        return 1;
    *handle = &s_handleTag;
    return 0;
}

extern "C" __attribute__((visibility("default"))) int
TraceWrite(void* handle, std::uint64_t reserved, int kind, const void* packet, std::uint32_t length) {
    const auto* p = static_cast<const unsigned char*>(packet);
    if (FILE* f = out()) {
        // Four header bytes come first: two shown in hex, then the text length, low byte first.
        std::fprintf(f, "write %s %llu %d %u %02x %02x %u ", handle == &s_handleTag ? "handle" : "other",
                     static_cast<unsigned long long>(reserved), kind, length, p[0], p[1],
                     static_cast<unsigned>(p[2] | (p[3] << 8)));
        // Needs a length of at least 4; the text is not terminated.
        std::fwrite(p + 4, 1, length - 4, f);
        std::fputc('\n', f);
        std::fclose(f);
    }
    return failing("write") ? 1 : 0;
}

#ifndef K4_ENGINE_WITHOUT_COMMAND
extern "C" __attribute__((visibility("default"))) int TraceCommand(void*, const char*) {
    return 0;
}
#endif

extern "C" __attribute__((visibility("default"))) int TraceClose(void* handle) {
    if (FILE* f = out()) {
        std::fprintf(f, "close %s\n", handle == &s_handleTag ? "handle" : "other");
        std::fclose(f);
    }
    return 0;
}
