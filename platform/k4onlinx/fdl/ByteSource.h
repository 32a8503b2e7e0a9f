// Where a listener's characters come from: a serial port in the driver, a simulated line in tests.
// It only ever receives.
#pragma once

#include <cstddef>
#include <string>

namespace fdl {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    // Receives at this rate from now on; what came at the rate before is dropped. False and a
    // message when the line cannot take the rate.
    virtual bool SetRate(unsigned bitsPerSecond, std::string& error) = 0;
    // Waits at most timeoutMs for characters and returns how many it put into buffer (0: none
    // came), or -1 and a message when the line failed.
    virtual long Read(unsigned char* buffer, std::size_t size, unsigned timeoutMs, std::string& error) = 0;
};

} // namespace fdl
