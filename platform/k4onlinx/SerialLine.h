// The serial port a bus listener hears the bus through: opened for reading only, raw, 8 data bits,
// even parity, one stop bit, characters with errors marked (PARMRK), any rate through termios2.
// It has no way to send: the descriptor is read-only and nothing here writes.
#pragma once

#include <string>

#include "platform/k4onlinx/fdl/ByteSource.h"

namespace k4onlinx {

class SerialLine : public fdl::ByteSource {
public:
    SerialLine() = default;
    ~SerialLine() override;
    SerialLine(const SerialLine&) = delete;
    SerialLine& operator=(const SerialLine&) = delete;

    // Opens the port and sets the character format (the rate follows with SetRate). The modem
    // lines are left as they are; carrier is not waited for. False and a message naming the port.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const { return m_fd >= 0; }
    const std::string& Path() const { return m_path; }
    int Descriptor() const { return m_fd; }

    bool SetRate(unsigned bitsPerSecond, std::string& error) override;
    long Read(unsigned char* buffer, std::size_t size, unsigned timeoutMs, std::string& error) override;

private:
    int m_fd = -1;
    std::string m_path;
};

// The port of a name as a user or a device gives it: "/dev/ttyUSB0" as it stands; "COM3" (or "3")
// through the computer's serial port map; "\Device\ttyUSB0" or "ttyUSB0" under /dev. Empty and a
// message when it names none (".." and the like are refused, not followed).
std::string PortPath(const std::string& name, std::string& error);
// The port of a logical device: its ComDriverName, else its ComPort through the serial port map.
std::string DevicePortPath(const std::string& device, std::string& error);

} // namespace k4onlinx
