// Several store writes as one: the store's transaction, the bus profile and the derived times
// all-or-nothing, also when another process takes the registry's lock half-way.
#include "StoreFixture.h"

#include "platform/win/Registry.h"
#include "platform/win/win32.h"

#include <cctype>
#include <functional>
#include <map>

namespace {

class StoreTransactionTest : public StoreTest {
protected:
    std::string file() const { return m_env.registryFile(); }

    // A value of the device as every kind of reader of this process asks for it: by the device,
    // by its key spelt in other ways with the name in capitals, and in the enumeration.
    static std::vector<std::string> readings(const std::string& device, const std::string& name) {
        std::string upperName = name;
        for (char& c : upperName)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        std::vector<std::string> seen{get(device, name)};
        for (const std::string& key : {"SOFTWARE\\KORVANT\\NORIX\\LOGDEVICES\\" + device + "\\",
                                       "Software\\\\Korvant\\Norix\\LogDevices\\" + device}) {
            std::string text;
            seen.push_back(K4RegGetValue(key.c_str(), upperName.c_str(), text) == 0 ? text : "<none>");
        }
        std::string listed = "<none>";
        for (unsigned long i = 0;; ++i) {
            char n[260], d[260];
            unsigned long nl = sizeof n, dl = sizeof d;
            if (KVCF_LogDeviceGetEnumValue(device.c_str(), nullptr, i, n, &nl, d, &dl) != 0)
                break;
            if (name == n)
                listed = d;
        }
        seen.push_back(listed);
        return seen;
    }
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

// After a commit the cache keeps what it had read, with the transaction's own writes. What the
// transaction did not keep, or wrote past the store, must never come back from it.
TEST_F(StoreTransactionTest, TheCacheServesOnlyWhatATransactionKept) {
    struct Case {
        const char* label;
        std::function<K4STATUS()> body;
        const char* expected; // ts_adr afterwards
    };
    const std::string key = "SOFTWARE\\Korvant\\Norix\\LogDevices\\Dev";
    const std::vector<Case> cases = {
        {"committed", [] { return LogDeviceSetValue("Dev", "ts_adr", "2"); }, "2"},
        {"deleted", [] { return LogDeviceDelValue("Dev", "ts_adr"); }, "<none>"},
        {"body failed",
         [] {
             LogDeviceSetValue("Dev", "ts_adr", "2");
             return K4_STORE_INVALID_DATA;
         },
         "1"},
        {"inner transaction failed",
         [] {
             K4StoreTransaction([] {
                 LogDeviceSetValue("Dev", "ts_adr", "2");
                 return K4_STORE_INVALID_DATA;
             });
             return K4_STORE_OK;
         },
         "1"},
        {"a failed delete beside a write",
         [] {
             LogDeviceDelValue("Dev", "no_such_value");
             return LogDeviceSetValue("Dev", "ts_adr", "2");
         },
         "2"},
        {"written straight to the registry",
         [&] {
             LogDeviceSetValue("Dev", "highest_adr", "31");
             const char v[] = "3";
             return static_cast<K4STATUS>(
                 RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "ts_adr", REG_SZ, v, sizeof v));
         },
         "3"},
    };
    for (const Case& c : cases) {
        set("Dev", "ts_adr", "1");
        set("Dev", "highest_adr", "126");
        ASSERT_EQ(readings("Dev", "ts_adr"), std::vector<std::string>(4, "1")) << c.label;
        (void)K4StoreTransaction(c.body);
        EXPECT_EQ(readings("Dev", "ts_adr"), std::vector<std::string>(4, c.expected)) << c.label;
        // A value the transaction did not touch is still read right from the kept entries.
        EXPECT_EQ(get("Dev", "highest_adr"),
                  std::string(c.label) == "written straight to the registry" ? "31" : "126")
            << c.label;
    }

    // A value the transaction makes appears in the enumeration.
    ASSERT_EQ(readings("Dev", "fresh")[3], "<none>");
    ASSERT_EQ(K4StoreTransaction([] { return LogDeviceSetValue("Dev", "fresh", "new"); }), 0);
    EXPECT_EQ(readings("Dev", "fresh")[3], "new");
}

// Inside a transaction a read gives what the transaction itself did, by the store or past it.
TEST_F(StoreTransactionTest, AReadInsideSeesTheTransactionsOwnChanges) {
    set("Dev", "ts_adr", "1");
    set("Dev", "highest_adr", "126");
    ASSERT_EQ(get("Dev", "ts_adr"), "1");
    std::vector<std::string> seen;
    const std::string key = "SOFTWARE\\Korvant\\Norix\\LogDevices\\Dev";
    EXPECT_EQ(K4StoreTransaction([&] {
                  seen.push_back(get("Dev", "ts_adr"));
                  LogDeviceSetValue("Dev", "ts_adr", "2");
                  seen.push_back(get("Dev", "TS_ADR"));
                  RegSetKeyValueA(HKEY_LOCAL_MACHINE, key.c_str(), "ts_adr", REG_SZ, "3", 2);
                  seen.push_back(get("Dev", "ts_adr"));
                  seen.push_back(get("Dev", "highest_adr"));
                  LogDeviceDelValue("Dev", "highest_adr");
                  seen.push_back(get("Dev", "highest_adr"));
                  return K4_STORE_OK;
              }),
              0);
    EXPECT_EQ(seen, (std::vector<std::string>{"1", "2", "3", "126", "<none>"}));
    EXPECT_EQ(get("Dev", "ts_adr"), "3");
    EXPECT_EQ(get("Dev", "highest_adr"), "<none>");
}

TEST_F(StoreTransactionTest, ALockedRegistryStopsItBeforeTheFirstWrite) {
    LockHolder other(file());
    set("Dev", "ts_adr", "1");
    ASSERT_TRUE(other.lock());
    m_env.set("K4_REGISTRY_BUSY_MS", "200");
    K4RegistryReset();
    bool ran = false;
    const K4STATUS st = K4StoreTransaction([&] {
        ran = true;
        return LogDeviceSetValue("Dev", "ts_adr", "2");
    });
    ASSERT_TRUE(other.unlock());
    m_env.unset("K4_REGISTRY_BUSY_MS");
    EXPECT_EQ(st, ERROR_BUSY);
    EXPECT_FALSE(ran);
    EXPECT_EQ(get("Dev", "ts_adr"), "1");
}

TEST_F(StoreTransactionTest, AProfileIsAppliedWholeWhenALockArrivesHalfWay) {
    LockHolder other(file());
    makeDevice("Bus", "L2", "*KVRB150");
    set("Bus", "baudrate", "4");
    ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "0"), 0);
    m_env.set("K4_REGISTRY_BUSY_MS", "200");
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
    m_env.unset("K4_REGISTRY_BUSY_MS");
    EXPECT_EQ(st, 0);
    // Standard at 500 kbit/s, with the times derived from it.
    const std::map<std::string, std::string> standard = {
        {"busparam", "1"}, {"tslot", "400"}, {"MaxTsdr", "100"}, {"trdy", "11"}, {"tid2", "100"}};
    for (const auto& [name, value] : standard)
        EXPECT_EQ(get("Bus", name), value) << name;
}

} // namespace
