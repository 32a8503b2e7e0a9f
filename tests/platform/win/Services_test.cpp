// The smaller services: path mapping, the common program files folder, the event log, locales,
// clocks and ids.
#include "platform/win/EventLog.h"
#include "platform/win/Locale.h"
#include "platform/win/Paths.h"
#include "platform/win/SysInfo.h"
#include "tests/K4TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <ctime>
#include <unistd.h>

namespace {

using k4test::TempDir;

// The tests call the platform services and compare the results with fixed values, mostly after
// setting environment variables that steer the answer. Those variables belong to the whole
// process, so the tests must not run in parallel threads, and overrides are unset again before the
// next test relies on the defaults. Only the clock and id checks need no such setup; they compare
// the services with each other and with the system's own calls.
TEST(PathsTest, WindowsPathsMapOntoThePosixTree) {
    ::setenv("K4_COMMON_FILES", "/opt/k4/share", 1);
    // The drive letter is dropped and the temp folder matches in any case, but the rest keeps its
    // case: c:\temp\x\Y.TRC gives /tmp/x/Y.TRC. Tmpfiles shows that the match needs a whole path
    // component, not just a prefix.
    const struct {
        const char* windows;
        const char* posix;
    } cases[] = {
        {"C:\\Tmp\\", "/tmp/"},
        {"C:\\TMP\\K4FILE", "/tmp/K4FILE"},
        {"c:\\temp\\x\\Y.TRC", "/tmp/x/Y.TRC"},
        {"D:\\Tmpfiles\\a", "/Tmpfiles/a"},
        {"C:\\Program Files\\Common Files\\Korvant\\bin\\X.dll", "/opt/k4/share/Korvant/bin/X.dll"},
        {"C:\\Data\\Trace", "/Data/Trace"},
        {"C:", "/"},
        {"rel\\dir\\file", "rel/dir/file"},
        {"/opt/k4/share\\Korvant\\Automation", "/opt/k4/share/Korvant/Automation"},
        {"/already/posix", "/already/posix"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(K4PosixPath(c.windows), c.posix) << c.windows;
    ::unsetenv("K4_COMMON_FILES");
}

TEST(PathsTest, CommonFilesFolderFromEnvironmentOrInstallation) {
    char buf[MAX_PATH];
    ::setenv("K4_COMMON_FILES", "/srv/common", 1);
    ASSERT_TRUE(SHGetSpecialFolderPathA(nullptr, buf, CSIDL_PROGRAM_FILES_COMMON, FALSE));
    EXPECT_STREQ(buf, "/srv/common");
    EXPECT_FALSE(SHGetSpecialFolderPathA(nullptr, buf, 0x0026, FALSE));
    ::unsetenv("K4_COMMON_FILES");
    // In the build tree the win library sits in <build>/lib, so the folder is <build>/share/k4epmpix.
    char exe[4096];
    const ssize_t n = ::readlink("/proc/self/exe", exe, sizeof exe - 1);
    ASSERT_GT(n, 0);
    const std::string exePath(exe, static_cast<std::size_t>(n));
    const std::string build = exePath.substr(0, exePath.rfind("/bin/"));
    EXPECT_EQ(K4CommonFilesFolder(), build + "/share/k4epmpix");
    // A relative folder would make the trace engine load from wherever the program runs.
    for (const char* relative : {".", "share", "./x"}) {
        ::setenv("K4_COMMON_FILES", relative, 1);
        EXPECT_EQ(K4CommonFilesFolder(), build + "/share/k4epmpix") << relative;
    }
    ::unsetenv("K4_COMMON_FILES");
}

TEST(EventLogTest, ReportsCarrySourceIdAndStrings) {
    TempDir dir;
    ::setenv("K4_EVENT_LOG", dir.file("events.log").c_str(), 1);
    HANDLE h = RegisterEventSourceA(nullptr, "K4TRACE");
    ASSERT_NE(h, nullptr);
    LPCSTR strings[] = {"TraceEngine", "nicht geladen"};
    EXPECT_TRUE(ReportEventA(h, EVENTLOG_ERROR_TYPE, 0, 0xC0000102, nullptr, 2, 0, strings, nullptr));
    EXPECT_TRUE(ReportEventA(h, EVENTLOG_INFORMATION_TYPE, 0, 7, nullptr, 0, 0, nullptr, nullptr));
    EXPECT_TRUE(DeregisterEventSource(h));
    // A closed handle is refused, and the two-line log expected below proves that this call wrote
    // nothing.
    EXPECT_FALSE(ReportEventA(h, EVENTLOG_ERROR_TYPE, 0, 1, nullptr, 0, 0, nullptr, nullptr));
    // Ids are padded to eight hex digits, and the strings follow in order, separated by spaces.
    EXPECT_EQ(dir.read("events.log"), "K4TRACE: 0xC0000102 TraceEngine nicht geladen\nK4TRACE: 0x00000007\n");
    EXPECT_EQ(RegisterEventSourceA(nullptr, ""), nullptr);
    ::unsetenv("K4_EVENT_LOG");
}

TEST(LocaleTest, InstalledLanguagesFollowTheOverride) {
    ::setenv("K4_INSTALLED_LOCALES", "7,1036", 1);
    // A bare entry covers its regional variants: the low ten bits of 0x0407 are 7, which is
    // listed. 1033 is English and counts although the list omits it.
    const struct {
        LANGID lang;
        BOOL installed;
    } cases[] = {{7, TRUE},     {0x0407, TRUE}, {1036, TRUE},   {1033, TRUE},
                 {1034, FALSE}, {1040, FALSE},  {0x0411, FALSE}};
    for (const auto& c : cases)
        EXPECT_EQ(K4LocaleInstalled(c.lang), c.installed) << c.lang;
    EXPECT_TRUE(IsValidLocale(1040, LCID_SUPPORTED));
    EXPECT_FALSE(IsValidLocale(1040, LCID_INSTALLED));
    ::unsetenv("K4_INSTALLED_LOCALES");
    // Without the override English still counts and a language outside the five never does.
    EXPECT_TRUE(K4LocaleInstalled(1033));
    EXPECT_FALSE(K4LocaleInstalled(0x0411));
}

TEST(LocaleTest, UserLanguageFromTheEnvironment) {
    // The region sets the high bits, so de_AT is 3 << 10 | 7 = 0x0C07. Suffixes after a dot or @
    // are ignored, and unknown, malformed or empty values fall back to 0x0409.
    const struct {
        const char* lang;
        LANGID id;
    } cases[] = {{"de_DE.UTF-8", 0x0407}, {"de_AT.UTF-8", 0x0C07}, {"fr_CA", 0x0C0C},
                 {"it_IT@euro", 0x0410},  {"es_ES.UTF-8", 0x0C0A}, {"en_GB", 0x0809},
                 {"ja_JP", 0x0409},       {"C", 0x0409},           {"", 0x0409},
                 {"deu", 0x0409}};
    ::unsetenv("LC_ALL");
    ::unsetenv("LC_MESSAGES");
    for (const auto& c : cases) {
        ::setenv("LANG", c.lang, 1);
        EXPECT_EQ(GetUserDefaultLangID(), c.id) << c.lang;
    }
    ::setenv("LC_ALL", "fr_FR.UTF-8", 1);
    // LANG still holds "deu" from the last case, which alone would give 0x0409, so this value can
    // only come from LC_ALL.
    EXPECT_EQ(GetUserDefaultLCID(), 0x040Cu) << "LC_ALL comes before LANG";
    ::unsetenv("LC_ALL");
}

TEST(SysInfoTest, CountersAndIds) {
    LARGE_INTEGER freq{};
    LARGE_INTEGER a{};
    LARGE_INTEGER b{};
    ASSERT_TRUE(QueryPerformanceFrequency(&freq));
    EXPECT_EQ(freq.QuadPart, 1000000000);
    ASSERT_TRUE(QueryPerformanceCounter(&a));
    // Taken between the two counter reads so that they bracket it. At 10^9 counts per second,
    // dividing by 1000000 gives milliseconds.
    const ULONGLONG tick = GetTickCount64();
    ASSERT_TRUE(QueryPerformanceCounter(&b));
    EXPECT_LE(a.QuadPart, b.QuadPart);
    // Both read the same clock.
    EXPECT_LE(static_cast<LONGLONG>(tick), b.QuadPart / 1000000);
    EXPECT_GE(static_cast<LONGLONG>(tick), a.QuadPart / 1000000);

    EXPECT_EQ(GetCurrentProcessId(), static_cast<DWORD>(::getpid()));
    DWORD other = 0;
    // The join makes the write to other visible before it is compared.
    std::thread([&] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(other, GetCurrentThreadId());
    EXPECT_EQ(GetCurrentThreadId(), GetCurrentProcessId()) << "the test runs on the main thread";

    SYSTEMTIME st;
    GetLocalTime(&st);
    EXPECT_GE(st.wYear, 2024);
    EXPECT_GE(st.wMonth, 1);
    EXPECT_LE(st.wMonth, 12);
    EXPECT_LE(st.wMilliseconds, 999);
}

// Local time is UTC moved by the zone's offset: a zone two hours ahead and one behind, read in the
// same minute (a minute that turns between the reads is read again).
TEST(ClockTest, LocalTimeIsTheZonesOffsetFromUtc) {
    const char* saved = std::getenv("TZ");
    const std::string kept = saved != nullptr ? saved : "";
    for (const auto& [zone, hours] : {std::pair{"<+02>-2", 2}, std::pair{"<-01>1", -1}}) {
        ::setenv("TZ", zone, 1);
        ::tzset();
        SYSTEMTIME utc{}, local{};
        for (int tries = 0; tries < 3; ++tries) {
            GetSystemTime(&utc);
            GetLocalTime(&local);
            if (utc.wMinute == local.wMinute)
                break;
        }
        EXPECT_EQ(local.wMinute, utc.wMinute) << zone;
        EXPECT_EQ((utc.wHour + 24 + hours) % 24, local.wHour) << zone;
        EXPECT_LE(local.wSecond, 59) << zone;
    }
    if (saved != nullptr)
        ::setenv("TZ", kept.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

} // namespace
