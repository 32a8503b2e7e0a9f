// export and import on the command line: standard input and output for "-", and an import that is
// refused says what and why.
#include "host/k4pgpc/K4pgpcTransferCommands.h"

#include <iostream>
#include <sstream>

#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcTransfer.h"
#include "platform/afx/scenario/ScenarioRunner.h"

namespace {

// Runs the four commands that move or copy a whole access point. Each checks its arguments first,
// asks K4PgpcStoreReady before it touches the store, lets K4PgpcTransfer do the work and turns the
// result into an exit code. Results go to standard output, errors and notes to standard error, so
// an exported text can be piped on without anything mixed into it.
constexpr char kStandardStream[] = "-";

std::string Quote(const std::string& text) {
    return afx::scenario::ScenarioRunner::Quote(text);
}

// What a refused import, rename or duplicate says: the store's reason, or each refused value.
int Refused(const char* what, const std::string& name, const K4PgpcTransferResult& result) {
    // The refusals are tested first because a result that has them carries no message. The failure
    // code is returned from here so that callers can end with this call.
    if (!result.refusals.empty()) {
        std::cerr << "k4pgpc: " << Quote(name) << " not " << what
                  << ", nothing written: " << result.refusals.size()
                  << (result.refusals.size() == 1 ? " value" : " values") << " refused\n";
        for (const K4PgpcRefusal& r : result.refusals)
            std::cerr << "  " << r.name << " " << Quote(r.value) << ": " << r.reason << "\n";
    } else {
        std::cerr << "k4pgpc: " << Quote(name) << " not " << what << ": " << result.message << "\n";
    }
    return K4PGPC_FAILURE;
}

} // namespace

int K4PgpcCmdExport(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        return K4PGPC_USAGE;
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    K4PgpcAccessPoint ap;
    std::string error, text;
    // The text is made only when the device could be read, and whichever step fails has filled
    // `error`. It is complete before any output, so a failure here leaves no half file.
    if (!K4PgpcTransfer::Read(args[0], ap, error) || !K4PgpcAccessPointFile::Write(ap, text, error)) {
        std::cerr << "k4pgpc: " << error << "; nothing exported\n";
        return K4PGPC_FAILURE;
    }
    if (args.size() == 1 || args[1] == kStandardStream) {
        // The flush makes a write error, such as a full disk behind a redirection, show in the
        // stream's state before the next line tests it.
        std::cout << text << std::flush;
        return std::cout ? K4PGPC_OK : K4PGPC_FAILURE;
    }
    if (!K4PgpcAccessPointFile::Save(args[1], text, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    return K4PGPC_OK;
}

int K4PgpcCmdImport(const std::vector<std::string>& args) {
    std::string path, name;
    bool replace = false, haveName = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        // The word after --as is taken as it stands, even if it begins with dashes, and a repeated
        // --as overrides the one before. As the last word, --as has no name to take and ends in
        // the usage answer, as does a second path or an unknown option.
        if (args[i] == "--as" && i + 1 < args.size())
            name = args[++i], haveName = true;
        else if (args[i] == "--replace")
            replace = true;
        else if (path.empty() && (args[i] == kStandardStream || args[i].rfind("--", 0) != 0))
            path = args[i];
        else
            return K4PGPC_USAGE;
    }
    if (path.empty())
        return K4PGPC_USAGE;
    std::string text, error;
    K4PgpcAccessPoint ap;
    if (path == kStandardStream) {
        // Reads to the end of the input. Empty input leaves `text` empty and is then judged by the
        // parser like any other text.
        std::ostringstream all;
        all << std::cin.rdbuf();
        text = all.str();
    } else if (!K4PgpcAccessPointFile::Load(path, text, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    if (!K4PgpcAccessPointFile::Read(text, ap, error)) {
        std::cerr << "k4pgpc: " << Quote(path) << ": " << error << "\n";
        return K4PGPC_FAILURE;
    }
    // Goes by the flag, not by an empty name: --as with an empty text does not fall back to the
    // name in the file but ends in the error below.
    if (!haveName)
        name = ap.name;
    if (name.empty()) {
        std::cerr << "k4pgpc: " << Quote(path) << " names no access point; give one with --as NAME\n";
        return K4PGPC_FAILURE;
    }
    // Only now is the store needed, so an unreadable or nameless file is reported without it.
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    const std::string here = K4PgpcCatalogVersion();
    // Only a note, and only when both versions are known; the import goes on, and the check of
    // each value decides.
    if (!ap.catalogVersion.empty() && !here.empty() && ap.catalogVersion != here)
        std::cerr << "k4pgpc: note: " << Quote(path) << " was made with another catalog ("
                  << ap.catalogVersion << ", here " << here << "); its values are checked against this one\n";
    const K4PgpcTransferResult result = K4PgpcTransfer::Import(ap, name, replace);
    // Printed before the outcome is tested, so notes also appear when a later step of the import
    // failed.
    for (const std::string& note : result.notes)
        std::cerr << "k4pgpc: note: " << note << "\n";
    if (!result.refusals.empty())
        return Refused("imported", name, result);
    // Not left to Refused, because a taken name gets a hint about the two options that help.
    if (!result.ok) {
        std::cerr << "k4pgpc: " << Quote(name) << " not imported: " << result.message;
        if (result.nameTaken)
            std::cerr << " (--replace overwrites it, --as NAME imports it under another name)";
        std::cerr << "\n";
        return K4PGPC_FAILURE;
    }
    // Counts what was really written: of five entries in the file, one of them OpenConnection,
    // four are reported.
    std::size_t entries = 0;
    for (const auto& entry : ap.ndi)
        entries += K4PgpcTransfer::IsMachineEntry(entry.first) ? 0 : 1;
    std::cout << "imported " << Quote(name) << ": " << ap.values.size() << " values, " << entries
              << " entries\n";
    return K4PGPC_OK;
}

int K4PgpcCmdRename(const std::vector<std::string>& args) {
    if (args.size() != 2)
        return K4PGPC_USAGE;
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    const K4PgpcTransferResult result = K4PgpcTransfer::Rename(args[0], args[1]);
    // Rename makes no value check, so Refused prints its message here, with the old name as it was
    // typed.
    if (!result.ok)
        return Refused("renamed", args[0], result);
    std::cout << "renamed " << Quote(args[0]) << " to " << Quote(args[1]) << "\n";
    return K4PGPC_OK;
}

int K4PgpcCmdDuplicate(const std::vector<std::string>& args) {
    if (args.empty() || args.size() > 2)
        return K4PGPC_USAGE;
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    // With "Line" in use and no second argument, the copy becomes "Line (2)". If the source does
    // not exist, its own name comes back as free, and Duplicate then refuses because there is
    // nothing to read.
    const std::string name = args.size() == 2 ? args[1] : K4PgpcTransfer::FreeName(args[0]);
    const K4PgpcTransferResult result = K4PgpcTransfer::Duplicate(args[0], name);
    if (!result.ok)
        return Refused("made", name, result);
    std::cout << "duplicated " << Quote(args[0]) << " as " << Quote(name) << "\n";
    return K4PGPC_OK;
}
