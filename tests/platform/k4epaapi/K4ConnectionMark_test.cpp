// The open-connection mark and its holder on a real registry: a mark of a process killed with
// SIGKILL is stale and cleared (with an event), one of a running process or of another program
// is kept, and the reasons for read-only are told apart.
#include "StoreFixture.h"

#include "platform/k4epaapi/K4ConnectionMark.h"
#include "platform/win/Registry.h"

#include <csignal>
#include <fstream>
#include <sstream>
#include <sys/stat.h>

namespace {

// Follows the two device entries that make up an open-connection mark, the mark itself and the
// text naming its holder, through setting, judging and clearing. A child process takes the mark
// and is killed, written holder texts stand for other origins, and K4StoreReadOnlyState must tell
// Held, Stale and Foreign apart. Clearing may succeed for a stale mark alone. The last test covers
// the reasons for read-only that have nothing to do with a mark.
constexpr const char* kDevice = "PC Adapter(PROFIBUS)";

class ConnectionMarkTest : public StoreTest {
protected:
    // The base set-up comes first because it prepares the environment used here, and the event log
    // is named before the store starts, so that its events land in the test's folder.
    void SetUp() override {
        StoreTest::SetUp();
        m_env.set("K4_EVENT_LOG", m_env.file("events.txt"));
        ASSERT_EQ(K4StoreStart(), 0);
    }
    static std::string ndi(const char* entry) {
        std::string v;
        return KVCF_LogDeviceGetNdi(kDevice, entry, v) == 0 ? v : "<none>";
    }
    // The file is read again on each call, so events written since the last look are included.
    // Without a file the result is empty.
    std::string events() const {
        std::ifstream in(m_dir + "/events.txt");
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(ConnectionMarkTest, AMarkOfAKilledHolderIsStaleAndClearedOnce) {
    // The pipe makes the parent wait until the child has tried to set the mark. Without it the
    // state could be read too early.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = spawn([&] {
        const char ok = K4StoreMarkConnection(kDevice) == 0 ? 'y' : 'n';
        if (::write(ready[1], &ok, 1) != 1)
            return 1;
        ::pause();
        return 0;
    });
    char ok = 0;
    ASSERT_EQ(::read(ready[0], &ok, 1), 1);
    ASSERT_EQ(ok, 'y');
    ::close(ready[0]);
    ::close(ready[1]);

    K4ReadOnlyState state = K4StoreReadOnlyState(kDevice);
    EXPECT_EQ(state.mark, K4ConnectionMark::Held);
    EXPECT_EQ(state.holder.pid, holder);
    EXPECT_TRUE(state.ReadOnly());
    // A mark whose holder still runs must survive the attempt to clear it, which the next line
    // confirms.
    EXPECT_EQ(K4StoreClearStaleConnection(kDevice), K4_STORE_MARK_NOT_STALE);
    EXPECT_EQ(ndi(K4_NDI_OPEN_CONNECTION), "true");

    // Killed, and not yet collected (a zombie): its mark no longer has a holder.
    ASSERT_EQ(::kill(holder, SIGKILL), 0);
    siginfo_t info{};
    // WNOWAIT waits for the death but leaves the child uncollected, so its id is still in the
    // process table while the state is judged. The waitpid at the end collects it.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(holder), &info, WEXITED | WNOWAIT), 0);
    state = K4StoreReadOnlyState(kDevice);
    EXPECT_EQ(state.mark, K4ConnectionMark::Stale);
    EXPECT_NE(K4StoreReadOnlyText(state).find("no longer runs"), std::string::npos);

    ChangeLog log;
    EXPECT_EQ(K4StoreClearStaleConnection(kDevice), 0);
    EXPECT_EQ(ndi(K4_NDI_OPEN_CONNECTION), "<none>");
    EXPECT_EQ(ndi(K4_NDI_OPEN_CONNECTION_HOLDER), "<none>");
    EXPECT_FALSE(K4StoreReadOnlyState(kDevice).ReadOnly());
    // Two lines are expected for the two entries that go, the mark and its holder.
    EXPECT_EQ(log.lines.size(), 2u);
    EXPECT_NE(events().find("K4EPAAPI"), std::string::npos) << events();
    EXPECT_NE(events().find(std::to_string(holder)), std::string::npos) << events();
    EXPECT_EQ(K4StoreClearStaleConnection(kDevice), K4_STORE_MARK_NOT_STALE);
    int status = 0;
    ::waitpid(holder, &status, 0);
}

TEST_F(ConnectionMarkTest, OnlyARecordedHolderThatNoLongerRunsMakesAMarkStale) {
    const K4ConnectionHolder self = K4ConnectionHolder::Current();
    // The case with another start time needs a real one to differ from, so a start time of 0 ends
    // the test.
    ASSERT_GT(self.startTime, 0u);
    struct Case {
        const char* label;
        std::string holder; // "" for none
        K4ConnectionMark mark;
    };
    const Case cases[] = {
        {"no holder: another program's mark", "", K4ConnectionMark::Foreign},
        {"a holder text this store cannot read", "pid 17", K4ConnectionMark::Foreign},
        {"this process", self.Text(), K4ConnectionMark::Held},
        {"this id, another start: the id was given again",
         K4ConnectionHolder{self.pid, self.startTime + 1, self.bootId}.Text(), K4ConnectionMark::Stale},
        {"another boot: the machine restarted since",
         K4ConnectionHolder{self.pid, self.startTime, "00000000-0000-0000-0000-000000000000"}.Text(),
         K4ConnectionMark::Stale},
    };
    // Each case writes the mark anew and removes the holder entry first, so that the holder of the
    // case before cannot decide this one.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(KVCF_LogDeviceSetNdi(kDevice, K4_NDI_OPEN_CONNECTION, "TRUE"), 0);
        KVCF_LogDeviceDelNdi(kDevice, K4_NDI_OPEN_CONNECTION_HOLDER);
        if (!c.holder.empty()) {
            ASSERT_EQ(KVCF_LogDeviceSetNdi(kDevice, K4_NDI_OPEN_CONNECTION_HOLDER, c.holder.c_str()), 0);
        }
        EXPECT_EQ(K4StoreReadOnlyState(kDevice).mark, c.mark);
        const K4STATUS cleared = K4StoreClearStaleConnection(kDevice);
        EXPECT_EQ(cleared, c.mark == K4ConnectionMark::Stale ? 0 : K4_STORE_MARK_NOT_STALE);
        // A mark that is kept must also keep its exact text, here the "TRUE" in capitals written
        // above.
        EXPECT_EQ(ndi(K4_NDI_OPEN_CONNECTION), c.mark == K4ConnectionMark::Stale ? "<none>" : "TRUE");
    }
    // Put back by the search that set it: both entries go, and nothing else stays read-only.
    ASSERT_EQ(K4StoreMarkConnection(kDevice), 0);
    ASSERT_EQ(K4StoreUnmarkConnection(kDevice), 0);
    EXPECT_EQ(ndi(K4_NDI_OPEN_CONNECTION), "<none>");
    EXPECT_EQ(ndi(K4_NDI_OPEN_CONNECTION_HOLDER), "<none>");
    // Unmarking a device that has no mark is a success, unlike clearing, which answers
    // K4_STORE_MARK_NOT_STALE.
    EXPECT_EQ(K4StoreUnmarkConnection(kDevice), 0);
    EXPECT_FALSE(K4StoreReadOnlyState(kDevice).ReadOnly());
}

TEST_F(ConnectionMarkTest, TheOtherReasonsForReadOnlyAreNamed) {
    ASSERT_EQ(KVCF_LogDeviceSetNdi(kDevice, K4_NDI_CONFIGURED_BY_XDB, "true"), 0);
    K4ReadOnlyState state = K4StoreReadOnlyState(kDevice);
    EXPECT_TRUE(state.configuredByXdb);
    EXPECT_FALSE(state.storeWriteProtected);
    EXPECT_EQ(K4StoreReadOnlyText(state), "configured by XDB");
    EXPECT_EQ(K4StoreReadOnlyText(K4StoreReadOnlyState("no such device")), "");

    // A write-protected registry (file and folder), seen by an ordinary account.
    K4StoreShutdown();
    // The store and this process's hold on the registry go first, since the side files of SQLite
    // are deleted next and the main file is then protected.
    K4RegistryReset();
    const std::string file = m_env.registryFile();
    for (const std::string& f : {file + "-wal", file + "-shm"})
        ::unlink(f.c_str());
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(m_dir.c_str(), 0555), 0);
    // Permission bits do not stop root, so a root run continues under id 65534. The group is
    // changed before the user, because afterwards the right to do so is gone. Code 90 tells a
    // failed change from a wrong state.
    const pid_t child = spawn([] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0))
            return 90;
        const K4ReadOnlyState s = K4StoreReadOnlyState(kDevice);
        return s.storeWriteProtected && s.configuredByXdb &&
                       K4StoreReadOnlyText(s) == "configured by XDB; the store is write-protected"
                   ? 0
                   : 1;
    });
    // The result is kept until the folder is writable again, as a protected folder could not be
    // emptied after the test.
    const int code = exitCode(child);
    ::chmod(m_dir.c_str(), 0700);
    EXPECT_EQ(code, 0);
}

} // namespace
