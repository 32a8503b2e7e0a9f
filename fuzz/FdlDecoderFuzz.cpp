// Fuzz target: the bus listener's frame decoder on the characters of a port with PARMRK marks.
// Beyond "no crash": the input fed in two reads, cut where the first byte says, gives the same
// frames and counts as in one; every character is accounted for once the line is quiet; and a
// frame's data lies inside the frame.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "platform/k4onlinx/fdl/FdlDecoder.h"

namespace {

struct Seen {
    fdl::FrameKind kind;
    std::uint8_t da, sa, fc;
    int dsap, ssap;
    std::vector<std::uint8_t> data;
    std::size_t length;
    bool operator==(const Seen&) const = default;
};

class Sink : public fdl::FrameSink {
public:
    void OnFrame(const fdl::Frame& f) override {
        if (f.length == 0 || f.length > fdl::kMaxFrameLength || f.dataLength > f.length)
            std::abort();
        if (f.dataLength > 0 && f.data == nullptr)
            std::abort();
        frames.push_back(Seen{f.kind, f.da, f.sa, f.fc, f.dsap, f.ssap,
                              std::vector<std::uint8_t>(f.data, f.data + f.dataLength), f.length});
    }
    std::vector<Seen> frames;
};

fdl::DecoderCounts run(const std::uint8_t* data, std::size_t size, std::size_t cut, Sink& sink) {
    fdl::FdlDecoder d(&sink);
    d.Feed(data, cut);
    d.Feed(data + cut, size - cut);
    d.Flush();
    const fdl::DecoderCounts& c = d.Counts();
    if (d.Pending() != 0 || c.goodBytes + c.charErrors + c.strayBytes != c.characters || c.characters > size)
        std::abort();
    return c;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const std::size_t cut = data[0] % size;
    Sink whole, split;
    const fdl::DecoderCounts a = run(data + 1, size - 1, 0, whole);
    const fdl::DecoderCounts b = run(data + 1, size - 1, cut, split);
    if (!(whole.frames == split.frames) || a.goodFrames != b.goodFrames || a.characters != b.characters ||
        a.charErrors != b.charErrors || a.badChecksums != b.badChecksums || a.strayBytes != b.strayBytes)
        std::abort();
    return 0;
}
