// k4pgpc report as a user runs it: the page's labels, the times the PROFIBUS page derives, the
// check's findings, escaped names, both languages, HTML and PDF files, and a store left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "host/k4pgpc/K4pgpcReport.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace {

class K4pgpcReportTest : public ModuleFixture {
protected:
    static RunResult Pgpc(const std::vector<std::string>& args) {
        std::string command = ShellCommand(K4PGPC_PATH, args);
        return RunCommand(command + " 2>&1");
    }
    static std::string Read(const std::filesystem::path& path) {
        std::ifstream in(path, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static bool Contains(const std::string& text, const std::string& part) {
        return text.find(part) != std::string::npos;
    }
};

TEST_F(K4pgpcReportTest, HtmlShowsLabelsTimesFindingsAndChangesNothing) {
    const std::string device = "Line <2> & \"hall\"";
    AddDevice(device, "PC Adapter(PROFIBUS)");
    ASSERT_EQ(LogDeviceSetValue(device.c_str(), "tslot", "70"), 0); // below MaxTsdr + 15
    const std::string before = Pgpc({"show", device}).Text();

    const std::string file = (m_dir / "report.html").string();
    const RunResult run = Pgpc({"report", device, "--html", file});
    ASSERT_EQ(run.exitCode, 0) << run.Text();
    const std::string html = Read(file);
    // The name is text, never markup.
    EXPECT_TRUE(Contains(html, "Line &lt;2&gt; &amp; &quot;hall&quot;")) << html;
    EXPECT_FALSE(Contains(html, "<2>"));
    EXPECT_TRUE(
        Contains(html, "<td align=\"left\">Transmission rate</td><td align=\"left\">187.5 kbit/s</td>"))
        << html;
    EXPECT_TRUE(Contains(html, "<td align=\"left\">Highest station address</td>"));
    // 616 units of 1024 bit times at 187.5 kbit/s; the station times from Tqui 0, Tset 1, Min Tsdr 11
    // and Max Tsdr 60, as the template stores them.
    EXPECT_TRUE(Contains(html, "<td align=\"left\">Ttr</td><td align=\"left\">630784 tBit</td>"
                               "<td align=\"left\">3364.2 ms</td>"))
        << html;
    EXPECT_TRUE(Contains(html, "<td align=\"left\">Trdy</td><td align=\"left\">11 tBit</td>"));
    EXPECT_TRUE(Contains(html, "<td align=\"left\">Tid1</td><td align=\"left\">37 tBit</td>"));
    EXPECT_TRUE(Contains(html, "<td align=\"left\">Tid2</td><td align=\"left\">60 tBit</td>"));
    EXPECT_TRUE(Contains(html, "at least MaxTsdr + 15 = 75 bit times")) << html;
    EXPECT_TRUE(Contains(html, "k4pgpc ")) << html;

    // Without a file the same report goes to standard output; the store is as it was.
    const RunResult out = Pgpc({"report", device});
    EXPECT_EQ(out.exitCode, 0);
    EXPECT_TRUE(out.HasPrefix("<!DOCTYPE html>"));
    EXPECT_EQ(Pgpc({"show", device}).Text(), before);
}

TEST_F(K4pgpcReportTest, FollowsTheInterfaceLanguage) {
    struct Case {
        char letter;
        const char* parts[4];
    };
    const Case cases[] = {
        {'B', {"lang=\"en\"", "Transmission rate", "Computed times", "Nothing found ("}},
        {'A', {"lang=\"de\"", "Übertragungsgeschwindigkeit", "Berechnete Zeiten", "Nichts gefunden ("}},
    };
    for (const Case& c : cases) {
        K4PgpcReportContext context;
        context.letter = c.letter;
        context.date = "2027-01-03 04:05";
        context.version = "9.8.7";
        std::string html, error;
        ASSERT_TRUE(K4PgpcReport::Html("PC Adapter(PROFIBUS)", context, html, error)) << error;
        for (const char* part : c.parts)
            EXPECT_TRUE(Contains(html, part)) << c.letter << ": " << part;
        EXPECT_TRUE(Contains(html, "2027-01-03 04:05"));
        EXPECT_TRUE(Contains(html, "k4pgpc 9.8.7"));
    }
    // A finding speaks the report's language too, the field named by its label.
    ASSERT_EQ(LogDeviceSetValue("PC Adapter(PROFIBUS)", "tslot", "70"), 0);
    K4PgpcReportContext german;
    german.letter = 'A';
    std::string germanHtml, germanError;
    ASSERT_TRUE(K4PgpcReport::Html("PC Adapter(PROFIBUS)", german, germanHtml, germanError)) << germanError;
    EXPECT_TRUE(Contains(germanHtml, "Tslot (tslot)")) << germanHtml;
    EXPECT_TRUE(Contains(germanHtml, "Bitzeiten")) << germanHtml;
    EXPECT_FALSE(Contains(germanHtml, "bit times")) << germanHtml;
    // An MPI access point has no bus times of its own to derive.
    K4PgpcReportContext context;
    std::string html, error;
    ASSERT_TRUE(K4PgpcReport::Html("PC Adapter(MPI)", context, html, error)) << error;
    EXPECT_FALSE(Contains(html, "Computed times"));
}

TEST_F(K4pgpcReportTest, PdfFileAndErrors) {
    const std::filesystem::path pdf = m_dir / "report.pdf";
    const RunResult run = Pgpc({"report", "PC Adapter(PROFIBUS)", "--pdf", pdf.string()});
    ASSERT_EQ(run.exitCode, 0) << run.Text();
    const std::string bytes = Read(pdf);
    EXPECT_EQ(bytes.substr(0, 4), "%PDF");
    EXPECT_GT(bytes.size(), 2000u); // a page with text and fonts, not an empty document
    EXPECT_NE(bytes.find("%%EOF"), std::string::npos);

    const RunResult missing = Pgpc({"report", "no such point", "--pdf", (m_dir / "none.pdf").string()});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_TRUE(missing.HasPrefix("k4pgpc: ")) << missing.Text();
    EXPECT_FALSE(std::filesystem::exists(m_dir / "none.pdf"));

    const RunResult folder =
        Pgpc({"report", "PC Adapter(PROFIBUS)", "--pdf", (m_dir / "no/such/dir.pdf").string()});
    EXPECT_EQ(folder.exitCode, 1);
    EXPECT_TRUE(folder.HasPrefix("k4pgpc: cannot write")) << folder.Text();

    EXPECT_EQ(Pgpc({"report"}).exitCode, 2);
    EXPECT_EQ(Pgpc({"report", "PC Adapter(PROFIBUS)", "--html", "a", "--pdf", "b"}).exitCode, 2);
}

} // namespace
