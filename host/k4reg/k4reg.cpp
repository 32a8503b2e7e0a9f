// k4reg: the registry from the shell. Lists, reads, writes and deletes keys and values, and moves
// whole trees in and out as JSON. This file: the usage texts and the dispatch to the commands
// (K4regCommands.cpp), which work on the registry through K4regKeys and K4regJson.
#include "host/K4ProgramVersion.h"
#include "host/k4reg/K4regCommands.h"
#include "host/k4reg/K4regKeys.h"

#include <exception>
#include <iostream>
#include <string>
#include <vector>

using namespace k4reg;

namespace {

// Runs the k4reg program: it picks one command function from the command line and turns its
// outcome into an exit code and, on failure, a message on standard error. main lets
// K4AnswerVersion answer first, then deals with a missing command and with requests for help, and
// only after that dispatches by name inside a try block. The help texts and the dispatch are
// separate, so a new command needs a line in kUsage, an entry in kCommandHelp and a branch in
// main.
const char* const kUsage = R"(Usage: k4reg COMMAND ARGUMENTS...

Reads and edits the registry file of K4EPMPIX (K4_REGISTRY, default
$XDG_DATA_HOME/korvant/registry.db).

Commands:
  list KEY                            subkeys (ending in \) and values of KEY
  get KEY NAME                        the data of one value
  set KEY NAME VALUE [--type sz|dword] write a value (creates the key; sz by default)
  delete KEY [NAME]                   delete a value, or the key with all its subkeys
  export [KEY]                        the key (default: both roots) as JSON on standard output
  import FILE                         write the keys and values of a JSON file made by export
  backup FILE                         a consistent copy of the whole registry file into a new FILE
  help [COMMAND]                      this text, or the text of one command

KEY starts with HKLM\, HKEY_LOCAL_MACHINE\, HKCU\ or HKEY_CURRENT_USER\ (or is a root alone);
key and value names ignore case. Use "" as NAME for a key's default value.
Errors go to standard error and end with exit code 1.
)";

// Both pointers refer to string literals, which live as long as the program, so helpOf can hand
// them out without copying.
struct CommandHelp {
    const char* name;
    const char* text;
};

// Being listed here is also what makes COMMAND --help work: main asks helpOf whether it knows the
// name before it treats --help as a request for help.
const CommandHelp kCommandHelp[] = {
    {"list",
     "Usage: k4reg list KEY\n\nPrints the subkeys of KEY, one per line ending in \\, then its values as\n"
     "NAME<TAB>TYPE<TAB>DATA (TYPE REG_SZ, REG_DWORD, REG_BINARY; a DWORD in decimal, binary\n"
     "data in hex). The default value is shown as (default).\n"},
    {"get", "Usage: k4reg get KEY NAME\n\nPrints the data of the value NAME of KEY: text as it is, a DWORD "
            "in decimal,\n"
            "binary data in hex. A missing key or value is an error.\n"},
    {"set",
     "Usage: k4reg set KEY NAME VALUE [--type sz|dword]\n\nWrites the value NAME of KEY, creating the key "
     "and "
     "its parents. --type sz (the\ndefault) stores VALUE as text; --type dword stores a number from 0 to "
     "4294967295,\nwritten in decimal or with 0x in hex.\n"},
    {"delete", "Usage: k4reg delete KEY [NAME]\n\nWith NAME deletes that value of KEY; without it deletes "
               "KEY with all its "
               "subkeys\nand values. A root cannot be deleted.\n"},
    {"export", "Usage: k4reg export [KEY]\n\nPrints KEY (default: HKEY_LOCAL_MACHINE and HKEY_CURRENT_USER) "
               "with all subkeys as\n"
               "JSON:\n"
               "  {\"keys\": [{\"path\": \"HKEY_LOCAL_MACHINE\\\\SOFTWARE\\\\Korvant\",\n"
               "             \"values\": [{\"name\": \"N\", \"type\": \"sz\", \"data\": \"text\"},\n"
               "                        {\"name\": \"D\", \"type\": \"dword\", \"data\": 19200},\n"
               "                        {\"name\": \"B\", \"type\": \"binary\", \"data\": \"00ff\"}],\n"
               "             \"subkeys\": [{\"name\": \"Norix\", \"values\": [...], \"subkeys\": [...]}]}]}\n"
               "The computed key Hardware\\DeviceMap\\SerialComm is not stored and not exported.\n"},
    {"import",
     "Usage: k4reg import FILE\n\nWrites the keys and values of FILE, in the form export prints (\"-\" reads "
     "standard\ninput). Existing values of the same names are replaced, others stay. The whole\n"
     "file is checked first; a file with a fault writes nothing.\n"},
    {"backup",
     "Usage: k4reg backup FILE\n\nCopies the whole registry into the new SQLite file FILE, consistent even "
     "while\nother programs write: it holds every write committed before the copy began, in\nthe file "
     "itself (no -wal or -shm file is needed beside it). An existing FILE is\nnever replaced; FILE is "
     "made readable by this user only (mode 0600). To use the\ncopy, point K4_REGISTRY at it, or put it "
     "in place of registry.db while no\nprogram runs.\n"},
    {"help", "Usage: k4reg help [COMMAND]\n\nPrints the overview, or the text of one command. k4reg COMMAND "
             "--help does "
             "the same.\n"},
};

// Compares the names exactly, including case, and returns null for an unknown one. Callers must
// test for that before printing, as a null text cannot be streamed.
const char* helpOf(const std::string& command) {
    for (const auto& h : kCommandHelp)
        if (command == h.name)
            return h.text;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the arguments are looked at, so a request answered there does not reach the
    // command names below.
    if (K4AnswerVersion(argc, argv, "k4reg"))
        return 0;
    // Drops the program name; after the erase below, args holds just the words that belong to the
    // command.
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        // Usage shown for lack of a command is an error, so it goes to standard error with exit
        // code 1. The same text asked for with help goes to standard output with exit code 0.
        std::cerr << kUsage;
        return kExitError;
    }
    const std::string command = args[0];
    args.erase(args.begin());
    if (command == "--help" || command == "-h" || command == "help") {
        // Only the first word after help is used, and further ones are ignored. An unknown name is
        // an error and does not fall back to the overview.
        if (!args.empty()) {
            const char* text = helpOf(args[0]);
            if (text == nullptr) {
                std::cerr << "k4reg: unknown command '" << args[0] << "'\n";
                return kExitError;
            }
            std::cout << text;
            return kExitOk;
        }
        std::cout << kUsage;
        return kExitOk;
    }
    // Only the word right after the command counts, so `k4reg set KEY NAME --help` stores the text
    // "--help" as the value. For an unknown command the test fails, and the message about the
    // unknown command follows below.
    if (!args.empty() && (args[0] == "--help" || args[0] == "-h") && helpOf(command) != nullptr) {
        std::cout << helpOf(command);
        return kExitOk;
    }
    // The command functions report faults by throwing, so all of them are called inside this
    // block, and each fault ends in one message and exit code 1.
    try {
        if (command == "list")
            return cmdList(args);
        if (command == "get")
            return cmdGet(args);
        if (command == "set")
            return cmdSet(args);
        if (command == "delete")
            return cmdDelete(args);
        if (command == "export")
            return cmdExport(args);
        if (command == "import")
            return cmdImport(args);
        if (command == "backup")
            return cmdBackup(args);
        // Reached only when no name matched, since each branch above returns.
        std::cerr << "k4reg: unknown command '" << command << "' (see k4reg --help)\n";
        return kExitError;
    } catch (const Failure& f) {
        // Failure does not derive from std::exception, so it needs a handler of its own; without
        // it the program would be terminated with no message.
        std::cerr << "k4reg: " << f.message << '\n';
        return kExitError;
    } catch (const std::exception& e) {
        // Catches what the libraries throw, such as a failed allocation or an error from the JSON
        // library, so that these also end with a message and exit code 1.
        std::cerr << "k4reg: " << e.what() << '\n';
        return kExitError;
    }
}
