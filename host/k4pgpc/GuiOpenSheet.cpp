// GuiOpenSheet: one property sheet in a window: at once, or driven by a script with its
// transcript on standard output and the store's writes in it.
#include "host/k4pgpc/GuiOpenSheet.h"

#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/k4pgpc/GuiArguments.h"
#include "host/k4pgpc/GuiShotHost.h"
#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/JsonDocument.h"

int GuiOpenSheet(qthost::QtUiHost& host, GuiDllEntryFn entry, const GuiOpenOptions& o) {
    if (!o.haveScript && o.screenshot.empty()) {
        const int result = entry(nullptr, o.device.c_str(), o.caption.c_str());
        if (result == K4PGPC_NO_SHEET)
            K4PgpcSayNoPages(o.device);
        return result >= 0 ? K4PGPC_OK : K4PGPC_FAILURE;
    }

    std::istringstream file;
    std::istringstream empty;
    std::istream* script = &empty;
    if (o.script == "-") {
        script = &std::cin;
    } else if (o.haveScript) {
        // Read as every file we are handed: a regular file of limited size.
        std::string text, fault;
        if (!k4json::readInputFileText(o.script, text, fault)) {
            std::cerr << "k4pgpc: cannot read the script \"" << o.script << "\": " << fault << "\n";
            return K4PGPC_SCRIPT_ERROR;
        }
        file.str(std::move(text));
        script = &file;
    }
    std::ostringstream quiet;
    std::ostream& out = o.haveScript ? std::cout : quiet;
    // Parsed once here for the number of lines; the runner reads its own copy.
    std::stringstream text;
    text << script->rdbuf();
    std::istringstream counting(text.str());
    std::vector<afx::scenario::Command> commands;
    std::string fault;
    afx::scenario::ParseScript(counting, commands, &fault);

    std::istringstream playing(text.str());
    GuiShotHost adapter(host, commands.size(), o.screenshot, o.desktop);
    afx::scenario::ScenarioRunner runner(playing, out, &adapter);
    if (!runner.Parse())
        return K4PGPC_SCRIPT_ERROR;
    const int observer = K4PgpcObserveStore(runner);
    int sheet = 0;
    const int result =
        runner.Run([&] { return sheet = entry(nullptr, o.device.c_str(), o.caption.c_str()); });
    K4StoreRemoveObserver(observer);
    if (!o.screenshot.empty() && !adapter.Save()) {
        std::cerr << "k4pgpc: no picture saved to \"" << o.screenshot << "\"\n";
        return K4PGPC_FAILURE;
    }
    if (result == afx::scenario::kRunOk && sheet == K4PGPC_NO_SHEET) {
        K4PgpcSayNoPages(o.device);
        return K4PGPC_FAILURE;
    }
    return result == afx::scenario::kRunOk ? K4PGPC_OK : K4PGPC_SCRIPT_ERROR;
}
