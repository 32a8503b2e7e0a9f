// The store on a registry that another process holds, that is no database, or that cannot be
// written: the user's data stays, reads go on, and failures come back as failures.
#include "StoreFixture.h"

#include "platform/win/win32.h"

#include <fstream>

namespace {

namespace fs = std::filesystem;

class LockedRegistryTest : public StoreTest {
protected:
    std::string file() const { return m_dir + "/registry.db"; }

    // A machine with the serial ports named, each with hardware behind it and openable.
    void ports(const std::vector<std::string>& ttys) {
        const fs::path sys = m_dir + "/sys/class/tty";
        const fs::path dev = m_dir + "/dev";
        fs::create_directories(dev);
        for (const auto& name : ttys) {
            fs::create_directories(sys / name / "device");
            std::ofstream(dev / name) << "";
        }
        ::setenv("K4_SYSFS_ROOT", (m_dir + "/sys").c_str(), 1);
        ::setenv("K4_DEV_ROOT", dev.c_str(), 1);
    }
    void TearDown() override {
        ::unsetenv("K4_SYSFS_ROOT");
        ::unsetenv("K4_DEV_ROOT");
        ::unsetenv("K4_REGISTRY_BUSY_MS");
        StoreTest::TearDown();
    }
};

TEST_F(LockedRegistryTest, ThePortListIsReadWhileAnotherProcessWrites) {
    LockHolder other(file());
    ports({"ttyUSB0", "ttyUSB1"});
    std::vector<std::string> list;
    ASSERT_EQ(GetPortList(list, 0), 0);
    ASSERT_EQ(list.size(), 2u);
    ports({"ttyUSB0", "ttyUSB1", "ttyACM0"});
    ::setenv("K4_REGISTRY_BUSY_MS", "200", 1);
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
    ::setenv("K4_REGISTRY", path.c_str(), 1);
    K4RegistryReset();
    K4StoreShutdown();
    std::vector<std::string> list{"stale"};
    EXPECT_EQ(GetPortList(list, 0), ERROR_BADDB);
    EXPECT_TRUE(list.empty());
}

} // namespace
