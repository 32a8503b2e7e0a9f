// Only a creation makes a logical device: every write of a value or an entry to a device whose key
// is gone is refused with its own status and leaves nothing behind, also when another process
// removed the device between two writes of this one.
#include "StoreFixture.h"

#include "platform/k4epaapi/K4ConnectionMark.h"
#include "platform/win/Registry.h"

namespace {

constexpr const char* kDevice = "PC Adapter(PROFIBUS)";
constexpr const char* kKey = "SOFTWARE\\Korvant\\Norix\\LogDevices\\PC Adapter(PROFIBUS)";

bool KeyExists() {
    HKEY key = nullptr;
    const LONG rc = RegOpenKeyExA(HKEY_LOCAL_MACHINE, kKey, 0, KEY_READ, &key);
    if (key != nullptr)
        RegCloseKey(key);
    return rc == ERROR_SUCCESS;
}

TEST_F(StoreTest, AWriteToARemovedDeviceIsRefusedAndBringsNothingBack) {
    ASSERT_EQ(K4StoreStart(), 0);
    ASSERT_EQ(get(kDevice, "CP_TYPE"), "L2");
    // Removed by another program while this one still holds the device's name.
    ASSERT_EQ(exitCode(spawn([] { return K4RegDelKey(kKey); })), 0);
    struct Case {
        const char* label;
        std::function<K4STATUS()> write;
    };
    const Case cases[] = {
        {"value", [] { return LogDeviceSetValue(kDevice, "ts_adr", "5"); }},
        {"entry", [] { return KVCF_LogDeviceSetNdi(kDevice, "KVCF_Register#", "1"); }},
        {"profile", [] { return KVCF_LogDeviceEnumSetProfile(kDevice, "busparam", "1"); }},
        {"derived values", [] { return KVCF_SpezielleBerechnungen(kDevice); }},
        {"open-connection mark", [] { return K4StoreMarkConnection(kDevice); }},
        {"inside a transaction",
         [] { return K4StoreTransaction([] { return LogDeviceSetValue(kDevice, "ts_adr", "5"); }); }},
    };
    ChangeLog log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const K4STATUS st = c.write();
        EXPECT_NE(st, 0);
        if (std::string(c.label) != "derived values") { // it finds no values to derive from first
            EXPECT_EQ(st, K4_STORE_DEVICE_GONE);
        }
        EXPECT_FALSE(KeyExists());
    }
    EXPECT_TRUE(log.lines.empty());

    // A creation makes it again, and then it takes writes.
    ASSERT_EQ(K4StoreCreateDevice(kDevice), 0);
    EXPECT_EQ(LogDeviceSetValue(kDevice, "ts_adr", "5"), 0);
    EXPECT_EQ(get(kDevice, "ts_adr"), "5");
    EXPECT_EQ(K4StoreCreateDevice(kDevice), 0); // an existing one stays as it is
    EXPECT_EQ(get(kDevice, "ts_adr"), "5");

    // A transaction that wrote to the device and then removed it cannot write to it again.
    K4STATUS again = 0;
    EXPECT_EQ(K4StoreTransaction([&] {
                  if (const K4STATUS st = LogDeviceSetValue(kDevice, "ts_adr", "6"))
                      return st;
                  if (const K4STATUS st = K4RegDelKey(kKey))
                      return st;
                  again = LogDeviceSetValue(kDevice, "ts_adr", "7");
                  return K4STATUS{0};
              }),
              0);
    EXPECT_EQ(again, K4_STORE_DEVICE_GONE);
    EXPECT_FALSE(KeyExists());
}

} // namespace
