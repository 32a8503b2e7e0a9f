// The parameter store on a real registry file with the shipped catalog: values across
// processes, device entries, descriptors and lists, profiles, checks and the framework helpers.
#include "StoreFixture.h"

#include "platform/win/Library.h"
#include "platform/win/Registry.h"

#include <nlohmann/json.hpp>

#include <sqlite3.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>

namespace {

// Drives the store's public calls against a registry file and checks both what they return and
// what they leave behind. Most tests prepare a device with makeDevice or set, make a call, and
// read back with get, while a ChangeLog opened just before the call shows which writes were
// reported. Child processes stand for other programs on the same registry. Where a test changes
// the environment or the catalog, K4StoreShutdown or K4RegistryReset has to follow before the next
// call can take it up.
constexpr const char* kDevicesKey = "SOFTWARE\\Korvant\\Norix\\LogDevices";

// Asks for index 0, 1, 2 and so on until the call fails, which marks the end. The names come in
// the order of the enumeration, and an unknown device gives an empty list.
std::vector<std::string> valueNames(const std::string& device) {
    std::vector<std::string> names;
    for (unsigned long i = 0;; ++i) {
        char name[260], data[260];
        // The lengths are capacity on the way in and result on the way out, so they are set afresh
        // for every entry.
        unsigned long nl = sizeof name, dl = sizeof data;
        if (KVCF_LogDeviceGetEnumValue(device.c_str(), nullptr, i, name, &nl, data, &dl) != 0)
            break;
        names.push_back(name);
    }
    return names;
}

// Writes a text value below HKEY_CURRENT_USER, as the configuration tool keeps the user's settings.
::testing::AssertionResult setUserText(const char* key, const char* name, const char* value) {
    // The key is created if it is missing and opened otherwise, so callers need not prepare it.
    HKEY h = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &h, &disposition) !=
        0)
        return ::testing::AssertionFailure() << "cannot create " << key;
    // The size of a REG_SZ value counts the closing zero, so "A" is stored with 2 bytes.
    const LONG st = RegSetValueExA(h, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                                   static_cast<DWORD>(std::strlen(value) + 1));
    // The key is closed before the status is judged, so the handle is released on both ways out.
    RegCloseKey(h);
    if (st != 0)
        return ::testing::AssertionFailure() << "cannot write " << key << "\\" << name;
    return ::testing::AssertionSuccess();
}

// ---- values across processes ----

TEST_F(StoreTest, AValueWrittenByOneProcessIsReadByAnother) {
    set("Shared", "ts_adr", "5");
    // The child reports through its exit code, as a failed expectation inside it would not reach
    // the parent's test result: 1 stands for a wrong read and 2 for a failed write.
    const pid_t child = spawn([] {
        std::string v;
        if (LogDeviceGetValue("Shared", "ts_adr", v) != 0 || v != "5")
            return 1;
        return LogDeviceSetValue("Shared", "baudrate", "7") == 0 ? 0 : 2;
    });
    ASSERT_EQ(exitCode(child), 0);
    EXPECT_EQ(get("Shared", "baudrate"), "7");
}

TEST_F(StoreTest, TwoProcessesWritingDifferentDevicesLoseNothing) {
    constexpr int kValues = 150;
    // Returns the work for one process. The inner lambda keeps just the pointer to the name, which
    // is enough because the callers pass literals.
    auto writer = [](const char* device) {
        return [device] {
            if (K4StoreCreateDevice(device) != 0)
                return 1;
            for (int i = 0; i < kValues; ++i)
                if (LogDeviceSetValue(device, ("v" + std::to_string(i)).c_str(),
                                      std::to_string(i * 7).c_str()) != 0)
                    return 1;
            return 0;
        };
    };
    // Both children are started before either is waited for, so that their writes can overlap on
    // the one registry file.
    const pid_t a = spawn(writer("WriterA"));
    const pid_t b = spawn(writer("WriterB"));
    ASSERT_EQ(exitCode(a), 0);
    ASSERT_EQ(exitCode(b), 0);
    for (const char* device : {"WriterA", "WriterB"}) {
        // The count shows lost or extra names, and the loop after it shows wrong contents: v10
        // must hold "70".
        ASSERT_EQ(valueNames(device).size(), static_cast<size_t>(kValues)) << device;
        for (int i = 0; i < kValues; ++i)
            ASSERT_EQ(get(device, "v" + std::to_string(i)), std::to_string(i * 7));
    }
}

// ---- devices, entries, enumeration ----

TEST_F(StoreTest, DeletingTheDeviceKeyRemovesValuesAndEntries) {
    set("Gone", "ts_adr", "3");
    ASSERT_EQ(KVCF_LogDeviceSetNdi("Gone", "OpenConnection", "true"), 0);
    // Opened after the set-up, so that the log holds the deletion and not the writes before it.
    ChangeLog log;
    ASSERT_EQ(K4RegDelKey((std::string(kDevicesKey) + "\\Gone").c_str()), 0);
    EXPECT_EQ(get("Gone", "ts_adr"), "<none>");
    std::string text;
    EXPECT_NE(KVCF_LogDeviceGetNdi("Gone", "OpenConnection", text), 0);
    EXPECT_TRUE(valueNames("Gone").empty());
    // Removing the key is reported once for the whole device, not once for each value or entry in
    // it.
    EXPECT_EQ(log.lines, std::vector<std::string>{"deletedevice Gone"});
    // Deleting a key that is already gone is a failure, not a silent success.
    EXPECT_NE(K4RegDelKey((std::string(kDevicesKey) + "\\Gone").c_str()), 0);
}

// Values are listed in the order in which they were first written, so "zeta" stays ahead of
// "alpha". Overwriting "alpha" changes its data but not its place, which lets a caller go on
// counting by index.
TEST_F(StoreTest, EnumerationIsStableAndEndsNonZero) {
    for (const char* n : {"zeta", "alpha", "mid"})
        set("Enum", n, std::string(n) + "-value");
    const auto first = valueNames("Enum");
    EXPECT_EQ(first, (std::vector<std::string>{"zeta", "alpha", "mid"}));
    set("Enum", "alpha", "changed");
    EXPECT_EQ(valueNames("Enum"), first);

    char name[260], data[260];
    unsigned long nl = sizeof name, dl = sizeof data;
    EXPECT_EQ(KVCF_LogDeviceGetEnumValue("Enum", nullptr, 1, name, &nl, data, &dl), 0);
    EXPECT_STREQ(data, "changed");
    // The call before has replaced both lengths by its results, so the capacity of 260 is set
    // again.
    nl = dl = 260;
    // Three values have the indexes 0 to 2, so index 3 is the first one past the end.
    EXPECT_NE(KVCF_LogDeviceGetEnumValue("Enum", nullptr, 3, name, &nl, data, &dl), 0);
    nl = dl = 260;
    EXPECT_NE(KVCF_LogDeviceGetEnumValue("NoSuchDevice", nullptr, 0, name, &nl, data, &dl), 0);

    // Device entries are counted apart from the values: although three values exist, the second
    // entry has index 1 and index 2 is past the end.
    ASSERT_EQ(KVCF_LogDeviceSetNdi("Enum", "KVCF_Register#", "2"), 0);
    ASSERT_EQ(KVCF_LogDeviceSetNdi("Enum", "PropPage1", "X.DLL,Page"), 0);
    nl = dl = 260;
    EXPECT_EQ(LogDeviceGetEnumNdiValue("Enum", 1, name, &nl, data, &dl), 0);
    EXPECT_STREQ(name, "PropPage1");
    EXPECT_STREQ(data, "X.DLL,Page");
    nl = dl = 260;
    EXPECT_NE(LogDeviceGetEnumNdiValue("Enum", 2, name, &nl, data, &dl), 0);
}

// The log keeps the order of the calls and names the value or entry touched. Five operations give
// four lines, because the second deletion of ts_adr finds nothing to delete.
TEST_F(StoreTest, ObserversSeeEveryWriteAndDelete) {
    ChangeLog log;
    set("Watched", "ts_adr", "4");
    ASSERT_EQ(LogDeviceDelValue("Watched", "ts_adr"), 0);
    ASSERT_EQ(KVCF_LogDeviceSetNdi("Watched", "is_default", "true"), 0);
    ASSERT_EQ(KVCF_LogDeviceDelNdi("Watched", "is_default"), 0);
    EXPECT_NE(LogDeviceDelValue("Watched", "ts_adr"), 0); // nothing left to delete: not reported
    EXPECT_EQ(log.lines, (std::vector<std::string>{"write Watched ts_adr \"4\"", "delete Watched ts_adr",
                                                   "writendi Watched is_default \"true\"",
                                                   "deletendi Watched is_default"}));
}

struct NameCase {
    const char* label;
    std::string name;
    bool accepted;
};

// Test names show the case as words, not as the bytes of the struct.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << c.label << (c.accepted ? " accepted" : " refused");
}

class DeviceNames : public StoreTest, public ::testing::WithParamInterface<NameCase> {};

// For a refused name each call must return K4_STORE_INVALID_PARAMETER itself, not just some
// failure, and no observer may hear of it.
TEST_P(DeviceNames, RefusedNamesTouchNothing) {
    const std::string& name = GetParam().name;
    ChangeLog log;
    const K4STATUS created = K4StoreCreateDevice(name.c_str());
    const K4STATUS st = LogDeviceSetValue(name.c_str(), "ts_adr", "1");
    std::string v;
    if (GetParam().accepted) {
        EXPECT_EQ(created, 0);
        EXPECT_EQ(st, 0);
        EXPECT_EQ(LogDeviceGetValue(name.c_str(), "ts_adr", v), 0);
        // An accepted name is finished here, as the checks below hold for refused names.
        return;
    }
    EXPECT_EQ(created, K4_STORE_INVALID_PARAMETER);
    EXPECT_EQ(st, K4_STORE_INVALID_PARAMETER);
    EXPECT_EQ(KVCF_LogDeviceSetNdi(name.c_str(), "x", "1"), K4_STORE_INVALID_PARAMETER);
    EXPECT_EQ(LogDeviceGetValue(name.c_str(), "ts_adr", v), K4_STORE_INVALID_PARAMETER);
    EXPECT_EQ(KVCF_LogDeviceEnumSetProfile(name.c_str(), "busparam", "0"), K4_STORE_INVALID_PARAMETER);
    EXPECT_TRUE(log.lines.empty());
    // Nothing appeared below the devices key either (a backslash would have made a subkey).
    HKEY key = nullptr;
    EXPECT_NE(
        RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kDevicesKey) + "\\a").c_str(), 0, KEY_READ, &key), 0);
}

// The pair of 255 and 256 characters marks the longest name allowed. The control case is joined
// from two pieces because "\x01b" in one literal would be read as a single hexadecimal escape that
// swallows the "b".
INSTANTIATE_TEST_SUITE_P(Table, DeviceNames,
                         ::testing::Values(NameCase{"empty", "", false}, NameCase{"backslash", "a\\b", false},
                                           NameCase{"control", std::string("a\x01") + "b", false},
                                           NameCase{"tab", "a\tb", false}, NameCase{"delete", "a\x7f", false},
                                           NameCase{"long256", std::string(256, 'n'), false},
                                           NameCase{"long255", std::string(255, 'n'), true},
                                           NameCase{"ordinary", "PC Adapter(MPI) 2", true}));

TEST_F(StoreTest, BufferFormsCutAt259AndNeverOverflow) {
    // The value is longer than the buffers offered, and the '#' filling shows how far the calls
    // really write.
    const std::string longValue(300, 'x');
    set("Long", "Path", longValue);
    std::vector<char> buffer(400, '#');
    unsigned long length = 260;
    ASSERT_EQ(LogDeviceGetValue("Long", "Path", buffer.data(), &length), 0);
    // A capacity of 260 leaves room for 259 characters and the closing zero. The returned length
    // counts that zero, and index 260, the first byte beyond the capacity, must still hold '#'.
    EXPECT_EQ(std::strlen(buffer.data()), 259u);
    EXPECT_EQ(length, 260u);
    EXPECT_EQ(buffer[260], '#');

    std::vector<char> name(400, '#');
    // The name buffer is cut by the same rule: with a capacity of 4, "Path" becomes "Pat" and a
    // zero, and the call still succeeds.
    unsigned long tiny = 4, dl = 260;
    ASSERT_EQ(KVCF_LogDeviceGetEnumValue("Long", nullptr, 0, name.data(), &tiny, buffer.data(), &dl), 0);
    EXPECT_STREQ(name.data(), "Pat");
    EXPECT_EQ(name[4], '#');

    // With no room even for the zero the call fails and reports the length needed, 300 characters
    // plus 1.
    unsigned long none = 0;
    EXPECT_EQ(LogDeviceGetValue("Long", "Path", buffer.data(), &none), K4_STORE_MORE_DATA);
    EXPECT_EQ(none, 301u);
}

// ---- the embedded default ----

TEST_F(StoreTest, AnEmptyRegistryGetsOneDevicePerTemplate) {
    const std::vector<std::string> expected = {"PC Adapter(MPI)", "PC Adapter(PROFIBUS)", "PC Adapter(Auto)",
                                               "PC/PPI cable(PPI)"};
    for (const std::string& device : expected) {
        SCOPED_TRACE(device);
        ASSERT_EQ(TemplateExists("DefaultLogDevices", device.c_str(), 0), 0);
        std::string def;
        ASSERT_EQ(KVCF_LogDeviceGetNdi(device.c_str(), "DefLogDevice", def), 0);
        // Each device made from a template carries an entry with the name of its template, here
        // the same as its own.
        EXPECT_EQ(def, device);
        // Every template value arrived, and each one passes the catalog's own check.
        for (unsigned long i = 0;; ++i) {
            char n[260], d[260];
            unsigned long nl = 260, dl = 260;
            // A failure ends the walk through the template's values, so the loop needs no count.
            if (TemplateGetEnumValue("DefaultLogDevices", device.c_str(), i, n, &nl, d, &dl) != 0)
                break;
            EXPECT_EQ(get(device, n), d) << n;
            EXPECT_EQ(LogDeviceCheckValue(device.c_str(), n, d), 0) << n << "=" << d;
        }
    }
    // A user who removed a device does not get it back.
    ASSERT_EQ(K4RegDelKey((std::string(kDevicesKey) + "\\PC Adapter(MPI)").c_str()), 0);
    // Stopping the store makes the next call start it again, the moment at which a deleted device
    // could wrongly be made anew. The other devices must still be there.
    K4StoreShutdown();
    EXPECT_EQ(get("PC Adapter(MPI)", "CP_TYPE"), "<none>");
    EXPECT_EQ(get("PC Adapter(PROFIBUS)", "CP_TYPE"), "L2");
}

// ---- descriptors and lists ----

struct DescCase {
    const char* cpType;
    const char* board;
    const char* parameter;
    const char* attribute;
    const char* expected; // nullptr: absent
};

// An absent attribute has a null text, which must not be sent to the stream, so a word takes its
// place.
void PrintTo(const DescCase& c, std::ostream* os) {
    *os << c.cpType << " " << c.board << " " << c.parameter << " " << c.attribute << " is "
        << (c.expected != nullptr ? c.expected : "absent");
}

class Descriptors : public StoreTest, public ::testing::WithParamInterface<DescCase> {};

// The device gets its network type and board first, since they select the layers that are
// searched. The text starts as "unchanged" to show that a failed call leaves the caller's variable
// alone.
TEST_P(Descriptors, ComeFromTheMostSpecificLayer) {
    const DescCase& c = GetParam();
    makeDevice("Dev", c.cpType, c.board);
    std::string text = "unchanged";
    const K4STATUS st = LogDeviceGetParamDesc("Dev", c.parameter, c.attribute, text);
    if (c.expected == nullptr) {
        EXPECT_NE(st, 0);
        EXPECT_EQ(text, "unchanged");
    } else {
        EXPECT_EQ(st, 0);
        EXPECT_EQ(text, c.expected);
    }
}

// A name such as "busparam\\0" asks for one choice of the parameter, and its ParamDesc comes back
// as value and text, "0/DP". Choice "4" and an L2 profile asked on MPI do not exist and must fail,
// as must an attribute that ts_adr does not have.
INSTANTIATE_TEST_SUITE_P(
    ShippedCatalog, Descriptors,
    ::testing::Values(DescCase{"L2", "*KVRB140", "ttr", "DisplayMultiplier", "1024"},
                      DescCase{"L2", "*KVRB140", "ts_adr", "max", "126"},
                      DescCase{"L2", "*KVRB140", "ts_adr", "step", "1"},
                      DescCase{"L2", "*KVRB140", "ts_adr", "DisplayMultiplier", nullptr},
                      DescCase{"L2", "*KVRB150", "busparam\\0", "ParamDesc", "0/DP"},
                      DescCase{"L2", "*KVRB150", "busparam\\2", "ParamDesc", "2/Universal"},
                      DescCase{"L2", "*KVRB150", "busparam\\3", "ParamDesc", "3/User-defined"},
                      DescCase{"L2", "*KVRB150", "busparam\\4", "ParamDesc", nullptr},
                      DescCase{"MPI", "*KVRB140", "busparam\\0", "ParamDesc", nullptr},
                      DescCase{"L2", "*KVRB150", "tslot", "type", "int"}));

// Replaces the shipped catalog by a small fixture whose networks and boards disagree on purpose,
// so that the answer shows which layer gave it.
class LayeredCatalog : public StoreTest {
    std::string catalog() const override { return fixturePath("layers.json"); }
};

TEST_F(LayeredCatalog, EachAttributeFromTheMostSpecificLayerThatHasIt) {
    struct Row {
        const char* cpType;
        const char* board;
        const char* max;
    };
    // The same parameter has the maximum 15 on *BOARD in NETA, 31 on another board in NETA and 126
    // in NETB, while the minimum is 0 in all three. The device is made again under the same name,
    // so an answer kept from the row before would show.
    for (const Row& r :
         {Row{"NETA", "*BOARD", "15"}, Row{"NETA", "*OTHER", "31"}, Row{"NETB", "*OTHER", "126"}}) {
        makeDevice("Dev", r.cpType, r.board);
        std::string max, min;
        ASSERT_EQ(LogDeviceGetParamDesc("Dev", "ts_adr", "max", max), 0);
        ASSERT_EQ(LogDeviceGetParamDesc("Dev", "ts_adr", "min", min), 0);
        EXPECT_EQ(max, r.max) << r.cpType << " " << r.board;
        EXPECT_EQ(min, "0");
    }
}

// A catalog loaded anew answers for itself, also for the parameter last asked of the one before.
TEST_F(LayeredCatalog, ACatalogLoadedAnewAnswersForItself) {
    makeDevice("Dev", "NETA", "*BOARD");
    std::string max;
    ASSERT_EQ(LogDeviceGetParamDesc("Dev", "ts_adr", "max", max), 0);
    ASSERT_EQ(max, "15");
    // The store is stopped before the catalog is changed, and the same question is then asked
    // again. An answer remembered from the fixture would still be 15.
    K4StoreShutdown();
    m_env.set("K4_CATALOG", (sourceDir() + "/catalog"));
    ASSERT_EQ(LogDeviceGetParamDesc("Dev", "ts_adr", "max", max), 0);
    EXPECT_EQ(max, "126");
}

TEST_F(LayeredCatalog, AverageListIsTheNetworkLayersMostSpecializedTheBoards) {
    struct Row {
        const char* cpType;
        const char* board;
        std::vector<std::string> average, special;
    };
    // For *BOARD both lists hold just choice "1", but the average list gives the network's text
    // "fast" and the specialized one the board's "fast only". With a network type and a board that
    // do not limit the choices, all three remain.
    const std::vector<Row> rows = {
        // The board allows only "1": the network's list keeps to it as well.
        {"NETA", "*BOARD", {"1/fast"}, {"1/fast only"}},
        {"NETA", "*OTHER", {"0/slow", "1/fast"}, {"0/slow", "1/fast"}},
        {"NONE", "*OTHER", {"0/slow", "1/fast", "2/faster"}, {"0/slow", "1/fast", "2/faster"}},
    };
    for (const Row& r : rows) {
        makeDevice("Dev", r.cpType, r.board);
        // The lists start with an entry of their own, so a call that appended instead of replacing
        // would be noticed.
        std::vector<std::string> average{"stale"}, special{"stale"};
        KVCF_LogDeviceGetAverageEnumList("Dev", "speed", average);
        KVCF_LogDeviceGetMostSpecializedEnumList("Dev", "speed", special);
        EXPECT_EQ(average, r.average) << r.cpType << " " << r.board;
        EXPECT_EQ(special, r.special) << r.cpType << " " << r.board;
    }
}

TEST_F(LayeredCatalog, EnumSetProfileWritesWhatTheChoiceImplies) {
    makeDevice("Dev", "NETB", "*OTHER");
    ChangeLog log;
    ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Dev", "speed", "1"), 0);
    // The implied value is written first and the choice itself last, and both are reported as
    // ordinary writes.
    EXPECT_EQ(log.lines, (std::vector<std::string>{"write Dev gap \"7\"", "write Dev speed \"1\""}));
    // A choice the device does not offer is refused, and the stored one stays as it was.
    EXPECT_EQ(KVCF_LogDeviceEnumSetProfile("Dev", "speed", "2"), K4_STORE_INVALID_DATA);
    EXPECT_EQ(get("Dev", "speed"), "1");
}

TEST_F(StoreTest, ListsOfTheShippedCatalog) {
    makeDevice("Remote", "MPI", "*KVRB111");
    std::vector<std::string> list;
    KVCF_LogDeviceGetMostSpecializedEnumList("Remote", "L4_TIMEOUT", list);
    EXPECT_EQ(list, (std::vector<std::string>{"10/10 s", "30/30 s", "60/60 s", "100/100 s"}));
    // The network offers six time-outs, the remote adapter allows the long ones only.
    KVCF_LogDeviceGetAverageEnumList("Remote", "L4_TIMEOUT", list);
    EXPECT_EQ(list, (std::vector<std::string>{"10/10 s", "30/30 s", "60/60 s", "100/100 s"}));
    KVCF_LogDeviceGetAverageEnumList("Remote", "baudrate", list);
    EXPECT_EQ(list, (std::vector<std::string>{"1/19.2 kbit/s", "3/187.5 kbit/s", "7/1.5 Mbit/s"}));
    KVCF_LogDeviceGetAverageEnumList("Remote", "highest_adr", list);
    EXPECT_EQ(list, (std::vector<std::string>{"15/15", "31/31", "63/63", "126/126"}));

    makeDevice("Bus", "L2", "*KVRB150");
    KVCF_LogDeviceGetAverageEnumList("Bus", "baudrate", list);
    // The shipped catalog has twelve rates for this board on L2. Index 3 still matches code "3"
    // because the gap in the codes comes later, at "9".
    ASSERT_EQ(list.size(), 12u);
    EXPECT_EQ(list[3], "3/187.5 kbit/s");
    // An unknown parameter must empty the list, which still holds the rates of the call before.
    KVCF_LogDeviceGetAverageEnumList("Bus", "no_such_parameter", list);
    EXPECT_TRUE(list.empty());
}

TEST_F(StoreTest, EnumStringInTheUsersLanguage) {
    makeDevice("Bus", "L2", "*KVRB150");
    set("Bus", "baudrate", "3");
    set("Bus", "busparam", "STD");
    std::string text;
    ASSERT_EQ(KVCF_LogDeviceGetEnumStringLang("Bus", "baudrate", text), 0);
    EXPECT_EQ(text, "187.5 kbit/s");
    // The value was stored under its other name "STD", and the text of the matching choice is
    // still found.
    ASSERT_EQ(KVCF_LogDeviceGetEnumStringLang("Bus", "busparam", text), 0);
    EXPECT_EQ(text, "Standard");

    // The letter "A" selects German. It is written while the store runs and counts from the next
    // call on, without a restart, down to the decimal comma.
    ASSERT_TRUE(setUserText("SOFTWARE\\Korvant\\Norix", "Language", "A"));
    ASSERT_EQ(KVCF_LogDeviceGetEnumStringLang("Bus", "baudrate", text), 0);
    EXPECT_EQ(text, "187,5 kbit/s");
    set("Bus", "busparam", "3");
    ASSERT_EQ(KVCF_LogDeviceGetEnumStringLang("Bus", "busparam", text), 0);
    EXPECT_EQ(text, "Benutzerdefiniert");

    set("Bus", "baudrate", "9");
    // Code "9" is no choice of this parameter, so there is no text to return and the call fails.
    EXPECT_NE(KVCF_LogDeviceGetEnumStringLang("Bus", "baudrate", text), 0);

    // A board whose own list names its rates in English only: the network's German text, one
    // decimal sign in the German window, in the choice's name and in the page's list alike.
    makeDevice("Adapter", "L2", "*KVRB140");
    set("Adapter", "baudrate", "7");
    ASSERT_EQ(KVCF_LogDeviceGetEnumStringLang("Adapter", "baudrate", text), 0);
    EXPECT_EQ(text, "1,5 Mbit/s");
    std::vector<std::string> list;
    KVCF_LogDeviceGetMostSpecializedEnumList("Adapter", "baudrate", list);
    EXPECT_NE(std::find(list.begin(), list.end(), "7/1,5 Mbit/s"), list.end());
    // No entry may keep a decimal point, since a list that mixed both signs would mean that some
    // texts were still the English ones.
    for (const std::string& entry : list)
        EXPECT_EQ(entry.find('.'), std::string::npos) << entry;

    // Detection writes what it found into a device of another network type.
    makeDevice("Auto", "AUTO_PRO", "*KVRB140");
    set("Auto", "busparam", "2");
    ASSERT_EQ(KVCF_LogDeviceGetEnumStringLang("Auto", "busparam", text), 0);
    EXPECT_EQ(text, "Universal");
}

// ---- profiles ----

TEST_F(StoreTest, BusProfileWritesTheSetOfTheStoredRate) {
    makeDevice("Bus", "L2", "*KVRB150");
    set("Bus", "baudrate", "11");
    // The profile names just the family of sets, and the baudrate stored in the device picks the
    // member, here "11". The rate must therefore be stored before the call.
    ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "0"), 0);
    // The last three are derived from the others: tid1 is 35 + 2 * 16 + 9 = 76, tid2 equals
    // MaxTsdr 800, and trdy equals MinTsdr 11.
    const std::map<std::string, std::string> expected = {
        {"busparam", "0"}, {"tslot", "1000"}, {"MaxTsdr", "800"}, {"MinTsdr", "11"},
        {"tset", "16"},    {"tqui", "9"},     {"tgap", "10"},     {"retries", "4"},
        {"trdy", "11"},    {"tid1", "76"},    {"tid2", "800"}};
    for (const auto& [name, value] : expected)
        EXPECT_EQ(get("Bus", name), value) << name;

    // Universal has no set for 12 Mbit/s: refused, nothing written.
    ChangeLog log;
    // The missing set must be noticed before the first write, or the device would be left with a
    // new profile and old times.
    EXPECT_NE(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "2"), 0);
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(get("Bus", "busparam"), "0");

    // The user's own profile keeps the bus parameters.
    set("Bus", "tslot", "1234");
    // Profile "3" is stored without a set of its own, so the tslot typed by the user survives. The
    // log was opened before that value was written, which is why just its last line is compared.
    ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "3"), 0);
    EXPECT_EQ(log.lines.back(), "write Bus busparam \"3\"");
    EXPECT_EQ(get("Bus", "tslot"), "1234");

    // A rate without any stored value selects no set.
    ASSERT_EQ(LogDeviceDelValue("Bus", "baudrate"), 0);
    // Without a baudrate there is nothing to pick a set with, so the call fails and the profile
    // stays at "3".
    EXPECT_NE(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "1"), 0);
    EXPECT_EQ(get("Bus", "busparam"), "3");
}

// One call asks whether a set exists and the other applies it. They must agree for every pair,
// because a page may use the first to decide what the second is asked to do.
TEST_F(StoreTest, ProfileCollectionExistsAgreesWithEnumSetProfile) {
    makeDevice("Bus", "L2", "*KVRB150");
    int found = 0;
    for (const char* profile : {"0", "1", "2"}) {
        // The range runs through "9", which is no rate, and beyond the last code "12", so that
        // both calls also have to say no.
        for (int rate = 0; rate <= 13; ++rate) {
            const std::string r = std::to_string(rate);
            const std::string path = std::string("busparam\\") + profile + "\\baudrate";
            const bool exists = KVCF_ProfileCollectionExists("L2", path.c_str(), r.c_str()) == 0;
            set("Bus", "baudrate", r);
            const bool applies = KVCF_LogDeviceEnumSetProfile("Bus", "busparam", profile) == 0;
            EXPECT_EQ(exists, applies) << profile << " at " << r;
            // A bool counts as 0 or 1, so this adds up the sets that exist.
            found += exists;
        }
    }
    // The sum keeps the loop from passing on two calls that agree by always refusing.
    EXPECT_EQ(found, 12 + 12 + 7);
    // The path also takes the other name of a profile, "STD". Refused are a rate the profile
    // lacks, the user-defined profile, which has no sets, and a network without bus profiles.
    EXPECT_EQ(KVCF_ProfileCollectionExists("L2", "busparam\\STD\\baudrate", "3"), 0);
    EXPECT_NE(KVCF_ProfileCollectionExists("L2", "busparam\\2\\baudrate", "8"), 0);
    EXPECT_NE(KVCF_ProfileCollectionExists("L2", "busparam\\3\\baudrate", "3"), 0);
    EXPECT_NE(KVCF_ProfileCollectionExists("MPI", "busparam\\0\\baudrate", "3"), 0);
}

TEST_F(StoreTest, RateOnMpiAndPpiIsStoredAsItsProfile) {
    struct Row {
        const char *cpType, *board, *offered, *refused;
    };
    // Each row has one rate its device offers and one it does not, and the same code can be both:
    // "7" is valid on MPI with the one board and refused on PPI with the other.
    for (const Row& r : {Row{"MPI", "*KVRB140", "7", "11"}, Row{"PPI", "*KVRB141", "3", "7"}}) {
        SCOPED_TRACE(r.cpType);
        makeDevice("Dev", r.cpType, r.board);
        ChangeLog log;
        ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Dev", "baudrate", r.offered), 0);
        // Exactly one write is expected, so no bus times may be stored along with the rate on
        // these networks.
        EXPECT_EQ(log.lines,
                  std::vector<std::string>{std::string("write Dev baudrate \"") + r.offered + "\""});
        EXPECT_NE(KVCF_LogDeviceEnumSetProfile("Dev", "baudrate", r.refused), 0);
        EXPECT_EQ(get("Dev", "baudrate"), r.offered);
    }
}

// A rate is valid for a device when its network type and its board both have it: the lists the
// pages see, the check and the profile call agree on every rate of every network and board.
TEST_F(StoreTest, RatesAreThoseTheNetworkAndTheBoardBothHave) {
    struct Row {
        const char *cpType, *board;
        std::vector<std::string> rates;
    };
    // Includes "9", which none of the rows has, so an unknown code is tried on each device as
    // well.
    const std::vector<std::string> all = {"0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"};
    for (const Row& r :
         {Row{"L2", "*KVRB140", {"0", "1", "2", "3", "4", "5", "6", "7", "12"}},
          Row{"L2", "*KVRB150", {"0", "1", "2", "3", "4", "5", "6", "7", "8", "10", "11", "12"}},
          Row{"MPI", "*KVRB140", {"1", "3", "7"}}, Row{"PPI", "*KVRB140", {"0", "1", "3"}}}) {
        SCOPED_TRACE(std::string(r.cpType) + " " + r.board);
        makeDevice("Dev", r.cpType, r.board);
        // Both list calls have the same signature, so they can be taken in turn through a pointer.
        for (auto* list : {&KVCF_LogDeviceGetAverageEnumList, &KVCF_LogDeviceGetMostSpecializedEnumList}) {
            std::vector<std::string> entries, values;
            list("Dev", "baudrate", entries);
            // Cuts at the first slash, as the unit contains another one: "7/1.5 Mbit/s" gives "7".
            for (const auto& e : entries)
                values.push_back(e.substr(0, e.find('/')));
            EXPECT_EQ(values, r.rates);
        }
        for (const std::string& rate : all) {
            // Being in the row's list is the one measure for both calls below. On L2 with
            // *KVRB140, for example, "7" must pass and "8" must be refused by the check and by the
            // profile call.
            const bool valid = std::find(r.rates.begin(), r.rates.end(), rate) != r.rates.end();
            EXPECT_EQ(LogDeviceCheckValue("Dev", "baudrate", rate.c_str()) == 0, valid) << rate;
            EXPECT_EQ(KVCF_LogDeviceEnumSetProfile("Dev", "baudrate", rate.c_str()) == 0, valid) << rate;
        }
    }
}

TEST_F(StoreTest, SpecialCalculationsDeriveStationTimesAndLeaveTtr) {
    makeDevice("Bus", "L2", "*KVRB150");
    struct Row {
        const char *tqui, *tset, *minTsdr, *maxTsdr, *trdy, *tid1, *tid2;
    };
    // The sum 35 + 2 * tset + tqui gives 37 in the first row and 57 in the second. In the third
    // row MinTsdr 60 exceeds the sum of 37 and becomes tid1, while tid2 takes the sum because
    // MaxTsdr is just 36. For trdy the second row shows tqui + 1 = 21 above MinTsdr 11, and the
    // third shows 59, one below tid1.
    for (const Row& r :
         {Row{"0", "1", "11", "60", "11", "37", "60"}, Row{"20", "1", "11", "60", "21", "57", "60"},
          Row{"0", "1", "60", "36", "59", "60", "37"}}) {
        set("Bus", "tqui", r.tqui);
        set("Bus", "tset", r.tset);
        set("Bus", "MinTsdr", r.minTsdr);
        set("Bus", "MaxTsdr", r.maxTsdr);
        set("Bus", "ttr", "68");
        KVCF_SpezielleBerechnungen("Bus");
        EXPECT_EQ(get("Bus", "trdy"), r.trdy);
        EXPECT_EQ(get("Bus", "tid1"), r.tid1);
        EXPECT_EQ(get("Bus", "tid2"), r.tid2);
        // The rotation time is an input of the user and not a derived value, so it must come
        // through unchanged.
        EXPECT_EQ(get("Bus", "ttr"), "68");
    }
    // Without the bus times nothing is derived.
    makeDevice("Mpi", "MPI", "*KVRB140");
    // An MPI device has none of the times needed. The call must say so with a status and must not
    // store a made-up trdy.
    EXPECT_NE(KVCF_SpezielleBerechnungen("Mpi"), 0);
    EXPECT_EQ(get("Mpi", "trdy"), "<none>");
}

TEST_F(StoreTest, SpecialCalculationsReadTheTimesAsTheSpinEditTakesThem) {
    makeDevice("Bus", "L2", "*KVRB150");
    struct Row {
        const char* tqui; // as typed into the spin edit and stored
        const char* tid1; // nullptr: not a time, the derived times stay
    };
    // The text is read with the C prefixes: "0x1" is 1 and gives 37 + 1 = 38, and "010" is octal 8
    // and gives 45. A blank after the number does no harm. Negative, empty and non-numeric texts
    // are refused, and so is 32.
    for (const Row& r : {Row{"0x1", "38"}, Row{"010", "45"}, Row{"5 ", "42"}, Row{"-3", nullptr},
                         Row{"", nullptr}, Row{"x", nullptr}, Row{"32", nullptr}}) {
        SCOPED_TRACE(std::string("tqui '") + r.tqui + "'");
        set("Bus", "tqui", "0");
        set("Bus", "tset", "1");
        set("Bus", "MinTsdr", "11");
        set("Bus", "MaxTsdr", "60");
        // Every row first derives the times from valid values, so tid1 is known to be 37. A
        // refused tqui must leave exactly that number behind.
        ASSERT_EQ(KVCF_SpezielleBerechnungen("Bus"), 0);
        ASSERT_EQ(get("Bus", "tid1"), "37");
        set("Bus", "tqui", r.tqui);
        EXPECT_EQ(KVCF_SpezielleBerechnungen("Bus") == 0, r.tid1 != nullptr);
        EXPECT_EQ(get("Bus", "tid1"), r.tid1 != nullptr ? r.tid1 : "37");
    }
}

// ---- checks ----

TEST_F(StoreTest, CheckValueAgainstTheDefinition) {
    makeDevice("Adapter", "PPI", "*KVRB140");
    makeDevice("Cable", "PPI", "*KVRB141");
    makeDevice("Bus", "L2", "*KVRB150");
    struct Row {
        const char *device, *parameter, *value;
        bool ok;
    };
    // The limits depend on the board and the network, so port "255" passes for one PPI device and
    // fails for the other. Words are accepted where the definition knows them, "std" in any case
    // and "max" for ttr. A parameter the catalog does not know is not checked and passes.
    for (const Row& r :
         {Row{"Adapter", "ComPort", "255", true}, Row{"Cable", "ComPort", "255", false},
          Row{"Bus", "Device", "255", false}, Row{"Cable", "ComPort", "2", true},
          Row{"Cable", "ComPort", "0", false}, Row{"Bus", "ts_adr", "126", true},
          Row{"Bus", "ts_adr", "127", false}, Row{"Bus", "ts_adr", "-1", false},
          Row{"Bus", "ts_adr", "12x", false}, Row{"Bus", "baudrate", "11", true},
          Row{"Cable", "baudrate", "11", false}, Row{"Bus", "busparam", "std", true},
          Row{"Bus", "ttr", "max", true}, Row{"Bus", "ttr", "0", false}, Row{"Bus", "DP_MODE", "TRUE", true},
          Row{"Bus", "DP_MODE", "yes", false}, Row{"Bus", "anything_unknown", "what", true}}) {
        EXPECT_EQ(LogDeviceCheckValue(r.device, r.parameter, r.value) == 0, r.ok)
            << r.device << " " << r.parameter << "=" << r.value;
    }
}

// ---- framework helpers ----

TEST_F(StoreTest, BoardAttributesAndTemplates) {
    char buffer[260];
    unsigned long length = sizeof buffer;
    ASSERT_EQ(KVCF_GetBoardAttribute("*KVRB150", "SupportAddressChk", buffer, &length), 0);
    EXPECT_STREQ(buffer, "true");
    // The length now holds the size of the last result, so the full capacity is given again before
    // each call.
    length = sizeof buffer;
    EXPECT_NE(KVCF_GetBoardAttribute("*KVRB141", "L4_PPI_DPT_DRIVER", buffer, &length), 0);
    length = sizeof buffer;
    EXPECT_NE(KVCF_GetBoardAttribute("*NOBOARD", "Alias", buffer, &length), 0);

    EXPECT_NE(TemplateExists("DefaultLogDevices", "No such template", 0), 0);
    char n[260], d[260];
    unsigned long nl = 260, dl = 260;
    ASSERT_EQ(TemplateGetEnumValue("DefaultLogDevices", "PC Adapter(PROFIBUS)", 0, n, &nl, d, &dl), 0);
    // The network type leads the template, so a reader who goes by index meets it before the
    // values that depend on it.
    EXPECT_STREQ(n, "CP_TYPE");
    EXPECT_STREQ(d, "L2");
}

TEST_F(StoreTest, SpecialValuesAndRegistryHelpers) {
    ASSERT_EQ(KVCF_SpecialSetValue("LoadDefault", "true"), 0);
    char buffer[260];
    unsigned long length = sizeof buffer;
    ASSERT_EQ(KVCF_SpecialGetValue("LoadDefault", buffer, &length), 0);
    EXPECT_STREQ(buffer, "true");
    std::string text;
    // Reading the same value through the plain registry helper shows under which key the special
    // values are kept.
    ASSERT_EQ(K4RegGetValue("SOFTWARE\\Korvant\\Norix\\KVCF", "LoadDefault", text), 0);
    EXPECT_EQ(text, "true");
    // Setting an empty text stores an empty value and does not delete it: the read that follows
    // succeeds and returns "".
    ASSERT_EQ(KVCF_SpecialSetValue("LoadDefault", ""), 0);
    ASSERT_EQ(K4RegGetValue("SOFTWARE\\Korvant\\Norix\\KVCF", "LoadDefault", text), 0);
    EXPECT_EQ(text, "");

    set("Dev", "ts_adr", "9");
    ASSERT_EQ(KVCF_RegGetValue("Dev", "ts_adr", text), 0);
    EXPECT_EQ(text, "9");
    std::string name, data;
    ASSERT_EQ(K4RegEnumValue((std::string(kDevicesKey) + "\\Dev").c_str(), 0, name, data), 0);
    EXPECT_EQ(name, "ts_adr");
    EXPECT_NE(K4RegEnumValue((std::string(kDevicesKey) + "\\Dev").c_str(), 1, name, data), 0);
    // A top-level key and an empty path must both be refused, since deleting either would take far
    // more than one device along.
    EXPECT_NE(K4RegDelKey("SOFTWARE"), 0);
    EXPECT_NE(K4RegDelKey(""), 0);
}

TEST_F(StoreTest, ValuesStoredAsDwordsReadAsDecimalText) {
    // A value set with "k4reg set ... --type dword" or by another tool is a REG_DWORD.
    set("Typed", "CP_TYPE", "L2");
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kDevicesKey) + "\\Typed").c_str(), 0,
                            KEY_ALL_ACCESS, &key),
              0);
    // The second number is above 2147483647, the largest signed 32-bit value, so it reads as
    // "4000000000" only if the value is treated as unsigned.
    const DWORD address = 31, big = 4000000000u;
    ASSERT_EQ(RegSetValueExA(key, "ts_adr", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&address), 4), 0);
    ASSERT_EQ(RegSetValueExA(key, "tslot", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&big), 4), 0);
    RegCloseKey(key);
    EXPECT_EQ(get("Typed", "ts_adr"), "31");
    EXPECT_EQ(get("Typed", "tslot"), "4000000000");
    std::string text;
    ASSERT_EQ(KVCF_RegGetValue("Typed", "ts_adr", text), 0);
    EXPECT_EQ(text, "31");
    char name[260], data[260];
    unsigned long nl = sizeof name, dl = sizeof data;
    // CP_TYPE was written first and has index 0, so ts_adr has index 1. The enumeration must turn
    // the number into text just as the single read does.
    ASSERT_EQ(KVCF_LogDeviceGetEnumValue("Typed", nullptr, 1, name, &nl, data, &dl), 0);
    EXPECT_STREQ(name, "ts_adr");
    EXPECT_STREQ(data, "31");
    EXPECT_EQ(LogDeviceCheckValue("Typed", "ts_adr", get("Typed", "ts_adr").c_str()), 0);
}

TEST_F(StoreTest, FailureSwitchStopsTheNamedCall) {
    makeDevice("Bus", "L2", "*KVRB150");
    makeDevice("Other", "L2", "*KVRB150");
    set("Bus", "baudrate", "3");
    set("Other", "baudrate", "3");
    // The switch names a call, what the call works on and the status to return. From then on the
    // matching call returns that status and writes nothing.
    K4StoreSetFailure("KVCF_LogDeviceEnumSetProfile", "Bus", 1013);
    ChangeLog log;
    EXPECT_EQ(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "0"), 1013);
    EXPECT_TRUE(log.lines.empty());
    // The switch is bound to "Bus", so the same call for another device does its normal work.
    EXPECT_EQ(KVCF_LogDeviceEnumSetProfile("Other", "busparam", "0"), 0);

    // The name may also be that of a parameter: reading baudrate fails while busparam of the same
    // device can still be read.
    K4StoreSetFailure("LogDeviceGetValue", "baudrate", 5);
    std::string v;
    EXPECT_EQ(LogDeviceGetValue("Other", "baudrate", v), 5);
    EXPECT_EQ(LogDeviceGetValue("Other", "busparam", v), 0);
    // An asterisk matches whatever the call works on, so the read that has just succeeded now
    // fails.
    K4StoreSetFailure("LogDeviceGetValue", "*", 2);
    EXPECT_EQ(LogDeviceGetValue("Other", "busparam", v), 2);
    // Status 0 takes a switch back. Each one is removed under the name it was set with, and both
    // must be gone for the last read to succeed.
    K4StoreSetFailure("LogDeviceGetValue", "*", 0);
    K4StoreSetFailure("LogDeviceGetValue", "baudrate", 0);
    EXPECT_EQ(LogDeviceGetValue("Other", "baudrate", v), 0);
}

struct LocaleCase {
    // Empty when LC_ALL is to stay as the fixture left it, and the row then tests LANG alone.
    const char* lcAll;
    const char* lang;
    char letter;
};

void PrintTo(const LocaleCase& c, std::ostream* os) {
    if (*c.lcAll)
        *os << "LC_ALL " << c.lcAll << " over ";
    *os << "LANG " << c.lang << " gives " << c.letter;
}

class Language : public StoreTest, public ::testing::WithParamInterface<LocaleCase> {};

// The variables are set before the first store call of the test, and the letter starts at 0, which
// is no valid answer.
TEST_P(Language, FromTheLocale) {
    if (*GetParam().lcAll)
        m_env.set("LC_ALL", GetParam().lcAll);
    m_env.set("LANG", GetParam().lang);
    char letter = 0;
    ASSERT_EQ(GetLanguage(letter), 0);
    EXPECT_EQ(letter, GetParam().letter);
}

// The language part decides and the country does not: de_DE and de_AT both give 'A'. Locales
// without a language of their own here, such as "C" and nl_NL, fall back to 'B', the letter of
// English. In the last row LC_ALL wins over LANG.
INSTANTIATE_TEST_SUITE_P(Table, Language,
                         ::testing::Values(LocaleCase{"", "de_DE.UTF-8", 'A'},
                                           LocaleCase{"", "en_GB.UTF-8", 'B'}, LocaleCase{"", "fr_FR", 'C'},
                                           LocaleCase{"", "es_ES.UTF-8", 'D'}, LocaleCase{"", "it_IT", 'E'},
                                           LocaleCase{"", "C", 'B'}, LocaleCase{"", "nl_NL", 'B'},
                                           LocaleCase{"de_AT.UTF-8", "fr_FR", 'A'}));

TEST_F(StoreTest, LanguageSettingWinsOverTheLocale) {
    m_env.set("LANG", "de_DE.UTF-8");
    // The setting is given as a small "c" and must come back as the capital letter, although LANG
    // asks for German.
    ASSERT_TRUE(setUserText("SOFTWARE\\Korvant\\Norix", "Language", "c"));
    char letter = 0;
    ASSERT_EQ(GetLanguage(letter), 0);
    EXPECT_EQ(letter, 'C');

    // The same setting as the default value of the subkey "Language".
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\Korvant\\Norix", 0, KEY_ALL_ACCESS, &key), 0);
    // The value has to go before the subkey is written, so that the next answer can come from the
    // subkey alone.
    ASSERT_EQ(RegDeleteValueA(key, "Language"), 0);
    RegCloseKey(key);
    ASSERT_TRUE(setUserText("SOFTWARE\\Korvant\\Norix\\Language", "", "E"));
    ASSERT_EQ(GetLanguage(letter), 0);
    EXPECT_EQ(letter, 'E');
}

TEST_F(StoreTest, PortListFromTheMachinesSerialPorts) {
    namespace fs = std::filesystem;
    m_env.fakeSerialPorts();
    const fs::path sys = m_dir + "/sys/class/tty";
    const fs::path dev = m_dir + "/dev";
    // Builds one port in the imitated system folders: an entry below sys/class/tty, with a
    // "device" folder and a "type" file if wanted, and a file below dev whose permissions decide
    // whether it can be opened.
    auto tty = [&](const std::string& name, const char* type, bool device, bool openable) {
        fs::create_directories(sys / name);
        if (device)
            fs::create_directories(sys / name / "device");
        if (type != nullptr)
            std::ofstream(sys / name / "type") << type;
        std::ofstream(dev / name) << "";
        fs::permissions(dev / name,
                        openable ? fs::perms::owner_read | fs::perms::owner_write : fs::perms::none);
    };
    tty("ttyS0", "4", true, true);
    tty("ttyS1", "0", true, true); // placeholder without hardware
    tty("ttyUSB0", nullptr, true, true);
    tty("ttyACM0", nullptr, true, false);
    // A terminal without a "device" folder is no serial port and must not appear in either list.
    tty("tty1", nullptr, false, true);
    std::vector<std::string> list;
    const K4STATUS st = GetPortList(list, 0);
    // The port combo boxes read the same map with the registry helper, kernel name to port name.
    std::vector<std::string> map;
    // Walks the map by index until the helper fails, in the same way as for the values of a
    // device.
    for (unsigned long i = 0;; ++i) {
        std::string name, data;
        if (K4RegEnumValue("Hardware\\DeviceMap\\SerialComm", i, name, data) != 0)
            break;
        map.push_back(name + "=" + data);
    }
    // The roots are removed before the first ASSERT, which would leave the test early if it
    // failed.
    m_env.unset("K4_SYSFS_ROOT");
    m_env.unset("K4_DEV_ROOT");
    ASSERT_EQ(st, 0);
    // Port numbers are given without gaps: the placeholder ttyS1 uses none up, so ttyUSB0 becomes
    // COM2.
    EXPECT_EQ(map, (std::vector<std::string>{"\\Device\\ttyS0=COM1", "\\Device\\ttyUSB0=COM2",
                                             "\\Device\\ttyACM0=COM3"}));
    const bool root = ::geteuid() == 0; // root opens everything: no "*" marker then
    EXPECT_EQ(list,
              (std::vector<std::string>{"COM1,#ttyS0 (serial port)", "COM2,ttyUSB0 (USB serial adapter)",
                                        std::string("COM3,") + (root ? "" : "*") + "ttyACM0 (USB modem)"}));
    // With 1 as the second argument the call fails, and it must also empty the list filled by the
    // call before.
    EXPECT_NE(GetPortList(list, 1), 0);
    EXPECT_TRUE(list.empty());
}

} // namespace

#include "AddOnProbe.h"

namespace {

// The test modules live outside the folders the loader searches: a device entry naming one must
// not load it into a real sheet. The tests find them through the library path.
class AddOnPath {
public:
    // Naming the folder in the constructor lets a test choose the moment from which its modules
    // can be found, by where it declares the object.
    AddOnPath() { m_variables.set("LD_LIBRARY_PATH", K4_STORE_TESTLIB_DIR); }

private:
    k4test::Variables m_variables;
};

// The probe is handed over in place of a property sheet, and the module's entry counts its calls
// and keeps the page name there. That shows the call really arrived, with the right arguments.
TEST_F(StoreTest, AddOnModuleAddsItsPage) {
    AddOnProbe probe;
    EXPECT_EQ(KVCF_DLL_AddPage("K4TSTPGX.DLL", "RemotePage", &probe), K4_STORE_MOD_NOT_FOUND)
        << "a test module in a folder the loader searches";
    // The same call has just failed without this object, which proves that the module is found
    // through the path set here and not in a folder searched anyway.
    const AddOnPath path;
    ASSERT_EQ(KVCF_DLL_AddPage("K4TSTPGX.DLL", "RemotePage", &probe), 0);
    EXPECT_EQ(probe.calls, 1);
    EXPECT_STREQ(probe.page, "RemotePage");
    // The module stays loaded while its pages may live.
    EXPECT_NE(GetModuleHandleA("K4TSTPGX.DLL"), nullptr);
    // The module name is matched without regard to case, and a module already loaded can add
    // further pages.
    ASSERT_EQ(KVCF_DLL_AddPage("k4tstpgx.dll", "Second", &probe), 0);
    EXPECT_EQ(probe.calls, 2);

    EXPECT_EQ(KVCF_DLL_AddPage("K4NOSUCH.DLL", "Page", &probe), K4_STORE_MOD_NOT_FOUND);
    // The two failures are told apart: the first module does not exist, while the second can be
    // loaded but lacks the page entry.
    EXPECT_EQ(KVCF_DLL_AddPage("K4TSTNOX.DLL", "Page", &probe), K4_STORE_PROC_NOT_FOUND);
    EXPECT_EQ(probe.calls, 2);

    K4StoreShutdown();
    // Stopping the store releases the modules it held. Code of a page must not run after that.
    EXPECT_EQ(GetModuleHandleA("K4TSTPGX.DLL"), nullptr);
}

TEST_F(StoreTest, AddOnModulesAreNamedNeverGivenAsPaths) {
    // The names come from device entries, which an imported registry file may carry: a path
    // there would load any code from anywhere.
    AddOnProbe probe;
    const AddOnPath addOnPath;
    // A load by the plain name comes first, to learn where the real file lies. The paths tried
    // below then lead to an existing module and are refused for their form, not because nothing
    // was there.
    ASSERT_EQ(KVCF_DLL_AddPage("K4TSTPGX.DLL", "Page", &probe), 0);
    char path[4096];
    ASSERT_GT(GetModuleFileNameA(GetModuleHandleA("K4TSTPGX.DLL"), path, sizeof path), 0u);
    // The module is unloaded again, since the check for a null handle in the loop would otherwise
    // fail from the start.
    K4StoreShutdown();
    const std::string dir = std::filesystem::path(path).parent_path().string();
    // The forms tried are a full path, one that goes through "..", relative ones with either kind
    // of slash, and ".." alone.
    for (const std::string& name :
         {std::string(path), dir + "/../lib/K4TSTPGX.DLL", std::string("../lib/K4TSTPGX.DLL"),
          std::string("lib\\K4TSTPGX.DLL"), std::string("..")}) {
        EXPECT_EQ(KVCF_DLL_AddPage(name.c_str(), "Page", &probe), K4_STORE_INVALID_PARAMETER) << name;
        EXPECT_EQ(GetModuleHandleA("K4TSTPGX.DLL"), nullptr) << name;
    }
    // The count is still that of the one load by name, so none of the paths reached the entry.
    EXPECT_EQ(probe.calls, 1);
}

} // namespace

namespace {

TEST_F(StoreTest, WarmReadsSeeAnotherProcessesWriteAtOnce) {
    set("Cached", "baudrate", "3");
    EXPECT_EQ(get("Cached", "baudrate"), "3"); // now held in this process's cache
    // The missing value is asked for as well, so that a remembered "not there" is also put to the
    // test when the child writes tslot.
    EXPECT_EQ(get("Cached", "tslot"), "<none>");
    // The second round matters as much as the first: by then the cache has been filled again after
    // a change, and it must notice the next one too.
    for (const char* rate : {"7", "11"}) {
        const pid_t child = spawn([rate] {
            return LogDeviceSetValue("Cached", "baudrate", rate) == 0 &&
                           LogDeviceSetValue("Cached", "tslot", "300") == 0
                       ? 0
                       : 1;
        });
        ASSERT_EQ(exitCode(child), 0);
        EXPECT_EQ(get("Cached", "baudrate"), rate);
        EXPECT_EQ(get("Cached", "tslot"), "300");
    }
    // A write of this process through the registry directly is seen as well.
    HKEY key = nullptr;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, (std::string(kDevicesKey) + "\\Cached").c_str(), 0,
                            KEY_ALL_ACCESS, &key),
              0);
    // The write goes past the store's own calls, so the store is not told about it. The size 2 is
    // the digit and its closing zero.
    ASSERT_EQ(RegSetValueExA(key, "baudrate", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), 0);
    RegCloseKey(key);
    EXPECT_EQ(get("Cached", "baudrate"), "1");
}

} // namespace

namespace {

TEST_F(StoreTest, FailureSwitchesFromTheEnvironment) {
    makeDevice("Bus", "L2", "*KVRB150");
    set("Bus", "baudrate", "3");
    // Entries are separated by semicolons and read call:name=status. Without a name the switch
    // holds for every use of the call, as for GetPortList. The last two are incomplete and must be
    // passed over without spoiling the valid ones.
    m_env.set("K4_STORE_FAIL", "KVCF_LogDeviceEnumSetProfile:Bus=1013;GetPortList=50;broken;=3");
    // The variable is taken up when the store starts, so the running store is stopped first.
    K4StoreShutdown();
    const K4STATUS profile = KVCF_LogDeviceEnumSetProfile("Bus", "busparam", "1");
    std::vector<std::string> ports;
    const K4STATUS portList = GetPortList(ports, 0);
    // Cleared before the checks, with both results already in hand.
    m_env.unset("K4_STORE_FAIL");
    EXPECT_EQ(profile, 1013);
    EXPECT_EQ(portList, 50);
    // The switched call must not have stored the profile before it returned its status.
    EXPECT_EQ(get("Bus", "busparam"), "<none>");
    makeDevice("Other", "L2", "*KVRB150");
    set("Other", "baudrate", "3");
    EXPECT_EQ(KVCF_LogDeviceEnumSetProfile("Other", "busparam", "1"), 0); // not switched
}

TEST_F(StoreTest, ALockedRegistryMakesCallsWaitThenFailWithoutHarm) {
    set("Locked", "ts_adr", "3");
    EXPECT_EQ(get("Locked", "ts_adr"), "3");
    // No SQLite connection of this process may cross the fork: the child locks the file itself.
    K4StoreShutdown();
    // Closes this process's registry connection before the fork, because SQLite connections must
    // not be carried into a child.
    K4RegistryReset();
    // One pipe for each direction: the child reports that the lock is held, and the parent later
    // tells it to end.
    int toChild[2], toParent[2];
    ASSERT_EQ(::pipe(toChild), 0);
    ASSERT_EQ(::pipe(toParent), 0);
    const std::string file = m_env.registryFile();
    const pid_t pid = ::fork();
    if (pid == 0) {
        // The child takes the exclusive lock and changes every value without committing, so a
        // reader that saw unfinished work would find "garbled".
        sqlite3* db = nullptr;
        char go = 0;
        if (sqlite3_open(file.c_str(), &db) != SQLITE_OK ||
            sqlite3_exec(db, "BEGIN EXCLUSIVE; UPDATE vals SET data = 'garbled';", nullptr, nullptr,
                         nullptr) != SQLITE_OK)
            ::_exit(1);
        [[maybe_unused]] auto w = ::write(toParent[1], "L", 1);
        [[maybe_unused]] auto r = ::read(toChild[0], &go, 1);
        ::_exit(0); // dies inside its transaction
    }
    char locked = 0;
    ASSERT_EQ(::read(toParent[0], &locked, 1), 1);
    // Shortens the time a writer waits for the lock. The reset after it makes the next call open
    // the registry with the new limit.
    m_env.set("K4_REGISTRY_BUSY_MS", "300");
    K4RegistryReset();
    ChangeLog log;
    const auto start = std::chrono::steady_clock::now();
    const K4STATUS st = LogDeviceSetValue("Locked", "ts_adr", "4");
    const auto waited = std::chrono::steady_clock::now() - start;
    // Read while the child still holds its lock, and kept so that the child can be released before
    // anything is judged.
    const std::string during = get("Locked", "ts_adr");
    // Ends the child's wait. It leaves without a commit, and SQLite discards the open transaction.
    [[maybe_unused]] auto w = ::write(toChild[1], "G", 1);
    EXPECT_EQ(exitCode(pid), 0);
    m_env.unset("K4_REGISTRY_BUSY_MS");
    EXPECT_EQ(st, ERROR_BUSY);
    // The limit is 300 ms, and the check asks for 250 to leave room for the rounding of timers.
    EXPECT_GE(waited, std::chrono::milliseconds(250)) << "did not wait";
    // A write that failed must not be reported to observers, who would otherwise show a value that
    // was never stored.
    EXPECT_TRUE(log.lines.empty());
    EXPECT_EQ(during, "3"); // readers go on with the last committed state
    EXPECT_EQ(get("Locked", "ts_adr"), "3");
    // Once the lock is gone the same write succeeds, so the earlier failure has left nothing
    // behind that blocks the store.
    ASSERT_EQ(LogDeviceSetValue("Locked", "ts_adr", "4"), 0);
    EXPECT_EQ(get("Locked", "ts_adr"), "4");
}

TEST_F(StoreTest, ARegistryFileThatIsNoDatabaseGivesStatuses) {
    const std::string path = m_dir + "/not-a-database.db";
    std::ofstream(path) << "This is a text file, not a registry.\n";
    m_env.set("K4_REGISTRY", path);
    // Both the open registry and the running store are dropped, so that the calls below really
    // meet the new file.
    K4RegistryReset();
    K4StoreShutdown();
    std::string v;
    EXPECT_NE(LogDeviceSetValue("Dev", "ts_adr", "1"), 0);
    EXPECT_NE(LogDeviceGetValue("Dev", "ts_adr", v), 0);
    char name[260], data[260];
    unsigned long nl = 260, dl = 260;
    EXPECT_NE(KVCF_LogDeviceGetEnumValue("Dev", nullptr, 0, name, &nl, data, &dl), 0);
    std::ifstream in(path);
    std::string first;
    std::getline(in, first);
    // The file must come through untouched: a path set by mistake may cost a failed call but not
    // the file's contents.
    EXPECT_EQ(first, "This is a text file, not a registry.");
}

} // namespace

namespace {

// Reads a limit from the catalog as a number. A failed read is reported with the parameter and
// attribute, and the test goes on with 0, as the text is then empty.
long descriptor(const char* device, const char* parameter, const char* attribute) {
    std::string text;
    EXPECT_EQ(LogDeviceGetParamDesc(device, parameter, attribute, text), 0) << parameter << " " << attribute;
    return std::strtol(text.c_str(), nullptr, 10);
}

// The limits of the bus times hold what the bus allows and what the pages can show, and every
// bus parameter set, with the times derived from it, passes them.
TEST_F(StoreTest, BusTimeLimitsAgreeWithTheBusAndEverySetPassesThem) {
    makeDevice("Bus", "L2", "*KVRB150");
    // The limits themselves must fit together: the smallest slot time has to leave 15 bit times
    // above the smallest MaxTsdr.
    EXPECT_GE(descriptor("Bus", "tslot", "min"), descriptor("Bus", "MaxTsdr", "min") + 15);
    // The largest tqui and tset together give the largest sum that tid1 can be derived from, and
    // the limit of tid1 must have room for it.
    EXPECT_LE(descriptor("Bus", "tqui", "max") + 2 * descriptor("Bus", "tset", "max") + 35,
              descriptor("Bus", "tid1", "max"));
    // The page shows the product, which may have seven digits at most. With the multiplier 1024
    // the stored maximum can therefore be no more than 9765, shown as 9999360.
    EXPECT_LE(descriptor("Bus", "ttr", "max") * descriptor("Bus", "ttr", "DisplayMultiplier"), 9999999);
    // Response monitoring from 10 ms to 650 s at every rate (bit times / kbit/s = ms).
    const long wdMin = descriptor("Bus", "DP_Watchdog", "min") * 1024;
    const long wdMax = descriptor("Bus", "DP_Watchdog", "max") * 1024;
    for (const double kbps :
         {9.6, 19.2, 45.45, 93.75, 187.5, 500.0, 750.0, 1500.0, 3000.0, 6000.0, 12000.0}) {
        EXPECT_GE(wdMin / kbps, 10.0) << kbps;
        EXPECT_LE(wdMax / kbps, 650000.0) << kbps;
    }
    EXPECT_NE(LogDeviceCheckValue("Bus", "ComPort", "128"), 0);

    // The sets are listed from the catalog file itself, so the loop does not depend on the store's
    // own idea of which sets exist. The last argument lets the parser skip comments in the file.
    std::ifstream in(sourceDir() + "/catalog/busparams.json");
    const auto doc = nlohmann::json::parse(in, nullptr, true, true);
    int sets = 0;
    for (const auto& [profile, rates] : doc["collections"]["L2"]["busparam"].items()) {
        for (const auto& [rate, values] : rates["baudrate"].items()) {
            SCOPED_TRACE("profile " + profile + " rate " + rate);
            set("Bus", "baudrate", rate);
            // The rate is stored just before, because the profile call uses it to pick the set,
            // and it writes the derived times along with the set.
            ASSERT_EQ(KVCF_LogDeviceEnumSetProfile("Bus", "busparam", profile.c_str()), 0);
            // The stored texts are checked as the store would check a user's input, including
            // trdy, tid1 and tid2, which were calculated and do not stand in the set.
            for (const char* name : {"tslot", "MaxTsdr", "MinTsdr", "tset", "tqui", "tgap", "retries", "ttr",
                                     "DP_Watchdog", "trdy", "tid1", "tid2"})
                EXPECT_EQ(LogDeviceCheckValue("Bus", name, get("Bus", name).c_str()), 0)
                    << name << "=" << get("Bus", name);
            ++sets;
        }
    }
    // Twelve sets each for two profiles and seven for the third. The count also fails if the
    // file's structure changes and the loops find nothing.
    EXPECT_EQ(sets, 31);
}

} // namespace
