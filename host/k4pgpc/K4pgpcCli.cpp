// The commands of k4pgpc. Devices are the parameter store's logical devices; `run` loads the
// module by its Windows name as a host does and plays a script against its property sheet.
#include "host/k4pgpc/K4pgpcCli.h"

#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcCheckCommand.h"
#include "host/k4pgpc/K4pgpcEditCommands.h"
#include "host/k4pgpc/K4pgpcListCommand.h"
#include "host/k4pgpc/K4pgpcListenCommands.h"
#include "host/k4pgpc/K4pgpcReportCommand.h"
#include "host/k4pgpc/K4pgpcTransferCommands.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "platform/afx/SessionSignals.h"
#include "platform/afx/afxwin.h"
#include "platform/afx/scenario/ScenarioRunner.h"
#include "platform/k4epaapi/Catalog.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "platform/win/JsonDocument.h"
#include "platform/win/Library.h"
#include "platform/win/Registry.h"
#include "platform/win/SystemKeys.h"

namespace {

// Looks up the first argument of the command line in the table kCommands and calls the function
// found there with the remaining arguments; what it returns becomes the exit code. A command
// answers kUsageError to arguments it cannot take, and K4PgpcCliMain then prints the usage. The
// commands defined here check their arguments before they touch the store. run does the most: it
// parses its script, observes the store, loads the module and lets a ScenarioRunner play against
// the sheet that the module's entry function opens.
constexpr char kEntryName[] = "DllEntryFkt";
// A command's answer to a wrong command line: its usage is printed and the exit code is
// K4PGPC_SCRIPT_ERROR, as for a script error, which prints no usage.
constexpr int kUsageError = K4PGPC_USAGE;

using DllEntryFn = std::int32_t (*)(HWND, LPCSTR, LPCSTR);

// One row of kCommands. `usage` begins with the command's name, since it is printed straight after
// "usage: k4pgpc " and as a line of the overview; `help` gets its last newline from the printing
// code.
struct Command {
    const char* name;
    const char* usage;
    const char* help;
    int (*run)(const std::vector<std::string>& args);
};

// Gives back the exit code as well, so that K4PGPC_USAGE stays a signal inside the program.
int Usage(const Command& command, std::ostream& out) {
    out << "usage: k4pgpc " << command.usage << "\n" << command.help << "\n";
    return K4PGPC_SCRIPT_ERROR;
}

bool StoreReady() {
    return K4PgpcStoreReady();
}

// Messages and the output of show share the scenario runner's way of quoting.
std::string Quote(const std::string& text) {
    return afx::scenario::ScenarioRunner::Quote(text);
}

// The rule a device name breaks (it is one registry key name), or nullptr.
const char* DeviceNameFault(const std::string& device) {
    if (device.empty())
        return "the name is empty";
    // size() counts bytes, so a letter of two bytes in UTF-8 counts twice: 255 bytes pass, 256 do
    // not.
    if (device.size() > 255)
        return "a name has at most 255 characters";
    for (const char c : device) {
        // A backslash separates the keys of a registry path, so such a name would mean a key
        // inside another one.
        if (c == '\\')
            return "a name must not contain a backslash";
        // Where char is signed, a UTF-8 byte such as 0xC3 is negative and would count as a control
        // character without the cast.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            return "a name must not contain control characters";
    }
    return nullptr;
}

int NoSuchDevice(const std::string& device) {
    std::cerr << "k4pgpc: no logical device " << Quote(device) << "\n";
    return K4PGPC_FAILURE;
}

int CmdShow(const std::vector<std::string>& args) {
    if (args.size() != 1)
        return kUsageError;
    if (!StoreReady())
        return K4PGPC_FAILURE;
    const std::string& device = args[0];
    if (!K4PgpcDeviceExists(device))
        return NoSuchDevice(device);
    // Makes the printing callback for one kind of pair. The inner lambda copies `kind`, because
    // the outer call is over by the time it runs; returning true asks for the next pair.
    const auto print = [](const char* kind) {
        return [kind](const char* name, const char* data) {
            std::cout << kind << " " << name << " " << Quote(data) << "\n";
            return true;
        };
    };
    K4StoreForEachPair(
        [&](unsigned long index, char* name, unsigned long* nameLength, char* data,
            unsigned long* dataLength) {
            return KVCF_LogDeviceGetEnumValue(device.c_str(), nullptr, index, name, nameLength, data,
                                              dataLength);
        },
        print("value"));
    // Device entries are a list of their own beside the values, read by another store call, hence
    // the second pass and the other word in front.
    K4StoreForEachPair(
        [&](unsigned long index, char* name, unsigned long* nameLength, char* data,
            unsigned long* dataLength) {
            return LogDeviceGetEnumNdiValue(device.c_str(), index, name, nameLength, data, dataLength);
        },
        print("ndi"));
    return K4PGPC_OK;
}

// setndi: one text written to an existing device by `write`; `what` names it in the error.
int WriteToDevice(const std::vector<std::string>& args,
                  K4STATUS (*write)(const char*, const char*, const char*), const char* what) {
    if (args.size() != 3)
        return kUsageError;
    if (!StoreReady())
        return K4PGPC_FAILURE;
    // Tested before the write so that a mistyped device gives this message instead of a bare
    // status number.
    if (!K4PgpcDeviceExists(args[0]))
        return NoSuchDevice(args[0]);
    const K4STATUS status = write(args[0].c_str(), args[1].c_str(), args[2].c_str());
    if (status != 0) {
        std::cerr << "k4pgpc: " << what << args[1] << " not written (status " << status << ")\n";
        return K4PGPC_FAILURE;
    }
    return K4PGPC_OK;
}

int CmdSetNdi(const std::vector<std::string>& args) {
    return WriteToDevice(args, KVCF_LogDeviceSetNdi, "entry ");
}

int CmdAdd(const std::vector<std::string>& args) {
    // The places are fixed: the option must come second, so "add --template T DEVICE" is a usage
    // error.
    if (args.size() != 3 || args[1] != "--template")
        return kUsageError;
    if (!StoreReady())
        return K4PGPC_FAILURE;
    const std::string& device = args[0];
    const std::string& templ = args[2];
    // The name is judged before the store is asked about it, so the calls below get only a text
    // that can be one key name.
    if (const char* rule = DeviceNameFault(device)) {
        std::cerr << "k4pgpc: " << Quote(device) << " cannot name a logical device: " << rule << "\n";
        return K4PGPC_FAILURE;
    }
    if (K4PgpcDeviceExists(device)) {
        std::cerr << "k4pgpc: the logical device " << Quote(device) << " exists already\n";
        return K4PGPC_FAILURE;
    }
    // This call answers with a status, 0 for found, so the test reads the other way round from
    // K4PgpcDeviceExists above.
    if (TemplateExists(K4_STORE_DEFAULT_TEMPLATES, templ.c_str(), 0) != 0) {
        std::cerr << "k4pgpc: no template " << Quote(templ) << " (k4pgpc templates lists them)\n";
        return K4PGPC_FAILURE;
    }
    // All or nothing: a device with some of its template's values and no DefLogDevice (a kill or a
    // full disk half way) would be listed and opened, and Default could not mend it.
    const K4STATUS status = K4StoreTransaction([&]() -> K4STATUS {
        // Declared outside the copy because the writing callback sets it; after the copy it tells
        // the store's own status of the write that failed.
        K4STATUS failed = K4StoreCreateDevice(device.c_str());
        if (failed != 0) {
            std::cerr << "k4pgpc: " << Quote(device) << " not made (status " << failed << ")\n";
            return failed;
        }
        const bool bCopied = K4StoreForEachPair(
            [&](unsigned long index, char* name, unsigned long* nameLength, char* data,
                unsigned long* dataLength) {
                return TemplateGetEnumValue(K4_STORE_DEFAULT_TEMPLATES, templ.c_str(), index, name,
                                            nameLength, data, dataLength);
            },
            [&](const char* name, const char* data) {
                failed = LogDeviceSetValue(device.c_str(), name, data);
                if (failed != 0)
                    std::cerr << "k4pgpc: " << name << " not written (status " << failed << ")\n";
                // False stops the copy at the first value that cannot be written.
                return failed == 0;
            });
        // The copy can also break off without a failed write, and `failed` is 0 then. Returning
        // that 0 would report success and keep a device with part of its values, so a status other
        // than 0 takes its place.
        if (!bCopied)
            return failed != 0 ? failed : K4_STORE_INVALID_PARAMETER;
        // Written last, and its status is that of the whole transaction: when this entry fails,
        // the copied values go too.
        return KVCF_LogDeviceSetNdi(device.c_str(), "DefLogDevice", templ.c_str());
    });
    if (status != 0) {
        std::cerr << "k4pgpc: " << Quote(device) << " not added (status " << status
                  << "); nothing was written\n";
        return K4PGPC_FAILURE;
    }
    return K4PGPC_OK;
}

int CmdTemplates(const std::vector<std::string>& args) {
    if (!args.empty())
        return kUsageError;
    if (!StoreReady())
        return K4PGPC_FAILURE;
    // The store answers for one named template only; the names come from its catalog.
    const char* env = std::getenv("K4_CATALOG");
    // A variable set to an empty text counts as unset, as in K4PgpcCheckRules::DefaultPath.
    const std::string path = env != nullptr && *env != '\0' ? env : K4StoreDefaultCatalogPath();
    k4store::Catalog catalog;
    std::string error;
    if (!catalog.load(path, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    // Without a list of this name the pointer is null; nothing is printed then and the command
    // still succeeds.
    if (const auto* templates = catalog.templates(K4_STORE_DEFAULT_TEMPLATES)) {
        for (const k4store::Template& templ : *templates) {
            std::string cpType, board;
            for (const auto& [name, value] : templ.values) {
                // Names are compared without regard to case. A template that lacks one of the two
                // leaves that column empty, but the tabs are printed all the same, so the columns
                // keep their places.
                if (strcasecmp(name.c_str(), K4PGPC_CP_TYPE) == 0)
                    cpType = value;
                else if (strcasecmp(name.c_str(), K4PGPC_DEVICE_ID) == 0)
                    board = value;
            }
            std::cout << templ.name << "\t" << cpType << "\t" << board << "\n";
        }
    }
    return K4PGPC_OK;
}

int CmdRun(const std::vector<std::string>& args) {
    if (args.empty())
        return kUsageError;
    const std::string& device = args[0];
    // The sheet's caption is the device's name unless --caption replaces it.
    std::string caption = device, scriptPath;
    bool bOwner = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        // An option at the end of the line without its text fails the `i + 1` test, matches no
        // later branch and ends as a usage error. `++i` steps over the text that was taken, so it
        // is not read as an option itself.
        if (args[i] == "--caption" && i + 1 < args.size())
            caption = args[++i];
        else if (args[i] == "--script" && i + 1 < args.size())
            scriptPath = args[++i];
        else if (args[i] == "--owner")
            bOwner = true;
        else
            return kUsageError;
    }

    // Both streams are declared before the runner, which is given a reference to the chosen one,
    // so they outlive it. Without --script the empty one is played: the sheet opens and gets no
    // commands.
    std::istringstream file;
    std::istringstream empty;
    std::istream* script = &empty;
    if (scriptPath == "-") {
        script = &std::cin;
    } else if (!scriptPath.empty()) {
        // Read as every file we are handed: a folder would run as an empty script, a FIFO hang.
        std::string text, fault;
        if (!k4json::readInputFileText(scriptPath, text, fault)) {
            // The fault is told apart by how its text begins, so this test depends on the wording
            // of readInputFileText and must change with it.
            if (fault.rfind("is a folder", 0) == 0)
                std::cerr << "k4pgpc: the script " << Quote(scriptPath) << " is a folder, not a file\n";
            else
                std::cerr << "k4pgpc: cannot read the script " << Quote(scriptPath) << ": " << fault << "\n";
            return K4PGPC_SCRIPT_ERROR;
        }
        file.str(std::move(text));
        script = &file;
    }
    afx::scenario::ScenarioRunner runner(*script, std::cout);
    // Parsed in full before the store is used and the module loaded, so a script with a mistake
    // ends here and no sheet has been opened.
    if (!runner.Parse())
        return K4PGPC_SCRIPT_ERROR;
    if (!StoreReady())
        return K4PGPC_FAILURE;

    // The observer was registered with `runner`, so each way out from here on must remove it
    // before the function ends; a new early return needs the same call. It stands before the
    // loading of the module, so store accesses made while the module loads can be observed too.
    const int observer = K4PgpcObserveStore(runner);
    // SIGTERM, SIGHUP and SIGINT end the sheet as the end of the session does (result 3).
    afx::SessionSignals::Install();

    HMODULE hModule = K4PgpcLoadModule();
    if (hModule == nullptr) {
        K4StoreRemoveObserver(observer);
        std::cerr << "k4pgpc: cannot load " << K4PGPC_MODULE_NAME << ": " << K4LastLoadError() << "\n";
        return K4PGPC_FAILURE;
    }
    // GetProcAddress knows nothing of the parameters, so DllEntryFn must match the module's
    // function: owner window, device name, caption and a 32-bit result. A wrong type would compile
    // all the same.
    auto entry = reinterpret_cast<DllEntryFn>(GetProcAddress(hModule, kEntryName));
    if (entry == nullptr) {
        K4StoreRemoveObserver(observer);
        FreeLibrary(hModule);
        std::cerr << "k4pgpc: " << K4PGPC_MODULE_NAME << " has no " << kEntryName << "\n";
        return K4PGPC_FAILURE;
    }

    // The owner stands for the host's own window: the sheet disables it while it runs.
    std::unique_ptr<CWnd> owner;
    if (bOwner) {
        owner = std::make_unique<CWnd>();
        owner->CreateEx(0, "#32770", "k4pgpc", WS_OVERLAPPED | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0);
    }
    // Kept apart from `result`, because the two answer different questions: `result` says whether
    // the script went through, `sheet` what the entry function returned.
    int sheet = 0;
    const int result = runner.Run([&]() -> int {
        // Without --owner the sheet gets a null window. The strings are passed as plain pointers
        // into `device` and `caption`, which both live until the function returns.
        sheet = entry(owner ? owner->GetSafeHwnd() : nullptr, device.c_str(), caption.c_str());
        // Asked once the entry function is back, so "owner enabled=1" in the transcript shows that
        // the sheet has released its owner again.
        if (owner)
            runner.Event(std::string("owner enabled=") + (owner->IsWindowEnabled() ? "1" : "0"));
        return sheet;
    });
    // The module is freed last, so its code is still loaded while the owner window is destroyed
    // and the observer removed.
    if (owner)
        owner->DestroyWindow();
    K4StoreRemoveObserver(observer);
    FreeLibrary(hModule);
    // A script error goes first: the missing sheet is reported only when the run itself went
    // through.
    if (result == afx::scenario::kRunOk && sheet == K4PGPC_NO_SHEET) {
        K4PgpcSayNoPages(device); // the transcript ends with result -1: nothing was shown
        return K4PGPC_FAILURE;
    }
    // What the sheet returned does not change the exit code, apart from K4PGPC_NO_SHEET handled
    // above.
    return result == afx::scenario::kRunOk ? K4PGPC_OK : K4PGPC_SCRIPT_ERROR;
}

// The order of the rows is the order of the overview, and the first row with a matching name is
// taken, so names must differ. A new command needs only its row here and its function. Several
// help texts give exit codes as figures and must be kept in step with the constants.
const Command kCommands[] = {
    {"list", "list [--json]",
     "Lists the logical devices: name, CP_TYPE and DeviceID, separated by tabs (a field with a control\n"
     "character written quoted and escaped), or with --json as one JSON array.",
     K4PgpcCmdList},
    {"show", "show DEVICE",
     "Shows the values (\"value NAME \\\"TEXT\\\"\") and device entries (\"ndi ...\") of a device.", CmdShow},
    {"set", "set DEVICE NAME VALUE [--force]",
     "Writes a value of a logical device after the store's check for its network type and board, as\n"
     "import checks; a refused value is named with the rule and what is allowed, and nothing is written\n"
     "(exit code 1). --force writes the value unchecked, for repairs.",
     K4PgpcCmdSet},
    {"setndi", "setndi DEVICE NAME VALUE",
     "Writes a device entry (such as OpenConnection) of a logical device.", CmdSetNdi},
    {"add", "add DEVICE --template TEMPLATE",
     "Creates a logical device with the values of a default template.", CmdAdd},
    {"remove", "remove DEVICE [--force]",
     "Removes a logical device with its values and entries. An access point with an open connection\n"
     "(OpenConnection true) is refused unless --force; a mark left by a run that was killed is cleared.",
     K4PgpcCmdRemove},
    {"export", "export DEVICE [FILE|-]",
     "Writes the access point as a JSON file (standard output without FILE or for -): its values and\n"
     "device entries, network type, board and catalog version (docs/access-point-files.md).",
     K4PgpcCmdExport},
    {"import", "import FILE|- [--as NAME] [--replace]",
     "Creates the access point of a file made by export, under its own name or NAME. Every value is\n"
     "checked for the file's network type and board first; when one is refused, each refused value\n"
     "is listed with its reason and nothing is written. An existing name is refused unless --replace.",
     K4PgpcCmdImport},
    {"rename", "rename DEVICE NEWNAME",
     "Gives an access point a new name; its values, entries and window state go with it.", K4PgpcCmdRename},
    {"duplicate", "duplicate DEVICE [NEWNAME]",
     "Copies an access point; without NEWNAME the copy is named as the window proposes (\"DEVICE (2)\").",
     K4PgpcCmdDuplicate},
    {"check", "check DEVICE [--json]",
     "Checks the stored bus parameters of an access point against the bus rules (docs/check-rules.md):\n"
     "one line per finding with the parameter, its value, the rule, the bound and what to change;\n"
     "--json gives one JSON document. Exit code 0 when nothing is found, 1 otherwise.",
     K4PgpcCmdCheck},
    {"report", "report DEVICE [--html FILE|--pdf FILE]",
     "Writes a report of the access point: its values with the pages' labels, the computed times (Ttr,\n"
     "Trdy, Tid1, Tid2), the check's findings, the date and the program version, in the user's language;\n"
     "as HTML on standard output, or in FILE as HTML (--html) or PDF (--pdf). Writes nothing to the store.",
     K4PgpcCmdReport},
    {"listen", "listen DEVICE|PORT [--rate auto|KBPS] [--seconds N] [--json]",
     "Listens on the bus through the access point's serial port (or PORT: /dev/ttyUSB0, COM3), never\n"
     "sending: finds the rate (or takes KBPS) and shows the stations live, refreshed in place on a\n"
     "terminal and as lines otherwise; --json prints one JSON document at the end. Runs N seconds or\n"
     "until Ctrl+C. Exit code 0 when frames were heard, 1 when the port cannot be used, 3 for no\n"
     "traffic, 4 for traffic at no rate (docs/bus-listener.md).",
     K4PgpcCmdListen},
    {"detect", "detect DEVICE [--apply] [--seconds N] [--json]",
     "Runs the network detection by listening on the access point's port and prints what was found:\n"
     "the rate, the highest station address, DP traffic. --apply writes the rate and the highest\n"
     "address through the store's checks in one transaction (refusals listed, nothing half written).\n"
     "Exit codes as for listen.",
     K4PgpcCmdDetect},
    {"templates", "templates", "Lists the default templates: name, CP_TYPE and DeviceID, separated by tabs.",
     CmdTemplates},
    {"run", "run DEVICE [--caption TEXT] [--owner] [--script FILE|-]",
     "Opens the property sheet of DEVICE headless, plays the script (from FILE, or standard input for -) "
     "and\n"
     "prints the transcript; its last line is the sheet's result. --owner gives the sheet an owner window.\n"
     "Exit code 0 when the run went through, 2 for a script error, 1 when the module cannot be loaded\n"
     "or the device has no property pages.",
     CmdRun},
};

// Takes the stream because the same text is the answer to help on standard output and part of the
// error for an unknown command on standard error.
void PrintOverview(std::ostream& out) {
    out << "usage: k4pgpc COMMAND [ARGUMENTS]   (k4pgpc COMMAND --help for one command)\n";
    for (const Command& command : kCommands)
        out << "  " << command.usage << "\n";
}

} // namespace

int K4PgpcCliMain(int argc, char** argv) {
    // Also covers an argc of 0; past this point argv[1] exists.
    if (argc < 2) {
        // No window without the Qt front end: the list is what the window would show first.
        return K4PgpcCmdList({});
    }
    const std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help") {
        PrintOverview(std::cout);
        return K4PGPC_OK;
    }
    // With argc at least 2 the range is valid, and for "k4pgpc list" it is empty: both ends are
    // argv + 2.
    std::vector<std::string> args(argv + 2, argv + argc);
    for (const Command& command : kCommands) {
        if (name != command.name)
            continue;
        // The whole list is searched before the command runs, so "remove X --help" removes
        // nothing. In return no command can be given "--help" or "-h" as a name or a value.
        for (const std::string& arg : args) {
            if (arg == "--help" || arg == "-h") {
                std::cout << "usage: k4pgpc " << command.usage << "\n" << command.help << "\n";
                return K4PGPC_OK;
            }
        }
        const int rc = command.run(args);
        // Only this value brings the usage; a K4PGPC_SCRIPT_ERROR that run returns itself goes out
        // as it is.
        if (rc == kUsageError)
            return Usage(command, std::cerr);
        return rc;
    }
    // Reached only when no row matched, since a match returns from inside the loop.
    std::cerr << "k4pgpc: unknown command " << Quote(name) << "\n";
    PrintOverview(std::cerr);
    return K4PGPC_SCRIPT_ERROR;
}
