// A scenario of the simulated driver: what it hears on the bus and how it behaves, read from a
// JSON file (docs/driver-scenarios.md). Every field has a default; the defaults are the network
// that answers "no configuration data".
#pragma once

#include <cstdint>
#include <set>
#include <string>

namespace k4onlinx {

struct SimScenario {
    // What a detection phase finds: all bus parameters, only the transmission rate, nothing
    // (no configuration data), or a failure report.
    enum class Finding { All, Rate, Nothing, Fail };
    // Which requests the driver refuses to accept.
    enum class Refuse { None, All, StartResult, Report };
    // A confirmation block sent wrong.
    enum class Garble { None, Short, Opcode, Subsystem, Offset };

    std::string description;
    bool mpi = false;          // the network is MPI (the report's profile byte 0xFF)
    std::uint8_t baudrate = 7; // transmission-rate key
    std::uint8_t profile = 1;  // bus profile byte of a PROFIBUS network
    std::uint8_t highestAddress = 126;
    std::uint16_t tslot = 300;
    std::uint16_t minTsdr = 11;
    std::uint16_t maxTsdr = 150;
    std::uint8_t tqui = 0;
    std::uint8_t tset = 1;
    std::uint32_t ttr = 26; // units of 1024 bit times, as the store keeps it
    std::uint8_t tgap = 10;
    std::uint8_t retries = 1;
    Finding phase1 = Finding::Nothing;
    Finding phase2 = Finding::Nothing;
    std::set<int> stations; // addresses in use on the bus
    bool present = true;    // a driver is behind the device
    bool asyncEntry = true; // the driver offers the asynchronous open
    bool refuseOpen = false;
    Refuse refuseSend = Refuse::None;
    Garble garble = Garble::None;
    bool garbleStartResult = false; // garble the start result instead of the report
    // How long each step takes, in milliseconds.
    unsigned openMs = 0;
    unsigned startResultMs = 50;
    unsigned report1Ms = 300;
    unsigned report2Ms = 300;
};

// Reads a scenario file. On failure returns false and names the file, the field and the fault.
bool LoadScenario(const std::string& path, SimScenario& scenario, std::string& error);
// Parses scenario text (`origin` names it in messages).
bool ParseScenario(const std::string& text, const std::string& origin, SimScenario& scenario,
                   std::string& error);

} // namespace k4onlinx
