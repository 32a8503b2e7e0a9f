// The port combo boxes on a page of their own, against the real store and catalog on a fake
// serial device tree: the ports they offer with their markers, the fall-back choice, the driver
// name that follows the port, USB and the writes at binding, and what a port list element that
// is no port becomes.
#include <filesystem>
#include <fstream>
#include <memory>

#include "panel/k4epmpix/k4CmbBoxComUsbPCAdapetrUSB.h"
#include "panel/k4epmpix/k4CmbBoxComUsbPCPPICableUSB.h"
#include "platform/win/Registry.h"
#include "tests/panel/k4epmpix/controls/ControlsFixture.h"

namespace controls_test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

constexpr UINT IDD_PORTS_TEST = 901;
constexpr int IDC_TEST_PORT = 1040;

enum class Kind { Serial, WithUsb, Adapter, Cable };

// Binds one port box of the given kind in OnInitDialog and lets it write on OK, as the pages do.
class CPortTestPage : public CPropertyPage {
public:
    CPortTestPage(Kind kind, std::string param, bool readOnly = false)
        : CPropertyPage(IDD_PORTS_TEST), m_kind(kind), m_param(std::move(param)) {
        switch (kind) {
        case Kind::Serial:
            m_pBox = std::make_unique<CParamComboBoxComPort>();
            break;
        case Kind::WithUsb: {
            auto p = std::make_unique<CParamComboBoxComUsbPort>();
            p->m_bUsbPossible = TRUE;
            m_pBox = std::move(p);
            break;
        }
        case Kind::Adapter:
            m_pBox = std::make_unique<CParamComboBoxComUsbPCAdapetrUSB>();
            break;
        case Kind::Cable:
            m_pBox = std::make_unique<CParamComboBoxComUsbPCPPICableUSB>();
            break;
        }
        if (auto* p = dynamic_cast<CParamComboBoxComUsbPort*>(m_pBox.get()))
            p->m_bReadOnly = readOnly;
    }
    void DoDataExchange(CDataExchange* pDX) override {
        CPropertyPage::DoDataExchange(pDX);
        DDX_Control(pDX, IDC_TEST_PORT, *m_pBox);
    }
    BOOL OnInitDialog() override {
        CPropertyPage::OnInitDialog();
        m_sRead = m_pBox->Read(kDevice, m_param.c_str());
        return TRUE;
    }
    void OnOK() override {
        if (auto* p = dynamic_cast<CParamComboBoxComUsbPort*>(m_pBox.get()))
            p->Write();
        else
            m_pBox->Write();
        CPropertyPage::OnOK();
    }

    Kind m_kind;
    std::string m_param;
    std::unique_ptr<CParamComboBoxComPort> m_pBox;
    CString m_sRead;
};

std::function<void()> SelectPort(int index) {
    return [index] { EXPECT_EQ(afx::Driver::SelectIndex(IDC_TEST_PORT, index), ""); };
}

class PortTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        K4StoreShutdown();
        m_env.set("K4_CATALOG", sourceDir() + "/catalog");
        m_env.fakeSerialPorts();
        ASSERT_EQ(K4StoreStart(), 0) << K4StoreStartMessage();
    }

    // A serial device of the machine; without a device node this user cannot open it ("*").
    void AddTty(const std::string& name, bool node) {
        const fs::path base = fs::path(m_dir) / "sys/class/tty" / name;
        fs::create_directories(base / "device");
        if (name.rfind("ttyS", 0) == 0)
            std::ofstream(base / "type") << "4\n";
        if (node)
            std::ofstream(fs::path(m_dir) / "dev" / name) << "";
    }

    // Runs the page: checks what the box shows, then the steps, then OK (or Cancel).
    int RunPorts(CPortTestPage& page, const Texts& items, const std::string& shown,
                 std::vector<std::function<void()>> more = {}, bool ok = true) {
        CPropertySheet sheet("Ports");
        sheet.AddPage(&page);
        std::vector<std::function<void()>> steps;
        steps.emplace_back([&] {
            EXPECT_EQ(Items(*page.m_pBox), items);
            EXPECT_EQ(Selected(*page.m_pBox), shown);
        });
        for (auto& step : more)
            steps.push_back(std::move(step));
        steps.emplace_back([ok] { EXPECT_EQ(ok ? afx::Driver::Ok() : afx::Driver::Cancel(), ""); });
        std::size_t next = 0;
        m_host.SetIdleHandler([&](afx::HeadlessHost&) {
            if (next >= steps.size())
                return false;
            steps[next++]();
            return true;
        });
        const int result = static_cast<int>(sheet.DoModal());
        m_host.SetIdleHandler(nullptr);
        EXPECT_EQ(next, steps.size());
        return result;
    }
};

TEST_F(PortTest, ElementsOfThePortListBecomeChoices) {
    struct Case {
        const char* element;
        bool offered;
        const char* number;
        const char* entry;
        bool starred;
    };
    const Case cases[] = {
        {"COM1,#ttyS0 (serial port)", true, "1", "1/#COM1", false},
        {"COM2,*ttyACM0 (USB modem)", true, "2", "2/*COM2", true},
        {"com3,ttyUSB0", true, "3", "3/com3", false},
        {"COM12", true, "12", "12/COM12", false}, // no display part: no marker
        {"Serial4,#x", true, "4", "4/#4", false},
        {"LPT1,printer port", false, "", "", false},
        {"COM,#ttyS0", false, "", "", false},  // no number
        {"COMx,#ttyS0", false, "", "", false}, // letters: no port a driver can open
        {"COM1a,ttyS0", false, "", "", false},
        {",COM1", false, "", "", false},
        {"", false, "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        CString sNumber, sEntry;
        bool bStarred = false;
        EXPECT_EQ(k4port::PortChoice(c.element, sNumber, sEntry, bStarred), c.offered);
        if (c.offered) {
            EXPECT_STREQ(sNumber, c.number);
            EXPECT_STREQ(sEntry, c.entry);
            EXPECT_EQ(bStarred, c.starred);
        }
    }
    EXPECT_STREQ(k4port::InterfaceName("\\Device\\ttyS0"), "\\Device\\ttyS0");
    EXPECT_STREQ(k4port::InterfaceName("\\DEVICE\\ttyS0"), "\\DEVICE\\ttyS0");
    EXPECT_STREQ(k4port::InterfaceName("ttyUSB0"), "\\Device\\ttyUSB0");
    EXPECT_STREQ(k4port::InterfaceName("Device\\ttyS0"), "\\Device\\Device\\ttyS0");
}

TEST_F(PortTest, SerialPortsWithMarkersAndTheFallBackChoice) {
    AddTty("ttyS0", false);  // COM1, cannot be opened: "*"
    AddTty("ttyS1", true);   // COM2, a real UART: "#"
    AddTty("ttyUSB0", true); // COM3, no marker
    struct Case {
        const char* stored; // nullptr: missing
        const char* shown;
    };
    const Case cases[] = {
        {"1", "*COM1"}, // the user's choice stays, marked
        {"3", "COM3"},
        // A port the computer lacks: the first port without "*" stands in for it, and an OK that
        // did not touch the box keeps the stored one (and its driver name).
        {"7", "#COM2"},
        {"abc", "#COM2"},
        {nullptr, "#COM2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? c.stored : "(missing)");
        LogDeviceDelValue(kDevice, "ComPort");
        MakeDevice("PPI", "*KVRB141", {{"ComDriverName", "\\Device\\old"}});
        if (c.stored)
            Set("ComPort", c.stored);
        CPortTestPage page(Kind::Serial, "ComPort");
        Changes changes;
        EXPECT_EQ(RunPorts(page, {"*COM1", "#COM2", "COM3"}, c.shown), IDOK);
        EXPECT_STREQ(page.m_sRead, c.stored ? c.stored : "");
        EXPECT_EQ(Values(page.m_pBox->m_list), (Texts{"1", "2", "3"}));
        EXPECT_EQ(Get("ComPort"), c.stored ? c.stored : kNone);
        EXPECT_EQ(Get("ComDriverName"), "\\Device\\old");
        EXPECT_EQ(changes.lines, Texts{});
    }
}

TEST_F(PortTest, OnlyAStarredPortIsShownAllTheSame) {
    AddTty("ttyUSB0", false);
    MakeDevice("PPI", "*KVRB141", {{"ComPort", "7"}});
    CPortTestPage page(Kind::Serial, "ComPort");
    EXPECT_EQ(RunPorts(page, {"*COM1"}, "*COM1"), IDOK);
    EXPECT_EQ(Get("ComPort"), "7");
}

TEST_F(PortTest, DriverNameFollowsTheKeptNumberAndIsWrittenOnlyWhenItChanges) {
    AddTty("ttyS0", true);
    AddTty("ttyS1", true);
    // The number of ttyS1 kept as text rather than as a number, as an older registry holds it.
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Korvant\\Norix\\ComPorts", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    const char kept[] = "COM5";
    ASSERT_EQ(RegSetValueExA(h, "ttyS1", 0, REG_SZ, reinterpret_cast<const BYTE*>(kept), sizeof kept),
              ERROR_SUCCESS);
    RegCloseKey(h);
    MakeDevice("PPI", "*KVRB141", {{"ComPort", "5"}, {"ComDriverName", "\\Device\\ttyS1"}});
    CPortTestPage page(Kind::Serial, "ComPort");
    Changes changes;
    EXPECT_EQ(RunPorts(page, {"#COM1", "#COM5"}, "#COM5"), IDOK);
    // Untouched: neither the port nor its driver name is written.
    EXPECT_EQ(changes.lines, Texts{});

    CPortTestPage other(Kind::Serial, "ComPort");
    Changes more;
    EXPECT_EQ(RunPorts(other, {"#COM1", "#COM5"}, "#COM5", {SelectPort(0)}), IDOK);
    EXPECT_EQ(more.lines, (Texts{"write ComPort 1", "write ComDriverName \\Device\\ttyS0"}));
}

TEST_F(PortTest, UsbAdapterStoresWhatItShowsOnOkAndNothingWhenItIsBound) {
    AddTty("ttyS0", true);
    struct Case {
        const char* board;
        bool readOnly;
        Texts items;
        const char* shown;
        Texts okWrites; // binding writes nothing; OK stores what the box shows
    };
    const Case cases[] = {
        // The store accepts "255" for boards with USB: only "USB".
        {"*KVRB111", false, {"USB"}, "USB", {"write Device 255", "write ComDriverName \\Device\\k4ts2usb"}},
        // A board without USB: the serial ports, and the one shown.
        {"*KVRB112", false, {"#COM1"}, "#COM1", {"write Device 1", "write ComDriverName \\Device\\ttyS0"}},
        // The sheet only shows: nothing, not even on OK.
        {"*KVRB111", true, {"USB"}, "USB", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.board) + (c.readOnly ? " read-only" : ""));
        for (const bool ok : {false, true}) {
            MakeDevice("MPI", c.board, {{"Device", "2"}, {"ComDriverName", "\\Device\\old"}});
            CPortTestPage page(Kind::Adapter, "Device", c.readOnly);
            Changes changes;
            EXPECT_EQ(RunPorts(page, c.items, c.shown, {}, ok), ok ? IDOK : IDCANCEL);
            EXPECT_STREQ(page.m_sRead, "2"); // what was stored before
            EXPECT_EQ(changes.lines, ok ? c.okWrites : Texts{});
        }
    }
}

TEST_F(PortTest, PpiCableOffersUsbAndStoresNothingAtBinding) {
    struct Case {
        bool serialPort;
        const char* board;
        bool readOnly;
        Texts items;
        const char* shown;
        Texts bindWrites;
    };
    const Case cases[] = {
        {true, "*KVRB140", false, {"#COM1", "USB"}, "#COM1", {}},
        // No serial port: USB alone stands in for the configured COM1, which stays.
        {false, "*KVRB140", false, {"USB"}, "USB", {}},
        {false, "*KVRB140", true, {"USB"}, "USB", {}},
        // A cable without USB on a computer without ports: nothing to offer, nothing written.
        {false, "*KVRB141", false, {}, kNone, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.board) + (c.serialPort ? " with port" : " without port") +
                     (c.readOnly ? " read-only" : ""));
        fs::remove_all(fs::path(m_dir) / "sys/class/tty");
        fs::create_directories(fs::path(m_dir) / "sys/class/tty");
        if (c.serialPort)
            AddTty("ttyS0", true);
        MakeDevice("PPI", c.board, {{"ComPort", "1"}, {"ComDriverName", "\\Device\\old"}});
        CPortTestPage page(Kind::Cable, "ComPort", c.readOnly);
        Changes changes;
        // Cancelled, so every write seen is one of the binding.
        EXPECT_EQ(RunPorts(page, c.items, c.shown, {}, false), IDCANCEL);
        EXPECT_EQ(changes.lines, c.bindWrites);
        EXPECT_EQ(Get("ComDriverName"), "\\Device\\old");
    }
}

TEST_F(PortTest, UsbAwareWriteGivesEachChoiceItsDriverName) {
    AddTty("ttyS0", true);
    const std::pair<int, Texts> cases[] = {
        {1, {"write Device 255", "write ComDriverName \\Device\\k4ts2usb"}},
        // Device 1 was shown and chosen again: nothing changed.
        {0, {}},
    };
    for (const auto& [item, writes] : cases) {
        SCOPED_TRACE(item);
        MakeDevice("MPI", "*KVRB111", {{"Device", "1"}, {"ComDriverName", "\\Device\\old"}});
        CPortTestPage page(Kind::WithUsb, "Device");
        Changes changes;
        EXPECT_EQ(RunPorts(page, {"#COM1", "USB"}, "#COM1", {SelectPort(item)}), IDOK);
        EXPECT_EQ(changes.lines, writes);
    }
}

} // namespace
} // namespace controls_test
