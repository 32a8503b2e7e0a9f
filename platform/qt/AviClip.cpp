// AviClip: a small RIFF reader for the clips of animation controls. It takes the frame time from
// the main header, the frame size from the stream format and the frames from the movie list, and
// stops at the first chunk that does not fit its parent, so a damaged clip gives fewer frames.
#include "platform/qt/AviClip.h"

#include <cstdint>
#include <cstring>

namespace {

std::uint32_t u32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}
std::int32_t s32(const unsigned char* p) {
    return static_cast<std::int32_t>(u32(p));
}
std::uint16_t u16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

struct Reader {
    int width = 0;
    int height = 0;
    int bits = 0;
    AviClip clip;

    void frame(const unsigned char* p, std::size_t n) {
        if (width <= 0 || height == 0 || (bits != 24 && bits != 32))
            return;
        const int h = height < 0 ? -height : height;
        const std::size_t stride =
            (static_cast<std::size_t>(width) * static_cast<std::size_t>(bits / 8) + 3) & ~std::size_t{3};
        if (n < stride * static_cast<std::size_t>(h))
            return;
        QImage image(width, h, QImage::Format_RGB32);
        for (int y = 0; y < h; ++y) {
            // Bottom-up rows unless the height is negative.
            const unsigned char* row = p + stride * static_cast<std::size_t>(height > 0 ? h - 1 - y : y);
            for (int x = 0; x < width; ++x) {
                const unsigned char* px = row + x * (bits / 8);
                image.setPixel(x, y, qRgb(px[2], px[1], px[0]));
            }
        }
        clip.frames.push_back(image);
    }

    void walk(const unsigned char* p, std::size_t n) {
        std::size_t at = 0;
        while (at + 8 <= n) {
            const unsigned char* id = p + at;
            const std::size_t size = u32(p + at + 4);
            const unsigned char* body = p + at + 8;
            if (size > n - at - 8)
                return;
            if (std::memcmp(id, "LIST", 4) == 0 && size >= 4) {
                walk(body + 4, size - 4);
            } else if (std::memcmp(id, "avih", 4) == 0 && size >= 4) {
                const std::uint32_t us = u32(body);
                if (us >= 1000)
                    clip.frameMs = static_cast<int>(us / 1000);
            } else if (std::memcmp(id, "strf", 4) == 0 && size >= 16 && width == 0) {
                width = s32(body + 4);
                height = s32(body + 8);
                bits = u16(body + 14);
            } else if ((id[2] == 'd' && (id[3] == 'b' || id[3] == 'c'))) {
                frame(body, size);
            }
            at += 8 + size + (size & 1);
        }
    }
};

} // namespace

AviClip ReadAviClip(const unsigned char* data, std::size_t size) {
    Reader r;
    if (data && size >= 12 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "AVI ", 4) == 0) {
        const std::size_t riff = std::min<std::size_t>(u32(data + 4), size - 8);
        if (riff >= 4)
            r.walk(data + 12, riff - 4);
    }
    return std::move(r.clip);
}
