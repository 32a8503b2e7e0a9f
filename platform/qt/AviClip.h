// AviClip: the frames of an uncompressed RIFF AVI clip (the module's "AVI" resources), for the
// animation control to play.
#pragma once

#include <cstddef>
#include <vector>

#include <QImage>

struct AviClip {
    std::vector<QImage> frames;
    int frameMs = 125;
};

// Reads 24- or 32-bit uncompressed frames; an empty clip for anything else or a damaged file.
AviClip ReadAviClip(const unsigned char* data, std::size_t size);
