// The two pages of the remote PC adapter as a user meets them: the direct and the modem
// connection with what OK stores, the timeout of the network page, and the reminder of the
// adapter's rate switch after Default.
#include <gtest/gtest.h>

#include "tests/panel/k4epmpix/pages/PpiFixture.h"

namespace pages_test {
namespace {

constexpr const char* kRemote = "PC/QS adapter(MPI)";
const std::vector<std::string> kUsbStored = {Written("Device", "255"),
                                             Written("ComDriverName", "\\\\Device\\\\k4ts2usb")};

TEST_F(PpiPagesTest, RemoteConnectionIsDirectOrModemAndOkStoresTheChoice) {
    struct Case {
        const char* device; // stored Device
        const char* script; // on the local-connection page
        bool direct;        // Direct shown checked
        const char* stored; // Device after OK
    };
    const Case cases[] = {
        {"0", "", false, "0"},
        {"2", "", true, "255"},           // the adapter's only choice here is USB
        {"", "", true, "255"},            // unreadable counts as a direct connection
        {"2", "click 1061\n", true, "0"}, // switched to the modem: no local port
        {"0", "click 1062\n", false, "255"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + " / " + c.script);
        MakeDevice(kRemote, {{"Device", c.device}});
        const Transcript t = RunSheet(std::string("tab 1\ndump\n") + c.script + "ok\n");
        ASSERT_EQ(t.exitCode, 0) << t.Text();
        EXPECT_TRUE(Shows(t.Find("ctl 1062 "), c.direct ? "checked=1" : "checked=0")) << t.Text();
        EXPECT_TRUE(Shows(t.Find("ctl 1061 "), c.direct ? "checked=0" : "checked=1")) << t.Text();
        const std::string shownPort = t.Find("ctl 1063 ");
        EXPECT_TRUE(Shows(shownPort, c.direct ? "enabled=1" : "enabled=0")) << shownPort;
        EXPECT_TRUE(Shows(shownPort, "visible=1")) << shownPort;
        EXPECT_TRUE(Shows(shownPort, "items=[\"USB\"]")) << shownPort;
        if (c.direct) {
            EXPECT_TRUE(Shows(shownPort, "focus=1")) << shownPort;
        }
        // The rate box belongs to the adapter's switch: never shown.
        EXPECT_TRUE(Shows(t.Find("ctl 1084 "), "visible=0"));
        EXPECT_TRUE(Shows(t.Find("ctl 1083 "), "visible=0"));
        EXPECT_EQ(Get("Device"), c.stored);
        // OK stores what the page shows, once, and nothing where that is stored already.
        const std::vector<std::string> expected =
            std::string(c.stored) == c.device ? std::vector<std::string>{}
            : std::string(c.stored) == "0"    ? std::vector<std::string>{Written("Device", "0")}
                                              : kUsbStored;
        EXPECT_EQ(Writes(t), expected) << t.Text();
    }
}

TEST_F(PpiPagesTest, RemoteConnectionLookedAtAndCancelledStaysAsItWas) {
    // The port box offers USB only (or the serial ports where the store refuses USB); a look at
    // the page and Cancel must not store what it shows.
    struct Case {
        const char* device;
        bool refuseUsb;
        const char* items;
    } const cases[] = {
        {"0", false, "items=[\"USB\"]"},  // on the modem
        {"2", false, "items=[\"USB\"]"},  // on a serial port the box does not offer
        {"0", true, "items=[\"#COM1\"]"}, // USB refused: the serial ports
        {"2", true, "items=[\"#COM1\"]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.device) + (c.refuseUsb ? ", USB refused" : ""));
        MakeDevice(kRemote, {{"Device", c.device}, {"ComDriverName", "\\Device\\old"}});
        if (c.refuseUsb)
            K4StoreSetFailure("LogDeviceCheckValue", "Device", 13);
        const Transcript t = RunSheet("tab 1\ndump\ntab 0\ncancel\n");
        K4StoreClearFailures();
        EXPECT_TRUE(Shows(t.Find("ctl 1063 "), c.items)) << t.Text();
        EXPECT_EQ(Writes(t), std::vector<std::string>{}) << t.Text();
        EXPECT_EQ(Get("Device"), c.device);
        EXPECT_EQ(Get("ComDriverName"), "\\Device\\old");
    }
}

TEST_F(PpiPagesTest, RemoteNetworkPageOffersTheAdaptersTimeouts) {
    MakeDevice(kRemote);
    const Transcript t = RunSheet("dump 1075\nselect 1075 100 s\nok\n");
    EXPECT_TRUE(Shows(t.Find("ctl 1075 "), "items=[\"10 s\",\"30 s\",\"60 s\",\"100 s\"]")) << t.Text();
    EXPECT_TRUE(Shows(t.Find("ctl 1075 "), "text=\"30 s\""));
    EXPECT_EQ(Writes(t), (std::vector<std::string>{Written("L4_TIMEOUT", "100")}));
}

TEST_F(PpiPagesTest, DefaultRemindsOfTheRateSwitchUnlessTheAdapterIsOnUsb) {
    const std::string hint =
        "msgbox caption=\"Warning\" text=\"Make sure that the switch on the PC/QS adapter is set "
        "to the selected transmission rate. \" style=0x4040 help=61";
    // The template's serial port stays after the reset, also when the local page was shown: its
    // binding stores nothing.
    const std::pair<const char*, bool> cases[] = {{"apply\n", true}, {"tab 1\napply\n", true}};
    for (const auto& [script, reminded] : cases) {
        SCOPED_TRACE(script);
        MakeDevice(kRemote, {{"Device", "0"}});
        const Transcript t = RunSheet(script);
        EXPECT_EQ(!t.Find(hint).empty(), reminded) << t.Text();
    }
}

} // namespace
} // namespace pages_test
