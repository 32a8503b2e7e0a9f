// The store on a registry that another process holds, that is no database, or that cannot be
// written: the user's data stays, reads go on, and failures come back as failures.
#include "StoreFixture.h"

#include "platform/win/Registry.h"
#include "platform/win/win32.h"

#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class LockedRegistryTest : public StoreTest {
protected:
    std::string file() const { return m_env.registryFile(); }

    // A machine with the serial ports named, each with hardware behind it and openable.
    void ports(const std::vector<std::string>& ttys) {
        m_env.fakeSerialPorts();
        const fs::path sys = m_dir + "/sys/class/tty";
        const fs::path dev = m_dir + "/dev";
        for (const auto& name : ttys) {
            fs::create_directories(sys / name / "device");
            std::ofstream(dev / name) << "";
        }
    }
};

TEST_F(LockedRegistryTest, ThePortListIsReadWhileAnotherProcessWrites) {
    LockHolder other(file());
    ports({"ttyUSB0", "ttyUSB1"});
    std::vector<std::string> list;
    ASSERT_EQ(GetPortList(list, 0), 0);
    ASSERT_EQ(list.size(), 2u);
    ports({"ttyUSB0", "ttyUSB1", "ttyACM0"});
    m_env.set("K4_REGISTRY_BUSY_MS", "200");
    K4RegistryReset();
    ASSERT_TRUE(other.lock());
    const K4STATUS st = GetPortList(list, 0);
    ASSERT_TRUE(other.unlock());
    // The numbers kept stay; the new port shows with the number it will get.
    EXPECT_EQ(st, 0);
    EXPECT_EQ(list,
              (std::vector<std::string>{"COM1,ttyUSB0 (USB serial adapter)",
                                        "COM2,ttyUSB1 (USB serial adapter)", "COM3,ttyACM0 (USB modem)"}));
    // Once the lock is gone the new number is remembered, and stays when the port goes away.
    ASSERT_EQ(GetPortList(list, 0), 0);
    ports({"ttyUSB0", "ttyACM0"});
    fs::remove_all(m_dir + "/sys/class/tty/ttyUSB1");
    ASSERT_EQ(GetPortList(list, 0), 0);
    EXPECT_EQ(list,
              (std::vector<std::string>{"COM1,ttyUSB0 (USB serial adapter)", "COM3,ttyACM0 (USB modem)"}));
}

TEST_F(LockedRegistryTest, APortListThatCannotBeReadIsAFailure) {
    ports({"ttyUSB0"});
    const std::string path = m_dir + "/not-a-database.db";
    std::ofstream(path) << "This is a text file, not a registry.\n";
    m_env.set("K4_REGISTRY", path);
    K4RegistryReset();
    K4StoreShutdown();
    std::vector<std::string> list{"stale"};
    EXPECT_EQ(GetPortList(list, 0), ERROR_BADDB);
    EXPECT_TRUE(list.empty());
}

} // namespace

namespace {

constexpr const char* kMpi = "PC Adapter(MPI)";
constexpr const char* kProfibus = "PC Adapter(PROFIBUS)";

// A registry that another program holds when the store starts is left as it is: the user's
// values stay and removed devices stay removed, the reason is told once, and the calls fail
// with their status until the lock is gone.
TEST_F(LockedRegistryTest, ALockAtStartLeavesTheUsersDevicesAlone) {
    LockHolder other(file(), true);
    set(kMpi, "ts_adr", "5");
    ASSERT_EQ(K4RegDelKey((std::string("SOFTWARE\\Korvant\\Norix\\LogDevices\\") + kProfibus).c_str()), 0);
    K4StoreShutdown();
    K4RegistryReset();
    m_env.set("K4_REGISTRY_BUSY_MS", "300");
    ASSERT_TRUE(other.lock());
    // Released while the store would be writing its templates.
    ASSERT_TRUE(other.unlockAfter(500));
    std::string v;
    const K4STATUS during = LogDeviceGetValue(kMpi, "ts_adr", v);
    ASSERT_TRUE(other.released());
    // The call itself waits like any call and may get through once the lock is gone.
    if (during == 0)
        EXPECT_EQ(v, "5");
    else
        EXPECT_EQ(during, ERROR_BUSY);
    EXPECT_EQ(get(kMpi, "ts_adr"), "5");
    EXPECT_EQ(get(kProfibus, "CP_TYPE"), "<none>");
    std::ifstream in(m_env.debugFile());
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string line = "the registry's logical devices cannot be read (status 170)";
    const auto first = text.find(line);
    EXPECT_NE(first, std::string::npos) << text;
    EXPECT_EQ(text.find(line, first + 1), std::string::npos) << text;
}

} // namespace

namespace {

// A registry in a write-protected folder (a shared configuration): every read works, every write
// is refused with access denied, and the write-access check of the sheet says so.
TEST_F(LockedRegistryTest, AWriteProtectedRegistryIsReadAndRefusesWrites) {
    set("Shared", "ts_adr", "4");
    ASSERT_EQ(KVCF_LogDeviceSetNdi("Shared", "DefLogDevice", "PC Adapter(MPI)"), 0);
    ports({"ttyUSB0"});
    std::vector<std::string> list;
    ASSERT_EQ(GetPortList(list, 0), 0);
    K4StoreShutdown();
    K4RegistryReset();
    for (const std::string& f : {file() + "-wal", file() + "-shm"})
        ::unlink(f.c_str());
    ASSERT_EQ(::chmod(file().c_str(), 0444), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0555), 0);
    const pid_t child = spawn([] {
        // Root may write anything: the check runs as an ordinary account then.
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 90;
        std::string v;
        if (LogDeviceGetValue("Shared", "ts_adr", v) != 0 || v != "4")
            return 1;
        if (KVCF_LogDeviceGetNdi("Shared", "DefLogDevice", v) != 0 || v != "PC Adapter(MPI)")
            return 2;
        std::vector<std::string> ports;
        if (GetPortList(ports, 0) != 0 || ports.size() != 1)
            return 3;
        if (LogDeviceSetValue("Shared", "ts_adr", "5") != ERROR_ACCESS_DENIED)
            return 4;
        if (K4StoreTransaction([] { return LogDeviceSetValue("Shared", "ts_adr", "6"); }) !=
            ERROR_ACCESS_DENIED)
            return 5;
        HKEY key = nullptr;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix\\LogDevices", 0, KEY_WRITE, &key) !=
            ERROR_ACCESS_DENIED)
            return 6;
        if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix\\LogDevices", 0, KEY_READ, &key) != 0)
            return 7;
        RegCloseKey(key);
        return LogDeviceGetValue("Shared", "ts_adr", v) == 0 && v == "4" ? 0 : 8;
    });
    const int code = exitCode(child);
    ::chmod(m_dir.c_str(), 0700);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(get("Shared", "ts_adr"), "4");
}

} // namespace
