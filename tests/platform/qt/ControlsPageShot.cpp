// Renders the parameter-bound controls' test page in the Qt host to a PNG, for the documentation:
// every control family bound to a parameter of a small PROFIBUS device of the controls' catalog.
// Usage: qt_controls_shot FILE.png [BOX.png]: with BOX.png also the box that a station address out
// of range brings up when the page is left, with its Help button.
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include <QApplication>

#include "platform/afx/Driver.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/qt/QtUiHost.h"
#include "tests/K4TestEnvironment.h"
#include "tests/panel/k4epmpix/controls/ControlsTestPage.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::cerr << "usage: qt_controls_shot FILE.png [BOX.png]\n";
        return 2;
    }
    k4test::Options options;
    options.catalog = k4test::Options::Catalog::Given;
    options.catalogPath = K4_CONTROLS_CATALOG;
    k4test::Environment env;
    if (!env.enter("k4controlsshot", options))
        return 1;
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    int code = 1;
    {
        QApplication app(argc, argv);
        if (K4StoreStart() != 0) {
            std::cerr << K4StoreStartMessage() << "\n";
            return 1;
        }
        const char* device = "TEST(L2)";
        K4StoreCreateDevice(device);
        for (auto [name, value] : {std::pair{"CP_TYPE", "L2"},
                                   {"flag", "true"},
                                   {"choice", "2"},
                                   {"baudrate", "2"},
                                   {"word", "x"},
                                   {"busparam", "1"},
                                   {"ts_adr", "5"}})
            LogDeviceSetValue(device, name, value);
        qthost::QtUiHost host;
        AfxSetUiHost(&host);
        ControlsSetup setup;
        setup.device = device;
        setup.flag = "flag";
        setup.invers = "flag";
        setup.average = "choice";
        setup.baudrate = true;
        setup.list = "word";
        setup.profiles = true;
        setup.spin = "ts_adr";
        CControlsTestPage page(setup);
        CPropertySheet sheet("Controls");
        sheet.AddPage(&page);
        const std::string boxPath = argc == 3 ? argv[2] : "";
        bool boxSaved = boxPath.empty();
        host.SetMessageBoxObserver([&](QWidget* box) {
            if (!boxSaved)
                boxSaved = qthost::QtUiHost::Picture(box).save(QString::fromStdString(boxPath), "PNG");
        });
        int step = 0;
        host.SetStepHandler([&] {
            switch (step++) {
            case 0:
                code = host.Grab(afx::Driver::TopModal(), argv[1]) ? 0 : 1;
                if (!boxPath.empty()) {
                    afx::Driver::Type(IDC_TEST_SPIN_EDIT, "999");
                    afx::Driver::Ok(); // the page does not let the value go: the box, then the page stays
                }
                return true;
            default:
                host.SetStepHandler({});
                afx::Driver::Cancel();
                return true;
            }
        });
        sheet.DoModal();
        if (!boxSaved)
            code = 1;
        AfxSetUiHost(nullptr);
        K4StoreShutdown();
    }
    return code;
}
