// The PPI cable page as a user meets it: when the modem can be used, the placeholder and its
// message on a computer without a port, a new port stored at once with the PPI page's rules run
// again, and what leaving the page stores.
#include <gtest/gtest.h>

#include "tests/panel/k4epmpix/pages/PpiFixture.h"

namespace pages_test {
namespace {

using Lines = std::vector<std::string>;

TEST_F(PpiPagesTest, ModemIsOfferedForSerialPortsAsTheBoardAllows) {
    struct Case {
        const char* templ;
        const char* port;         // stored ComPort
        const char* supportModem; // nullptr: the template's
        bool enabled;
    };
    const Case cases[] = {
        {"PC Adapter(PPI)", "1", nullptr, true},
        {"PC Adapter(PPI)", "255", nullptr, false}, // USB: never with a modem
        {"PC/PPI cable with modem(PPI)", "1", "true", true},
        {"PC/PPI cable with modem(PPI)", "1", "TRUE", false}, // the flag counts only as written
        {"PC/PPI cable with modem(PPI)", "1", "", false},
        {"PC/PPI cable with modem(PPI)", "255", "true", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.templ) + " " + c.port + " " + (c.supportModem ? c.supportModem : "-"));
        MakeDevice(c.templ, {{"ComPort", c.port}, {"UseModem", "true"}});
        if (c.supportModem != nullptr)
            Set("SupportModem", c.supportModem);
        const Transcript t = RunSheet("tab 1\ndump\ntab 0\ncancel\n");
        const std::string modem = t.Find("ctl 1088 ");
        EXPECT_TRUE(Shows(modem, c.enabled ? "enabled=1" : "enabled=0")) << t.Text();
        EXPECT_TRUE(Shows(modem, c.enabled ? "checked=1" : "checked=0")) << modem;
        // Leaving the page stores the box; an unusable modem is stored as not used.
        EXPECT_EQ(Get("UseModem"), c.enabled ? "true" : "false") << t.Text();
    }
}

TEST_F(PpiPagesTest, WithoutAnyPortThePlaceholderAndItsMessage) {
    RemovePorts();
    MakeDevice("PC/PPI cable(PPI)");
    const Transcript t = RunSheet("tab 1\ndump 1089\n");
    EXPECT_TRUE(Shows(t.Find("ctl 1089 "), "items=[\"<keine>\"]")) << t.Text();
    EXPECT_TRUE(Shows(t.Find("ctl 1089 "), "sel=0"));
    const Lines boxes = t.All("msgbox ");
    ASSERT_EQ(boxes.size(), 1u) << t.Text();
    EXPECT_EQ(
        boxes[0].rfind("msgbox caption=\"Warning\" text=\"Ihr PG/PC verfügt über keinen geeigneten lokalen "
                       "Anschluß zum Betrieb des Gerätes 'PC/PPI cable'.\" style=0x4030 help=106",
                       0),
        0u)
        << boxes[0];
}

TEST_F(PpiPagesTest, ANewPortIsStoredAtOnceAndThePpiRulesRunAgain) {
    AddTty("ttyUSB0");
    MakeDevice("PC Adapter(PPI)", {{"MultiMasterNetwork", "true"}});
    // Cancelled afterwards: the port stays stored. The PPI page applies its rules again; the
    // driver they choose reaches the store only when that page is left or accepted.
    const Transcript t = RunSheet("tab 1\nselect 1089 COM2\ncancel\n");
    EXPECT_EQ(Writes(t), (Lines{Written("ComPort", "2"), Written("ComDriverName", "\\\\Device\\\\ttyUSB0")}))
        << t.Text();
    EXPECT_EQ(Get("ComPort"), "2");
}

TEST_F(PpiPagesTest, AConfiguredPortStaysWhenTheComputerOffersNone) {
    // No serial port (or a port list that cannot be read for a moment): the box shows USB, or the
    // placeholder "<keine>" where the cable has no USB. Neither stands for the configured COM2:
    // a look, leaving the page and OK keep it, and it shows again once the port is back.
    struct Case {
        const char* name;
        const char* templ;
        bool failPortList; // else no ports at all
        const char* script;
        const char* shown;
    } const cases[] = {
        {"USB only, a look and Cancel", "PC Adapter(PPI)", false, "tab 1\ndump 1089\ncancel\n", "USB"},
        {"USB only, leaving and OK", "PC Adapter(PPI)", false, "tab 1\ndump 1089\ntab 0\nok\n", "USB"},
        {"port list unreadable", "PC Adapter(PPI)", true, "tab 1\ndump 1089\ntab 0\nok\n", "USB"},
        {"placeholder, leaving and OK", "PC/PPI cable(PPI)", false, "tab 1\ndump 1089\ntab 0\nok\n",
         "<keine>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RemovePorts();
        MakeDevice(c.templ, {{"ComPort", "2"}, {"ComDriverName", "\\Device\\ttyUSB0"}});
        SetNdi("KVCF_Register#", "0");
        if (c.failPortList) {
            AddTty("ttyUSB0");
            K4StoreSetFailure("GetPortList", "*", 31);
        }
        const Transcript t = RunSheet(c.script);
        K4StoreClearFailures();
        ASSERT_EQ(t.exitCode, 0) << t.Text();
        EXPECT_TRUE(Shows(t.Find("ctl 1089 "), std::string("text=\"") + c.shown + "\"")) << t.Text();
        for (const std::string& w : Writes(t)) {
            EXPECT_EQ(w.find(" ComPort "), std::string::npos) << t.Text();
            EXPECT_EQ(w.find(" ComDriverName "), std::string::npos) << t.Text();
        }
        EXPECT_EQ(Get("ComPort"), "2");
    }
    // With the port back the page shows it again.
    RemovePorts();
    AddTty("ttyS0");
    AddTty("ttyUSB0");
    MakeDevice("PC Adapter(PPI)", {{"ComPort", "2"}});
    EXPECT_TRUE(Shows(RunSheet("tab 1\ndump 1089\n").Find("ctl 1089 "), "text=\"COM2\""));
}

TEST_F(PpiPagesTest, UsbOnTheCableKeepsTheSerialDriverName) {
    MakeDevice("PC Adapter(PPI)");
    const Transcript t = RunSheet("tab 1\nselect 1089 USB\ndump 1088\nok\n");
    EXPECT_EQ(Get("ComPort"), "255") << t.Text();
    EXPECT_EQ(Get("ComDriverName"), "\\Device\\ttyS0");
    EXPECT_TRUE(Shows(t.Find("ctl 1088 "), "enabled=0"));
}

} // namespace
} // namespace pages_test
