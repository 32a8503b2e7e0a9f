// GuiArguments: the command line of k4pgpc's window side: Qt's own options apart from ours, and
// the options of `open`.
#pragma once

#include <string>
#include <vector>

// The usage of the window side, printed for --help and for a wrong `open`.
extern const char kGuiUsage[];

// argv in two: what goes to QApplication (argv[0] and Qt's options with their values) and what is
// ours (argv[0] and the rest), both without a closing nullptr.
struct GuiArguments {
    std::vector<char*> qt;
    std::vector<char*> own;
    bool platformGiven = false; // -platform NAME was among Qt's options
};
GuiArguments SplitGuiArguments(int argc, char** argv);

// The options of `open [DEVICE] ...`.
struct GuiOpenOptions {
    std::string device;
    std::string caption;
    std::string script;
    std::string screenshot;
    std::string boxScreenshot;
    bool haveScript = false;
    bool help = false;
    bool desktop = false;
};
// Reads argv[2..] of `open`; false for an option it does not know or one without its value.
bool ParseOpenOptions(int argc, char** argv, GuiOpenOptions& o);
