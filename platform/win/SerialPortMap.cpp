// The computed serial port map: the machine's serial ports from sysfs, each with a COM number
// that stays stable because it is remembered in the registry.
#include "SerialPortMap.h"
#include "RegistryKeys.h"
#include "RegistryQuery.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <map>
#include <set>
#include <sys/stat.h>

namespace k4registry {

namespace {

const char* const kComPortsPath = "SOFTWARE\\Korvant\\Norix\\ComPorts";

struct SerialPort {
    std::string tty;
    int family = 0; // 0 ttyS, 1 ttyUSB, 2 ttyACM
    long index = 0;
};

std::string sysfsTtyDir() {
    const char* root = std::getenv("K4_SYSFS_ROOT");
    return std::string(root != nullptr && *root != '\0' ? root : "/sys") + "/class/tty";
}

bool exists(const std::string& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

std::vector<SerialPort> scanSerialPorts() {
    static const char* const families[] = {"ttyS", "ttyUSB", "ttyACM"};
    std::vector<SerialPort> ports;
    const std::string dir = sysfsTtyDir();
    DIR* d = ::opendir(dir.c_str());
    if (d == nullptr)
        return ports;
    while (const dirent* e = ::readdir(d)) {
        const std::string name = e->d_name;
        for (int f = 2; f >= 0; --f) {
            const std::string prefix = families[f];
            if (name.size() <= prefix.size() || name.compare(0, prefix.size(), prefix) != 0)
                continue;
            const std::string digits = name.substr(prefix.size());
            if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
                break;
            const std::string base = dir + "/" + name;
            if (!exists(base + "/device"))
                break;
            if (f == 0) {
                // A UART driver registers placeholder ttyS nodes; only a non-zero type is hardware.
                std::ifstream type(base + "/type");
                long t = 0;
                if (!(type >> t) || t == 0)
                    break;
            }
            ports.push_back({name, f, std::strtol(digits.c_str(), nullptr, 10)});
            break;
        }
    }
    ::closedir(d);
    std::sort(ports.begin(), ports.end(), [](const SerialPort& a, const SerialPort& b) {
        return a.family != b.family ? a.family < b.family : a.index < b.index;
    });
    return ports;
}

long comNumberOf(DWORD type, const std::string& data) {
    if (type == REG_DWORD && data.size() == 4) {
        DWORD v = 0;
        std::memcpy(&v, data.data(), 4);
        return static_cast<long>(v);
    }
    if (isText(type)) {
        std::string s = lowerAscii(data);
        if (s.compare(0, 3, "com") == 0)
            s = s.substr(3);
        char* end = nullptr;
        const long v = std::strtol(s.c_str(), &end, 10);
        if (end != s.c_str() && *end == '\0')
            return v;
    }
    return 0;
}

} // namespace

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// The COM numbers kept for ports: lower-case tty name -> number.
struct KeptNumbers {
    std::map<std::string, long> known;
    std::set<long> used;
};

KeptNumbers keptNumbers(sqlite3_int64 key) {
    KeptNumbers kept;
    Query q("SELECT lname, type, data FROM vals WHERE key = ?1 ORDER BY id");
    q.bind(1, key);
    while (q.row()) {
        const long n = comNumberOf(static_cast<DWORD>(q.integer(1)), q.text(2));
        if (n > 0) {
            kept.known[q.text(0)] = n;
            kept.used.insert(n);
        }
    }
    return kept;
}

// The map for the ports with the numbers kept; a port without one takes the lowest free number,
// and is listed in `fresh` to be remembered.
Entries assign(const std::vector<SerialPort>& ports, KeptNumbers kept,
               std::vector<std::pair<std::string, long>>* fresh) {
    Entries out;
    for (const auto& p : ports) {
        long n = 0;
        if (auto it = kept.known.find(lowerAscii(p.tty)); it != kept.known.end()) {
            n = it->second;
        } else {
            n = 1;
            while (kept.used.count(n) != 0)
                ++n;
            kept.used.insert(n);
            if (fresh != nullptr)
                fresh->emplace_back(p.tty, n);
        }
        out.emplace_back("\\Device\\" + p.tty, "COM" + std::to_string(n));
    }
    return out;
}

} // namespace

LONG readSerialComm(Entries& out, bool remember) {
    out.clear();
    const auto ports = scanSerialPorts();
    std::vector<std::pair<std::string, long>> fresh;
    // Reading takes no write lock, so the map can be read while another process writes.
    LONG st = withDb(false, [&]() -> LONG {
        const auto key = findKey(2, lowerAscii(kComPortsPath));
        out = assign(ports, key ? keptNumbers(*key) : KeptNumbers(), &fresh);
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS || fresh.empty() || !remember)
        return st;
    // New ports: their numbers are remembered in a short write transaction of their own, asked
    // again there since another process may have numbered them meanwhile.
    Entries written;
    st = withDb(true, [&]() -> LONG {
        bool created = false;
        std::string stored;
        const sqlite3_int64 key = createKey(2, kComPortsPath, created, stored);
        std::vector<std::pair<std::string, long>> missing;
        written = assign(ports, keptNumbers(key), &missing);
        for (const auto& [tty, n] : missing) {
            const DWORD v = static_cast<DWORD>(n);
            Query q("INSERT OR REPLACE INTO vals(key, lname, name, type, data) VALUES(?1, ?2, ?3, ?4, ?5)");
            q.bind(1, key)
                .bind(2, lowerAscii(tty))
                .bind(3, tty)
                .bind(4, static_cast<sqlite3_int64>(REG_DWORD))
                .bindBlob(5, std::string(reinterpret_cast<const char*>(&v), 4))
                .run();
        }
        return ERROR_SUCCESS;
    });
    // A registry that cannot take them now (locked, read-only) still gets the list as read: the
    // new ports show with the numbers they would be given.
    if (st == ERROR_SUCCESS)
        out = std::move(written);
    return ERROR_SUCCESS;
}

} // namespace k4registry
