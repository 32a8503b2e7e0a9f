// The listener driver backend through K4ONLINX, as the detection page uses it, on a simulated bus:
// phase 1 gives the rate, phase 2 what passive listening knows, a port that cannot be opened is
// the driver's port error (synchronously and as the start result), named in the debug channel.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <thread>

#include "platform/k4onlinx/K4ONLINX.h"
#include "platform/k4onlinx/ScpBlock.h"
#include "platform/win/Registry.h"
#include "tests/platform/k4onlinx/bussim/BusSimProcess.h"
#include "tests/K4TestEnvironment.h"

namespace {

// The same string names the registry key that Device writes and the device that SCP_open is given,
// so the two cannot drift apart.
constexpr char kDevice[] = "Listener(Test)";

// Each test describes a device in the registry, opens it by name through the SCP calls, sends one
// request block and polls for its answer, whose fields are then read at the offsets from
// ScpBlock.h. The description has to be written before the open that is meant to use it.
class ListenerDriverTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(m_env.enter("k4listen", {}));
        m_env.set("K4_LISTEN_DWELL_MS", "300");
        m_env.set("K4_LISTEN_MS", "1500");
    }
    void TearDown() override { m_env.leave(); }

    // Values add up over calls, since Set opens an existing key and replaces only the names it is
    // given. Phase 2 relies on this: it passes just soft_entry and baudrate, and the CP_TYPE
    // written for phase 1 is still there.
    void Device(const std::map<std::string, std::string>& values, const std::string& port) {
        const std::string key = std::string("SOFTWARE\\Korvant\\Norix\\LogDevices\\") + kDevice;
        Set(key, values);
        Set(key, {{"ComPort", "77"}, {"ComDriverName", port}});
        Set(key + "\\Ndi", {{"DriverBackend", "listen"}});
    }
    static void Set(const std::string& key, const std::map<std::string, std::string>& values) {
        HKEY h = nullptr;
        // A failed assertion leaves only Set; the calling Device goes on with its next key.
        ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h,
                                  nullptr),
                  ERROR_SUCCESS);
        // The size counts the terminating null that REG_SZ data carries, so "77" is stored as 3
        // bytes.
        for (const auto& [name, value] : values)
            RegSetValueExA(h, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                           static_cast<DWORD>(value.size() + 1));
        RegCloseKey(h);
    }

    // Builds a zeroed block whose data area starts right behind the header. With length 0 the
    // block is the header alone, as the start result request uses it.
    static std::vector<std::uint8_t> Request(std::uint16_t service, std::uint16_t tag, std::uint16_t length) {
        std::vector<std::uint8_t> b(scp::kHeaderLength + length, 0);
        b[scp::kOffHeaderLength] = scp::kHeaderLength;
        b[scp::kOffSubsystem] = scp::kSubsystem;
        b[scp::kOffOpcode] = scp::kOpcodeRequest;
        scp::Put16(b.data(), scp::kOffStatusTag, tag);
        scp::Put16(b.data(), scp::kOffDataLength, length);
        scp::Put16(b.data(), scp::kOffDataOffset, scp::kHeaderLength);
        scp::Put16(b.data(), scp::kOffService, service);
        return b;
    }
    // Sends the request and waits (real time: the listener works on a real line) for its answer.
    static std::vector<std::uint8_t> Ask(std::int32_t h, std::uint16_t service, std::uint16_t length) {
        const std::vector<std::uint8_t> req = Request(service, 4, length);
        // The function returns a value, so a fatal assertion cannot be used here; after a failed
        // send the loop still polls until the deadline.
        EXPECT_EQ(SCP_send(h, static_cast<std::uint16_t>(req.size()), req.data()), 0);
        std::vector<std::uint8_t> buffer(scp::kBlockSize);
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (std::chrono::steady_clock::now() < until) {
            std::uint16_t received = 0;
            // The return value is not looked at: a received count above 0 is the only sign that an
            // answer has come.
            SCP_receive(h, 0, &received, static_cast<std::uint16_t>(buffer.size()), buffer.data());
            if (received > 0) {
                // Cut to the received length, so that callers can tell a short answer by its size
                // before they read fields from it.
                buffer.resize(received);
                return buffer;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << "no confirmation";
        return {};
    }
    // A detection as the page runs it: phase 1, then phase 2 at the rate phase 1 found.
    struct Detection {
        // The -1 marks a field that was never read. Zero would not do, because 0 is a real key:
        // the PPI case expects it for 9600.
        std::uint16_t status1 = 0, status2 = 0;
        int key1 = -1, key2 = -1, profile = -1, hsa = -1;
    };
    // Opens the device once per phase, closing it before the description is rewritten. If an
    // answer is too short, it returns early and the fields not yet read keep their defaults.
    Detection Detect(const std::string& type, const BusSimProcess& bus) {
        Detection d;
        Device({{"CP_TYPE", type}, {"soft_entry", "4"}}, bus.DriverName());
        std::int32_t h = SCP_open(kDevice);
        EXPECT_GE(h, 0) << SCP_get_errno();
        std::vector<std::uint8_t> r = Ask(h, scp::FDL_GET_REPORT, scp::kReportDataLength);
        SCP_close(h);
        if (r.size() < scp::kHeaderLength + scp::kReportFieldsLength)
            return d;
        d.status1 = scp::Get16(r.data(), scp::kOffLStatus);
        d.key1 = r[scp::kHeaderLength + scp::kRepBaudrate];
        // The baudrate value is the key from the report, not bits per second: a bus at 187500
        // gives key 3, so "3" is written.
        Device({{"soft_entry", "2"}, {"baudrate", std::to_string(d.key1)}}, bus.DriverName());
        h = SCP_open(kDevice);
        r = Ask(h, scp::FDL_GET_REPORT, scp::kReportDataLength);
        SCP_close(h);
        if (r.size() < scp::kHeaderLength + scp::kReportFieldsLength)
            return d;
        d.status2 = scp::Get16(r.data(), scp::kOffLStatus);
        d.key2 = r[scp::kHeaderLength + scp::kRepBaudrate];
        d.profile = r[scp::kHeaderLength + scp::kRepProfile];
        d.hsa = r[scp::kHeaderLength + scp::kRepHsa];
        return d;
    }

    k4test::Environment m_env;
};

} // namespace

TEST_F(ListenerDriverTest, ThePagesTwoPhasesTellWhatListeningKnowsAndNothingMore) {
    struct Case {
        const char* name;
        std::vector<std::string> bus;
        const char* type;
        std::uint16_t status2;
        int key, profile, hsa;
    } cases[] = {
        {"MPI: the rate and the highest address",
         {"--rate", "187500", "--masters", "2,5", "--hsa", "31"},
         "MPI",
         scp::kLStatusFound,
         3,
         scp::kProfileMpi,
         31},
        {"PROFIBUS with DP: the DP profile",
         {"--rate", "1500000", "--masters", "1", "--slaves", "8", "--hsa", "20", "--dp"},
         "L2",
         scp::kLStatusFound,
         7,
         0,
         20},
        {"PROFIBUS without DP: only the rate",
         {"--rate", "19200", "--masters", "1,4", "--hsa", "20"},
         "L2",
         scp::ONLY_BAUDRATE_FOUND,
         1,
         0,
         0},
        {"PPI: only the rate",
         {"--rate", "9600", "--masters", "0,2", "--hsa", "15"},
         "PPI",
         scp::ONLY_BAUDRATE_FOUND,
         0,
         0,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The constructor returns only after reading the simulator's first line, so the terminal's
        // path is known before Detect asks for DriverName.
        BusSimProcess bus(c.bus, m_env.file("report.json"));
        const Detection d = Detect(c.type, bus);
        // Phase 1 reports only the rate in every case, even where phase 2 goes on to find a
        // profile or a highest address.
        EXPECT_EQ(d.status1, scp::ONLY_BAUDRATE_FOUND);
        EXPECT_EQ(d.key1, c.key);
        EXPECT_EQ(d.status2, c.status2);
        EXPECT_EQ(d.key2, c.key);
        EXPECT_EQ(d.profile, c.profile);
        EXPECT_EQ(d.hsa, c.hsa);
        // Stop ends the simulator and waits for it before reading the report, which is written on
        // exit. A missing report gives -1 and fails the check too.
        EXPECT_EQ(bus.Stop(), 0) << "bytes sent by the listener";
    }
    // A line without traffic: no configuration data, and the debug channel says which.
    BusSimProcess quiet({"--rate", "187500", "--silent"}, m_env.file("report.json"));
    const Detection d = Detect("MPI", quiet);
    EXPECT_EQ(d.status1, scp::kLStatusNoConfigData);
    EXPECT_NE(k4test::readFile(m_env.debugFile()).find("no traffic"), std::string::npos)
        << k4test::readFile(m_env.debugFile());
}

TEST_F(ListenerDriverTest, APortThatCannotBeOpenedIsThePortErrorNamedInTheDebugChannel) {
    Device({{"CP_TYPE", "MPI"}, {"soft_entry", "4"}}, "\\Device\\k4-no-such-port");
    EXPECT_LT(SCP_open(kDevice), 0);
    EXPECT_EQ(SCP_get_errno(), K4ONLINX_ERR_PORT);
    EXPECT_NE(k4test::readFile(m_env.debugFile()).find("/dev/k4-no-such-port"), std::string::npos)
        << k4test::readFile(m_env.debugFile());
    // Opened asynchronously the start result carries it.
    const std::int32_t h = SCP_open_async(kDevice);
    // The asynchronous open still hands out a handle for a port that cannot be opened; the failure
    // shows only in the answer to the start result request.
    ASSERT_GE(h, 0);
    const std::vector<std::uint8_t> r = Ask(h, scp::FDL_GET_START_RESULT, 0);
    ASSERT_GE(r.size(), scp::kHeaderLength);
    EXPECT_EQ(scp::Get16(r.data(), scp::kOffResponse), scp::kResponseFailed);
    EXPECT_EQ(scp::Get16(r.data(), scp::kOffErrorNumber), K4ONLINX_ERR_PORT);
    SCP_close(h);
    // A name that climbs out of /dev is refused, not followed.
    Device({{"CP_TYPE", "MPI"}}, "\\Device\\..\\etc\\passwd");
    EXPECT_LT(SCP_open(kDevice), 0);
    EXPECT_NE(k4test::readFile(m_env.debugFile()).find("names no port under /dev"), std::string::npos);
}
