// Telegrams as bytes on the wire, for the simulated bus of the tests and the benchmarks' recorded
// traffic. The listener itself never sends; nothing in the driver uses this.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/k4onlinx/fdl/FdlFrame.h"

namespace fdl {

class FrameWriter {
public:
    using Bytes = std::vector<std::uint8_t>;

    static Bytes Token(int da, int sa);
    static Bytes ShortAck();
    // SD1 without data, SD3 with exactly eight bytes, SD2 otherwise (1 to 246 bytes with the SAPs).
    // A SAP of -1 is no address extension.
    static Bytes Frame(int da, int sa, std::uint8_t fc, const Bytes& data = {}, int dsap = -1, int ssap = -1);
    // Function codes
    static std::uint8_t Request(std::uint8_t function, bool fcv = false, bool fcb = false);
    static std::uint8_t Response(StationType type, std::uint8_t status);
    // The bytes as a port with PARMRK delivers them: each 0xFF doubled.
    static Bytes Marked(const Bytes& bytes);
};

} // namespace fdl
