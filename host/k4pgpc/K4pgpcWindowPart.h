// The window part of k4pgpc, a module of its own beside the libraries: loaded only when the command
// line may be the window's (or a report is to become a PDF), so that the commands start without Qt
// and the libraries it needs.
#pragma once

#include <string>

// What the window part answers for a command that is not its own: the command line runs it.
constexpr int kK4PgpcNotAWindowCommand = -1;

// Whether the window part may take this command line: no command (the list in a window), `open`,
// the overview of `help`/`--help`/`-h`, or a leading option (Qt's own come before the command).
// Every other first word is a command of the command line, which the window leaves alone.
bool K4PgpcWindowMayTake(int argc, char** argv);

// Runs the window part's entry on the command line: its exit code, or kK4PgpcNotAWindowCommand
// for a command it leaves to the command line (also when this build has no window part). A window
// part that is there but cannot be loaded is said on standard error, and the command line goes on.
int K4PgpcRunWindowPart(int argc, char** argv);

// The window part's writer of a report as a PDF file (K4PgpcWriteReportPdf), loaded on first use;
// nullptr when this build has no window part or it cannot be loaded, and `why` says which.
using K4PgpcPdfWriter = bool (*)(const std::string& html, const std::string& path, std::string& error);
K4PgpcPdfWriter K4PgpcWindowPdfWriter(std::string& why);
