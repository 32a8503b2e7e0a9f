// The whole lines of a stretch copied from the shared-memory ring, as k4trace shows them: one pass
// over the stretch, each byte looked at a bounded number of times.
#pragma once

#include <string>
#include <string_view>

#include "K4otrcRingLayout.h"

namespace trc {

// A stretch that does not begin with a whole line starts after its first line end. A line that
// still holds the unpublished mark was not finished by its writer (still being written, or its
// writer died) and is left out. Zeros are a place whose writer died before marking it (a ring
// never written holds zeros): the line after them is the next writer's own, shown when it is
// whole. Lines keep their "\r\n".
inline std::string RingWholeLines(std::string_view text, bool wholeFirst) {
    std::string out;
    std::size_t from = 0;
    if (!wholeFirst) {
        const std::size_t end = text.find("\r\n");
        if (end == std::string_view::npos)
            return out;
        from = end + 2;
    }
    out.reserve(text.size() - from);
    while (from < text.size()) {
        const std::size_t end = text.find("\r\n", from);
        if (end == std::string_view::npos)
            break;
        // Both looks stay inside this line, so the whole scan is linear in the stretch.
        const std::string_view line = text.substr(from, end - from);
        const std::size_t zero = line.find_last_of('\0');
        const std::string_view published = zero == std::string_view::npos ? line : line.substr(zero + 1);
        if (!published.empty() &&
            published.find(static_cast<char>(kRingUnpublished)) == std::string_view::npos) {
            out.append(published);
            out.append("\r\n");
        }
        from = end + 2;
    }
    return out;
}

} // namespace trc
