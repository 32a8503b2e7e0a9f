// The listener's serial port on Linux: termios2 (TCGETS2/TCSETS2 with BOTHER) so that 45.45,
// 93.75 and 187.5 kbit/s can be set as well as the standard rates; poll and read, never write.
#include "platform/k4onlinx/SerialLine.h"

#include <asm/termbits.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/k4onlinx/DriverSettings.h"
#include "platform/win/Registry.h"

namespace k4onlinx {

namespace {

constexpr char kSerialCommKey[] = "Hardware\\DeviceMap\\SerialComm";
constexpr char kDevicePrefix[] = "\\Device\\";
constexpr double kRateTolerance = 0.02; // what a UART's divider may miss the asked rate by

std::string systemError(const std::string& what, const std::string& path) {
    return what + " " + path + ": " + std::strerror(errno);
}

// A device name under /dev: plain names and folders ("pts\7"), nothing that climbs out.
bool safeDeviceName(const std::string& name) {
    if (name.empty())
        return false;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = name.find('/', start);
        const std::string part =
            name.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (part.empty() || part == "." || part == "..")
            return false;
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

// The kernel device name the serial port map gives to "COMn".
std::string mappedDevice(const std::string& com) {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kSerialCommKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return {};
    std::string found;
    for (DWORD index = 0;; ++index) {
        char name[256] = {};
        DWORD nameLength = sizeof name;
        BYTE data[256] = {};
        DWORD dataLength = sizeof data - 1;
        DWORD type = 0;
        if (RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength) != ERROR_SUCCESS)
            break;
        if (type == REG_SZ && strcasecmp(reinterpret_cast<const char*>(data), com.c_str()) == 0) {
            found = name;
            break;
        }
    }
    RegCloseKey(key);
    return found;
}

} // namespace

SerialLine::~SerialLine() {
    Close();
}

bool SerialLine::Open(const std::string& path, std::string& error) {
    Close();
    // Read-only: the listener cannot send a byte even by mistake. Without blocking, so that a port
    // whose carrier line is low opens at once.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        error = systemError("cannot open", path);
        return false;
    }
    struct termios2 t {};
    if (::ioctl(fd, TCGETS2, &t) != 0) {
        error = systemError("not a serial port:", path);
        ::close(fd);
        return false;
    }
    // Raw: no echo, no line editing, no character translation, no flow control; every character
    // with a framing or parity error (and a break) marked in the data, so that the decoder counts it.
    t.c_iflag = INPCK | PARMRK;
    t.c_oflag = 0;
    t.c_lflag = 0;
    // 8E1, receiver on, carrier ignored; HUPCL as it was, so closing changes no modem line.
    t.c_cflag = (t.c_cflag & HUPCL) | CS8 | PARENB | CREAD | CLOCAL | BOTHER;
    t.c_ispeed = t.c_ospeed = 9600;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    if (::ioctl(fd, TCSETS2, &t) != 0) {
        error = systemError("cannot set 8E1 on", path);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    m_path = path;
    return true;
}

void SerialLine::Close() {
    if (m_fd >= 0)
        ::close(m_fd);
    m_fd = -1;
}

bool SerialLine::SetRate(unsigned bitsPerSecond, std::string& error) {
    struct termios2 t {};
    if (m_fd < 0 || ::ioctl(m_fd, TCGETS2, &t) != 0) {
        error = systemError("cannot read the settings of", m_path);
        return false;
    }
    t.c_cflag = (t.c_cflag & ~(CBAUD | (CBAUD << IBSHIFT))) | BOTHER;
    t.c_ispeed = t.c_ospeed = bitsPerSecond;
    if (::ioctl(m_fd, TCSETS2, &t) != 0) {
        error = systemError("cannot set " + std::to_string(bitsPerSecond) + " bit/s on", m_path);
        return false;
    }
    // A driver may round to what its divider makes: far off is as good as refused.
    struct termios2 got {};
    if (::ioctl(m_fd, TCGETS2, &got) == 0) {
        const double speed = got.c_ispeed != 0 ? got.c_ispeed : got.c_ospeed;
        if (speed < bitsPerSecond * (1 - kRateTolerance) || speed > bitsPerSecond * (1 + kRateTolerance)) {
            error = m_path + " does not take " + std::to_string(bitsPerSecond) + " bit/s (it runs at " +
                    std::to_string(static_cast<unsigned long>(speed)) + ")";
            return false;
        }
    }
    // What came at the rate before is not this rate's: dropped from the input queue (no output).
    ::ioctl(m_fd, TCFLSH, TCIFLUSH);
    return true;
}

long SerialLine::Read(unsigned char* buffer, std::size_t size, unsigned timeoutMs, std::string& error) {
    pollfd p{m_fd, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(timeoutMs));
    if (ready < 0) {
        if (errno == EINTR)
            return 0;
        error = systemError("cannot wait on", m_path);
        return -1;
    }
    if (ready == 0)
        return 0;
    if ((p.revents & (POLLERR | POLLNVAL)) != 0 ||
        ((p.revents & POLLHUP) != 0 && (p.revents & POLLIN) == 0)) {
        errno = EIO;
        error = systemError("lost", m_path);
        return -1;
    }
    const ssize_t n = ::read(m_fd, buffer, size);
    if (n < 0) {
        if (errno == EAGAIN || errno == EINTR)
            return 0;
        error = systemError("cannot read", m_path);
        return -1;
    }
    return static_cast<long>(n);
}

std::string PortPath(const std::string& name, std::string& error) {
    if (name.empty()) {
        error = "no port configured";
        return {};
    }
    if (name[0] == '/')
        return name;
    std::string device;
    const bool digits = name.find_first_not_of("0123456789") == std::string::npos;
    if (digits || ((name.size() > 3) && strncasecmp(name.c_str(), "COM", 3) == 0 &&
                   name.find_first_not_of("0123456789", 3) == std::string::npos)) {
        const std::string com = digits ? "COM" + name : name;
        device = mappedDevice(com);
        if (device.empty()) {
            error = com + " is not a serial port of this computer";
            return {};
        }
    } else {
        device = name;
    }
    if (device.compare(0, std::strlen(kDevicePrefix), kDevicePrefix) == 0)
        device.erase(0, std::strlen(kDevicePrefix));
    for (char& c : device)
        if (c == '\\')
            c = '/';
    if (!safeDeviceName(device)) {
        error = "\"" + name + "\" names no port under /dev";
        return {};
    }
    return "/dev/" + device;
}

std::string DevicePortPath(const std::string& device, std::string& error) {
    // The kernel device name first: the page writes it from the COM number through the same map,
    // and it names the port exactly; the number is for a device without it.
    const std::string driverName = DeviceValue(device, "ComDriverName");
    if (!driverName.empty())
        return PortPath(driverName, error);
    const std::string port = DeviceValue(device, "ComPort");
    if (!port.empty())
        return PortPath(port, error);
    error = "no port configured (ComDriverName, ComPort)";
    return {};
}

} // namespace k4onlinx
