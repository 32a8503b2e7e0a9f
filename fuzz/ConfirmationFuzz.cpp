// Fuzz target: the receiver of the bus driver's confirmation blocks, on a block of exactly the
// bytes received, then the report fields read as the detection page and its results dialog read
// them. A report whose fields do not lie inside the block, or a read past it, is a fault.
#include "__src/flcconfirm.h"
#include "platform/k4onlinx/ScpBlock.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const FlcConfirmation c = FlcReadConfirmation(size == 0 ? nullptr : data, size);
    if (c.nKind != FlcConfirmation::REPORT)
        return 0;
    if (c.pReport < data || c.pReport + scp::kReportFieldsLength > data + size)
        std::abort(); // the report's fields outside the block
    volatile unsigned sink = 0;
    for (std::size_t off : {scp::kRepProfile, scp::kRepBaudrate, scp::kRepTqui, scp::kRepTset, scp::kRepTgap,
                            scp::kRepHsa, scp::kRepRetries})
        sink = sink + c.pReport[off];
    for (std::size_t off : {scp::kRepTslot, scp::kRepMinTsdr, scp::kRepMaxTsdr})
        sink = sink + scp::Get16(c.pReport, off);
    sink = sink + scp::Get32(c.pReport, scp::kRepTtr);
    return 0;
}
