// "Bus monitor…" of the k4pgpc window on the offscreen platform, against the simulated bus: the
// rate found and the stations live, the offer to take what was found (through the store's checks),
// a port that cannot be used said in the window, and nothing sent.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "host/k4pgpc/GuiBusMonitor.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"
#include "tests/platform/k4onlinx/bussim/BusSimProcess.h"
#include "tests/platform/qt/WhenModal.h"

namespace {

// Runs the bus monitor window against a bus simulated in a separate process and follows the
// findings into the store. A test first points the device's ComDriverName at a port, then builds
// the window, which reports through its table, header, summary and status. Taking the findings
// writes them to the device, where the first test reads them back after the window is gone.
class GuiBusMonitorTest : public ModuleFixture {
protected:
    // A failed read and an empty value both give "", so a comparison with a non-empty text fails
    // in either case.
    static std::string Value(const char* device, const char* name) {
        char data[260] = {};
        unsigned long length = sizeof data;
        return LogDeviceGetValue(device, name, data, &length) == 0 ? std::string(data) : std::string();
    }
    static k4onlinx::BusListener::Settings Quick() {
        k4onlinx::BusListener::Settings s;
        s.dwellMs = 300;
        return s;
    }
};

} // namespace

TEST_F(GuiBusMonitorTest, ShowsTheBusLiveAndTakesTheRateAndTheHighestAddress) {
    BusSimProcess bus({"--rate", "187500", "--masters", "2,5", "--slaves", "20", "--hsa", "63"},
                      (m_dir / "bus.json").string());
    const char* device = "PC Adapter(MPI)"; // made from its template by the store's first start
    ASSERT_EQ(LogDeviceSetValue(device, "ComDriverName", bus.DriverName().c_str()), 0);
    // Starts from a rate other than the simulated one, so the "3" read at the end can only come
    // from the window.
    ASSERT_EQ(LogDeviceSetValue(device, "baudrate", "1"), 0);
    {
        GuiBusMonitor monitor(nullptr, device, 'B', Quick());
        monitor.show();
        // Three rows are the two masters, 2 and 5, and the slave, 20.
        EXPECT_TRUE(QTest::qWaitFor([&] { return monitor.Table()->topLevelItemCount() == 3; }, 10000));
        EXPECT_TRUE(monitor.Header()->text().startsWith("rate 187.5 kbit/s  frames "))
            << monitor.Header()->text().toStdString();
        EXPECT_TRUE(monitor.Status()->text().contains("(nothing is sent)"))
            << monitor.Status()->text().toStdString();
        EXPECT_TRUE(
            QTest::qWaitFor([&] { return monitor.Summary()->text().contains("highest address 63"); }, 15000))
            << monitor.Summary()->text().toStdString();
        ASSERT_TRUE(monitor.TakeButton()->isEnabled());
        // Has to be armed first: TakeFindings does not return until its question is answered.
        WhenModal<QMessageBox>([](QMessageBox* box) { box->accept(); });
        EXPECT_TRUE(monitor.TakeFindings());
        EXPECT_EQ(monitor.TakeOutcome().toStdString(),
                  "Written to \"PC Adapter(MPI)\": baudrate 3, highest_adr 63.");
        monitor.close();
    }
    EXPECT_EQ(Value(device, "baudrate"), "3");
    EXPECT_EQ(Value(device, "highest_adr"), "63");
    // Asked only after the window's scope has ended, so the count covers the listener's whole
    // life.
    EXPECT_EQ(bus.Stop(), 0) << "bytes the window's listener sent";
}

TEST_F(GuiBusMonitorTest, APortThatCannotBeUsedIsSaidInTheWindow) {
    const char* device = "PC Adapter(MPI)";
    // The device name stands for /dev/k4-no-such-port, the path that the message then gives.
    ASSERT_EQ(LogDeviceSetValue(device, "ComDriverName", "\\Device\\k4-no-such-port"), 0);
    GuiBusMonitor monitor(nullptr, device, 'A', Quick());
    EXPECT_TRUE(monitor.Status()->text().startsWith(
        "Die Schnittstelle ist nicht verwendbar: cannot open /dev/k4-no-such-port"))
        << monitor.Status()->text().toStdString();
    EXPECT_FALSE(monitor.TakeButton()->isEnabled());
}
