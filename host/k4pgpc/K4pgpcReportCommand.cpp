// report on the command line: the HTML of K4PgpcReport in the user's language, written to standard
// output, to a file (--html) or through the Qt front end's PDF writer (--pdf).
#include "host/k4pgpc/K4pgpcReportCommand.h"

#include <fstream>
#include <iostream>

#include "host/k4pgpc/K4pgpcCli.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcReport.h"
#include "host/k4pgpc/K4pgpcWindowPart.h"
#include "platform/k4epaapi/K4EPAAPI.h"

#ifndef K4PGPC_VERSION
#define K4PGPC_VERSION "unknown"
#endif

int K4PgpcCmdReport(const std::vector<std::string>& args) {
    std::string device, htmlPath, pdfPath;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if ((args[i] == "--html" || args[i] == "--pdf") && i + 1 < args.size() && htmlPath.empty() &&
            pdfPath.empty()) {
            std::string& path = args[i] == "--html" ? htmlPath : pdfPath;
            path = args[++i];
        } else if (device.empty() && args[i].rfind("--", 0) != 0)
            device = args[i];
        else
            return K4PGPC_USAGE;
    }
    if (device.empty())
        return K4PGPC_USAGE;
    // The PDF writer is the window part's: linked in there, loaded here only for a PDF.
    K4PgpcPdfWriter writePdf = K4PgpcWriteReportPdf;
    if (!pdfPath.empty() && writePdf == nullptr) {
        std::string why;
        writePdf = K4PgpcWindowPdfWriter(why);
        if (writePdf == nullptr) {
            std::cerr << "k4pgpc: " << why << " and cannot write PDF; use --html\n";
            return K4PGPC_FAILURE;
        }
    }
    if (!K4PgpcStoreReady())
        return K4PGPC_FAILURE;
    K4PgpcReportContext context;
    char letter = 'B';
    if (GetLanguage(letter) == 0)
        context.letter = letter;
    context.date = K4PgpcReport::Now();
    context.version = K4PGPC_VERSION;
    std::string html, error;
    if (!K4PgpcReport::Html(device, context, html, error)) {
        std::cerr << "k4pgpc: " << error << "\n";
        return K4PGPC_FAILURE;
    }
    if (!pdfPath.empty()) {
        if (!writePdf(html, pdfPath, error)) {
            std::cerr << "k4pgpc: " << error << "\n";
            return K4PGPC_FAILURE;
        }
        return K4PGPC_OK;
    }
    if (htmlPath.empty() || htmlPath == "-") {
        std::cout << html;
        return K4PGPC_OK;
    }
    std::ofstream out(htmlPath, std::ios::binary | std::ios::trunc);
    out << html;
    out.close();
    if (!out) {
        std::cerr << "k4pgpc: cannot write \"" << htmlPath << "\"\n";
        return K4PGPC_FAILURE;
    }
    return K4PGPC_OK;
}
