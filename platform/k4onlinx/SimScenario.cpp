// Reading a scenario of the simulated driver: unknown fields and values out of range are refused
// with the file and the field named, so that a typing error never passes as a default.
#include "platform/k4onlinx/SimScenario.h"

#include <fstream>
#include <map>
#include <sstream>

#include <nlohmann/json.hpp>

#include "platform/win/JsonTree.h"

namespace k4onlinx {

namespace {

using json = nlohmann::json;

// Thrown by the readers below with the field and the fault; ParseScenario catches it and puts the
// origin in front.
struct Fail {
    std::string message;
};

// Reads a whole number within lo..hi, both included. The comparison is made in long long before
// the cast, so a value too large for T is refused and not cut: 300 for a byte gives "baudrate: 300
// lies outside 0..255". The caller must pass limits that fit T. A number written as 7.0 counts as
// floating point and is refused.
template <typename T> T number(const json& j, const std::string& field, long long lo, long long hi) {
    if (!j.is_number_integer())
        throw Fail{field + ": a whole number is expected"};
    const long long v = j.get<long long>();
    if (v < lo || v > hi)
        throw Fail{field + ": " + std::to_string(v) + " lies outside " + std::to_string(lo) + ".." +
                   std::to_string(hi)};
    return static_cast<T>(v);
}

// Takes only the JSON literals; 0, 1 and "true" in quotes are refused.
bool flag(const json& j, const std::string& field) {
    if (!j.is_boolean())
        throw Fail{field + ": true or false is expected"};
    return j.get<bool>();
}

// Translates a word through the table. A value that is no string and an unknown word end in the
// same message, which lists the permitted words in the map's sorted order, for phase1: "all",
// "fail", "nothing", "rate". The comparison is exact, including upper and lower case.
template <typename E>
E choice(const json& j, const std::string& field, const std::map<std::string, E>& names) {
    if (j.is_string()) {
        auto it = names.find(j.get<std::string>());
        if (it != names.end())
            return it->second;
    }
    std::string list;
    for (const auto& [name, value] : names)
        list += (list.empty() ? "" : ", ") + ("\"" + name + "\"");
    throw Fail{field + ": one of " + list + " is expected"};
}

// Shared by both phases. As a typed map it also lets choice deduce E, which the brace lists passed
// elsewhere cannot do.
const std::map<std::string, SimScenario::Finding> kFindings = {{"all", SimScenario::Finding::All},
                                                               {"rate", SimScenario::Finding::Rate},
                                                               {"nothing", SimScenario::Finding::Nothing},
                                                               {"fail", SimScenario::Finding::Fail}};

// Writes only the fields that are present; the others keep what s already holds, which is the
// default when called from ParseScenario. The prefix in f makes a message name the full path, such
// as busParameters.tslot.
void busParameters(const json& j, SimScenario& s) {
    if (!j.is_object())
        throw Fail{"busParameters: an object is expected"};
    for (const auto& [key, v] : j.items()) {
        const std::string f = "busParameters." + key;
        if (key == "tslot")
            s.tslot = number<std::uint16_t>(v, f, 0, 0xFFFF);
        else if (key == "minTsdr")
            s.minTsdr = number<std::uint16_t>(v, f, 0, 0xFFFF);
        else if (key == "maxTsdr")
            s.maxTsdr = number<std::uint16_t>(v, f, 0, 0xFFFF);
        else if (key == "tqui")
            s.tqui = number<std::uint8_t>(v, f, 0, 0xFF);
        else if (key == "tset")
            s.tset = number<std::uint8_t>(v, f, 0, 0xFF);
        else if (key == "ttr")
            s.ttr = number<std::uint32_t>(v, f, 0, 0xFFFFFFFFLL);
        else if (key == "tgap")
            s.tgap = number<std::uint8_t>(v, f, 0, 0xFF);
        else if (key == "retries")
            s.retries = number<std::uint8_t>(v, f, 0, 0xFF);
        else
            throw Fail{f + ": unknown field"};
    }
}

void delays(const json& j, SimScenario& s) {
    if (!j.is_object())
        throw Fail{"delays: an object is expected"};
    // One day, 86,400,000 ms. It fits a 32-bit unsigned, and so does the sum of openMs and
    // startResultMs that SimDriver::Send forms, at most 172,800,000.
    constexpr long long kMaxDelay = 24LL * 3600 * 1000;
    for (const auto& [key, v] : j.items()) {
        const std::string f = "delays." + key;
        if (key == "open")
            s.openMs = number<unsigned>(v, f, 0, kMaxDelay);
        else if (key == "startResult")
            s.startResultMs = number<unsigned>(v, f, 0, kMaxDelay);
        else if (key == "report1")
            s.report1Ms = number<unsigned>(v, f, 0, kMaxDelay);
        else if (key == "report2")
            s.report2Ms = number<unsigned>(v, f, 0, kMaxDelay);
        else
            throw Fail{f + ": unknown field"};
    }
}

// Sends each key to its reader; a new field needs a branch here or it is refused as unknown. The
// JSON library keeps object keys sorted, so of several faults the first in key order is reported,
// not the first in the text.
void scenario(const json& j, SimScenario& s) {
    if (!j.is_object())
        throw Fail{"the scenario must be a JSON object"};
    for (const auto& [key, v] : j.items()) {
        if (key == "description") {
            if (!v.is_string())
                throw Fail{"description: a text is expected"};
            s.description = v.get<std::string>();
        } else if (key == "network") {
            // Sets only the flag: a profile given beside "MPI" is still checked and stored, but
            // the report then carries 0xFF in its place.
            s.mpi = choice<bool>(v, key, {{"MPI", true}, {"PROFIBUS", false}});
        } else if (key == "baudrate") {
            s.baudrate = number<std::uint8_t>(v, key, 0, 0xFF);
        } else if (key == "profile") {
            s.profile = number<std::uint8_t>(v, key, 0, 0xFF);
        } else if (key == "highestAddress") {
            s.highestAddress = number<std::uint8_t>(v, key, 0, 0xFF);
        } else if (key == "busParameters") {
            busParameters(v, s);
        } else if (key == "phase1") {
            s.phase1 = choice(v, key, kFindings);
        } else if (key == "phase2") {
            s.phase2 = choice(v, key, kFindings);
        } else if (key == "stations") {
            if (!v.is_array())
                throw Fail{"stations: a list of station addresses is expected"};
            // Addresses are added to a set, so one listed twice counts once; 128 or a negative
            // number is refused.
            for (const json& a : v)
                s.stations.insert(number<int>(a, "stations", 0, 127));
        } else if (key == "driver") {
            s.present = choice<bool>(v, key, {{"present", true}, {"absent", false}});
        } else if (key == "asyncEntry") {
            s.asyncEntry = flag(v, key);
        } else if (key == "refuseOpen") {
            s.refuseOpen = flag(v, key);
        } else if (key == "refuseSend") {
            s.refuseSend = choice<SimScenario::Refuse>(v, key,
                                                       {{"none", SimScenario::Refuse::None},
                                                        {"all", SimScenario::Refuse::All},
                                                        {"startResult", SimScenario::Refuse::StartResult},
                                                        {"report", SimScenario::Refuse::Report}});
        } else if (key == "garble") {
            s.garble = choice<SimScenario::Garble>(v, key,
                                                   {{"none", SimScenario::Garble::None},
                                                    {"short", SimScenario::Garble::Short},
                                                    {"opcode", SimScenario::Garble::Opcode},
                                                    {"subsystem", SimScenario::Garble::Subsystem},
                                                    {"offset", SimScenario::Garble::Offset}});
        } else if (key == "garbleOn") {
            // Only selects the block; it has no effect while garble is "none".
            s.garbleStartResult = choice<bool>(v, key, {{"report", false}, {"startResult", true}});
        } else if (key == "delays") {
            delays(v, s);
        } else {
            throw Fail{key + ": unknown field"};
        }
    }
}

} // namespace

bool ParseScenario(const std::string& text, const std::string& origin, SimScenario& s, std::string& error) {
    // The scenario travels with exported access points: it is read like every file we are handed,
    // with the depth, number and text rules of the one reader.
    json j;
    std::string fault;
    if (!k4json::parseToLibraryJson(text, j, fault)) {
        error = origin + ":" + (fault.compare(0, 3, "at ") == 0 ? " " : "") + fault;
        return false;
    }
    SimScenario parsed;
    try {
        scenario(j, parsed);
    } catch (const Fail& f) {
        error = origin + ": " + f.message;
        return false;
    } catch (const json::exception& e) {
        error = origin + ": " + e.what();
        return false;
    }
    s = parsed;
    return true;
}

bool LoadScenario(const std::string& path, SimScenario& s, std::string& error) {
    std::string text;
    if (!k4json::readInputFileText(path, text, error)) {
        error = path + ": " + error;
        return false;
    }
    return ParseScenario(text, path, s, error);
}

} // namespace k4onlinx
