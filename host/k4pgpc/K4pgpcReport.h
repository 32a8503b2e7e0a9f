// K4PgpcReport: one access point as a printable page, in HTML: its values with the pages' labels, the
// times the PROFIBUS page derives from them, the check's findings, the date and the program version.
// Read only: it writes nothing to the store.
#pragma once

#include <string>

struct K4PgpcReportContext {
    char letter = 'B';     // the interface language: A German, B English (others: English)
    std::string date;      // as it is printed; Now() when made for a person
    std::string version;   // the program's version
    std::string rulesPath; // the check's rules; empty: the file beside the catalog
};

class K4PgpcReport {
public:
    // The report of `device` as one HTML document; false with `error` when there is no such access
    // point or the check's rules cannot be read.
    static bool Html(const std::string& device, const K4PgpcReportContext& context, std::string& html,
                     std::string& error);
    // The local date and time, "2027-01-03 04:05".
    static std::string Now();
    // Text safe inside HTML.
    static std::string Escape(const std::string& text);
};

// Writes HTML as a PDF file; provided by the Qt front end when it is linked in (weak otherwise).
bool K4PgpcWriteReportPdf(const std::string& html, const std::string& path, std::string& error)
    __attribute__((weak));
