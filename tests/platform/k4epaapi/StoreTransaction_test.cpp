// Several store writes as one: the store's transaction, the bus profile and the derived times
// all-or-nothing, also when another process takes the registry's lock half-way.
#include "StoreFixture.h"

#include "platform/win/win32.h"

#include <map>

namespace {

class StoreTransactionTest : public StoreTest {
protected:
    std::string file() const { return m_dir + "/registry.db"; }
};

TEST_F(StoreTransactionTest, KeepsAllWritesOrNone) {
    set("Dev", "ts_adr", "1");
    ChangeLog log;
    // A body that fails after two writes leaves nothing of them, and the observers hear nothing.
    EXPECT_EQ(K4StoreTransaction([] {
                  LogDeviceSetValue("Dev", "ts_adr", "2");
                  KVCF_LogDeviceSetNdi("Dev", "is_default", "true");
                  return K4_STORE_INVALID_DATA;
              }),
              K4_STORE_INVALID_DATA);
    EXPECT_EQ(get("Dev", "ts_adr"), "1");
    std::string entry;
    EXPECT_NE(KVCF_LogDeviceGetNdi("Dev", "is_default", entry), 0);
    EXPECT_TRUE(log.lines.empty());

    // An inner transaction that fails spoils the outer one, whatever the outer body returns.
    EXPECT_NE(K4StoreTransaction([] {
                  LogDeviceSetValue("Dev", "ts_adr", "3");
                  K4StoreTransaction([] {
                      LogDeviceSetValue("Dev", "highest_adr", "126");
                      return K4_STORE_INVALID_DATA;
                  });
                  return K4_STORE_OK;
              }),
              0);
    EXPECT_EQ(get("Dev", "ts_adr"), "1");
    EXPECT_EQ(get("Dev", "highest_adr"), "<none>");
    EXPECT_TRUE(log.lines.empty());

    // Committed: every write is there, and the observers hear of them afterwards, in order.
    std::string seenInside;
    EXPECT_EQ(K4StoreTransaction([&] {
                  LogDeviceSetValue("Dev", "ts_adr", "4");
                  K4StoreTransaction([] { return LogDeviceSetValue("Dev", "highest_adr", "31"); });
                  seenInside = get("Dev", "ts_adr"); // the body reads its own writes
                  return log.lines.empty() ? K4_STORE_OK : K4_STORE_INVALID_DATA;
              }),
              0);
    EXPECT_EQ(seenInside, "4");
    EXPECT_EQ(get("Dev", "ts_adr"), "4");
    EXPECT_EQ(get("Dev", "highest_adr"), "31");
    EXPECT_EQ(log.lines,
              (std::vector<std::string>{"write Dev ts_adr \"4\"", "write Dev highest_adr \"31\""}));
}

TEST_F(StoreTransactionTest, ALockedRegistryStopsItBeforeTheFirstWrite) {
    LockHolder other(file());
    set("Dev", "ts_adr", "1");
    ASSERT_TRUE(other.lock());
    ::setenv("K4_REGISTRY_BUSY_MS", "200", 1);
    K4RegistryReset();
    bool ran = false;
    const K4STATUS st = K4StoreTransaction([&] {
        ran = true;
        return LogDeviceSetValue("Dev", "ts_adr", "2");
    });
    ASSERT_TRUE(other.unlock());
    ::unsetenv("K4_REGISTRY_BUSY_MS");
    EXPECT_EQ(st, ERROR_BUSY);
    EXPECT_FALSE(ran);
    EXPECT_EQ(get("Dev", "ts_adr"), "1");
}

TEST_F(StoreTransactionTest, AProfileIsAppliedWholeWhenALockArrivesHalfWay) {
    LockHolder other(file());
    makeDevice("Bus", "L2", "*KVRB150");
    set("Bus", "baudrate", "4");
    ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "0"), 0);
    ::setenv("K4_REGISTRY_BUSY_MS", "200", 1);
    K4RegistryReset();
    // Another process takes the lock as soon as the first value of the profile is heard of.
    bool locked = false;
    const int id =
        K4StoreAddObserver([&](K4StoreChange, const std::string&, const std::string&, const std::string&) {
            if (!locked)
                locked = other.lock();
        });
    const K4STATUS st = KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "1");
    K4StoreRemoveObserver(id);
    ASSERT_TRUE(locked);
    ASSERT_TRUE(other.unlock());
    ::unsetenv("K4_REGISTRY_BUSY_MS");
    EXPECT_EQ(st, 0);
    // Standard at 500 kbit/s, with the times derived from it.
    const std::map<std::string, std::string> standard = {
        {"busparam", "1"}, {"tslot", "400"}, {"MaxTsdr", "100"}, {"trdy", "11"}, {"tid2", "100"}};
    for (const auto& [name, value] : standard)
        EXPECT_EQ(get("Bus", name), value) << name;
}

} // namespace
