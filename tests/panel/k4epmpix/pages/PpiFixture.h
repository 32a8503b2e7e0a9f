// The setting of the PPI and remote adapter page tests: the page fixture with a fake serial device
// tree (by default one serial port, COM1 on ttyS0), and the main sheet of kDevice run under a script.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "panel/k4epmpix/ShtProps.h"
#include "tests/panel/k4epmpix/pages/PageFixture.h"

namespace pages_test {

class PpiPagesTest : public PageTest {
protected:
    void SetUp() override {
        PageTest::SetUp();
        ::setenv("K4_SYSFS_ROOT", (m_dir / "sys").c_str(), 1);
        ::setenv("K4_DEV_ROOT", (m_dir / "dev").c_str(), 1);
        std::filesystem::create_directories(m_dir / "sys/class/tty");
        std::filesystem::create_directories(m_dir / "dev");
        AddTty("ttyS0");
    }
    void TearDown() override {
        ::unsetenv("K4_SYSFS_ROOT");
        ::unsetenv("K4_DEV_ROOT");
        PageTest::TearDown();
    }

    void AddTty(const std::string& name) {
        const std::filesystem::path base = m_dir / "sys/class/tty" / name;
        std::filesystem::create_directories(base / "device");
        if (name.rfind("ttyS", 0) == 0)
            std::ofstream(base / "type") << "4\n";
        std::ofstream(m_dir / "dev" / name) << "";
    }
    void RemovePorts() {
        std::filesystem::remove_all(m_dir / "sys/class/tty");
        std::filesystem::create_directories(m_dir / "sys/class/tty");
    }

    // The main sheet of kDevice under the script.
    static Transcript RunSheet(const std::string& script) {
        return Run(script, [] {
            CPropSheetProperties sheet(kDevice, kDevice, nullptr, 0);
            return static_cast<int>(sheet.DoModal());
        });
    }

    // The parameter writes of a run, without the remembered page.
    static std::vector<std::string> Writes(const Transcript& t) {
        return t.All(std::string("write ") + kDevice + " ");
    }
};

} // namespace pages_test
