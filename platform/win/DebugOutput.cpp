// Debugger output on Linux. The file named by K4_DEBUG_OUTPUT is opened for appending on every
// call, so that several processes can share it and a test can read it at once.
#include "DebugOutput.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

void OutputDebugStringA(LPCSTR text) {
    if (text == nullptr)
        return;
    const std::size_t len = std::strlen(text);
    const char* path = std::getenv("K4_DEBUG_OUTPUT");
    if (path != nullptr && *path != '\0') {
        const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
        if (fd >= 0) {
            [[maybe_unused]] ssize_t n = ::write(fd, text, len);
            ::close(fd);
            return;
        }
    }
    [[maybe_unused]] ssize_t n = ::write(STDERR_FILENO, text, len);
}
