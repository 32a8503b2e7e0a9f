// k4pgpc check as a user and a tool run it: the default access points pass, every shipped rule is
// found broken by a hand-made device with its bound in the line, and the rules are the file's.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

#include <nlohmann/json.hpp>

#include "host/k4pgpc/K4pgpcCheck.h"
#include "host/k4pgpc/K4pgpcCheckRules.h"
#include "host/k4pgpc/K4pgpcFieldLabelTable.h"
#include "host/k4pgpc/K4pgpcFieldLabels.h"
#include "resources/tools/K4rcParser.h"
#include "tests/panel/k4epmpix/ModuleFixture.h"

namespace {

using Json = nlohmann::json;

// The tests prepare devices in this process through AddDevice and LogDeviceSetValue, then start
// k4pgpc as a child that finds those values by the device's name. Expectations are therefore about
// exit codes and printed lines, and only the two-language comparison calls the checker directly.
class K4pgpcCheckTest : public ModuleFixture {
protected:
    // `env` goes in front of the program unquoted, so the shell reads it as an assignment such as
    // K4_CHECK_RULES='path'; its caller quotes the value. Each argument gets single quotes, which
    // keep "PC Adapter(PROFIBUS)" one word and its brackets away from the shell. An argument must
    // not contain a single quote itself.
    static RunResult Pgpc(const std::vector<std::string>& args, const std::string& env = std::string()) {
        std::string command = env + " '" + K4PGPC_PATH + "'";
        for (const std::string& arg : args)
            command += " '" + arg + "'";
        // Standard error is joined to the output because the error messages are compared in the
        // same result. A --json run is parsed from this mixed text too, so it must print nothing
        // besides the document.
        return RunCommand(command + " 2>&1");
    }
    // Each call replaces the same rules.json, so a path returned earlier then names the new text.
    // Run the program on one set of rules before writing the next.
    std::string WriteRules(const std::string& text) {
        const std::string path = (m_dir / "rules.json").string();
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before a child process opens the file.
        std::ofstream(path) << text;
        return path;
    }
};

// The window's lines of the rule's finding: the field's label beside the parameter, and in German
// nothing of the English rule, bound or advice.
void ExpectBothLanguages(const std::string& device, const std::string& rule, const K4PgpcCheckRules& rules) {
    // The check runs in this process here because the command prints one language, while Line()
    // gives the same finding in either: 'B' is English and 'A' German.
    K4PgpcCheckResult result;
    std::string error;
    ASSERT_TRUE(K4PgpcCheck::Run(device, rules, result, error)) << error;
    for (const K4PgpcFinding& f : result.findings) {
        // One bad value can break several rules, so findings of other rules are passed over. That
        // the wanted rule is among them is established by the caller from the JSON output.
        if (f.rule != rule)
            continue;
        const std::string en = f.Line('B'), de = f.Line('A');
        // rfind with position 0 can match only at the start, which makes this a prefix test: the
        // line has to begin with the named parameter, a space and the opening quote of its value.
        EXPECT_EQ(en.rfind(K4PgpcFieldLabels::Named(f.parameter, 'B') + " \"", 0), 0u) << en;
        EXPECT_EQ(de.rfind(K4PgpcFieldLabels::Named(f.parameter, 'A') + " \"", 0), 0u) << de;
        EXPECT_NE(K4PgpcFieldLabels::Label(f.parameter, 'A'), "") << f.parameter;
        for (const std::string& english :
             {f.check, f.advice, std::string(" at least "), std::string(" at most "),
              std::string("bit times"), std::string("; set "), std::string(" must ")})
            EXPECT_EQ(de.find(english), std::string::npos) << english << " in " << de;
    }
}

// Every label is the text of a field of its dialog in the library of its language, as the page
// shows it without its "&" and ":".
TEST(K4PgpcFieldLabels, AreThePagesLabelsInBothLibraries) {
    const char* root = std::getenv("K4_TEST_SOURCE_DIR");
    const std::filesystem::path resources = std::filesystem::path(root ? root : ".") / "resources" / "lang";
    for (const auto& [file, german] : {std::pair{"K4EPMPIB.k4rc", false}, std::pair{"K4EPMPIA.k4rc", true}}) {
        k4rc::ResourceSet set;
        std::string error;
        // A library that cannot be parsed ends the test here; going on would report every label as
        // missing and hide the cause.
        ASSERT_TRUE(k4rc::ParseFile(resources / file, set, error)) << error;
        for (const K4PgpcFieldLabel& row : kK4PgpcFieldLabels) {
            const std::string label = german ? row.de : row.en;
            bool found = false;
            for (const k4rc::Dialog& d : set.dialogs)
                for (const k4rc::Control& c : d.controls) {
                    std::string text;
                    // Every "&" is dropped first and then one colon at the end, so "&Slot:"
                    // becomes "Slot". A colon inside the text stays and has to be in the table as
                    // well.
                    for (char ch : c.text)
                        if (ch != '&')
                            text += ch;
                    if (!text.empty() && text.back() == ':')
                        text.pop_back();
                    // The dialog's id has to match along with the text, since the same words in
                    // another dialog do not prove that the parameter's own page shows them.
                    found = found || (d.id == row.dialog && text == label);
                }
            EXPECT_TRUE(found) << file << ": " << row.parameter << " \"" << label << "\" in dialog "
                               << row.dialog;
        }
    }
}

TEST_F(K4pgpcCheckTest, EveryDefaultAccessPointPasses) {
    const RunResult list = Pgpc({"list"});
    ASSERT_EQ(list.exitCode, 0);
    // Without a lower limit an empty list would skip the loop and the test would pass with nothing
    // checked.
    ASSERT_GT(list.lines.size(), 3u);
    for (const std::string& line : list.lines) {
        // The name is the part of the line before the first tab. It may contain spaces, so it
        // cannot be cut at white space.
        const std::string device = line.substr(0, line.find('\t'));
        const RunResult check = Pgpc({"check", device});
        EXPECT_EQ(check.exitCode, 0) << device << "\n" << check.Text();
        EXPECT_TRUE(check.HasPrefix("\"" + device + "\": nothing found (")) << check.Text();
    }
}

TEST_F(K4pgpcCheckTest, EachRuleIsFoundBrokenWithItsBoundInTheLine) {
    // A case is a template plus the values that break one rule. Values that are not listed stay as
    // the template has them, and the numbers in `part` depend on them.
    struct Case {
        const char* rule;
        const char* templ;
        std::vector<std::pair<const char*, const char*>> values;
        const char* part; // of the finding's line: the bound, as the user reads it
    };
    // The expected bounds rest on this template's values. MaxTsdr is 60, so the slot time needs 60
    // + 15 = 75; tset 1 and tqui 0 give 35 + 2 * 1 + 0 = 37 and, for the MinTsdr ceiling, min(255,
    // 59, 36) = 36. Changing the template means recalculating these lines.
    const char* l2 = "PC Adapter(PROFIBUS)";
    // Bounds in bit times are turned into units of 1024, rounded to the side that keeps the rule:
    // 630000 / 1024 = 615.2 gives "at least 616", and 16777960 / 1024 = 16384.7 gives "at most
    // 16384". The MaxTsdr case of 1024 also raises tslot to 2000, because 1024 + 15 = 1039 would
    // otherwise break the slot time rule too.
    const Case cases[] = {
        {"rate-board", l2, {{"baudrate", "8"}}, "board: 0, 1, 2, 3, 4, 5, 6, 7, 12;"},
        {"address-highest", "PC Adapter(MPI)", {{"ts_adr", "40"}}, "at most highest_adr = 31;"},
        {"tslot-maxtsdr",
         l2,
         {{"tslot", "70"}},
         "at least MaxTsdr + 15 = 75 bit times; set tslot to at least 75"},
        {"tslot-limit", l2, {{"tslot", "16384"}}, "at most 16383 bit times"},
        {"maxtsdr-tset-tqui", l2, {{"MaxTsdr", "30"}}, "at least 35 + 2 * tset + tqui = 37 bit times"},
        {"maxtsdr-limit", l2, {{"MaxTsdr", "1024"}, {"tslot", "2000"}}, "at most 1023 bit times"},
        {"mintsdr-floor", l2, {{"MinTsdr", "5"}}, "at least 11 bit times"},
        {"mintsdr-ceiling",
         l2,
         {{"MinTsdr", "40"}},
         "at most min(255, MaxTsdr - 1, 34 + 2 * tset + tqui) = 36"},
        {"tset-floor", l2, {{"tset", "0"}}, "at least 1 bit times"},
        {"tset-limit", l2, {{"tset", "495"}}, "at most 494 bit times"},
        {"tqui-floor", l2, {{"tqui", "-1"}}, "at least 0 bit times"},
        {"tqui-ceiling", l2, {{"tqui", "20"}}, "at most min(31, MinTsdr - 1) = 10 bit times"},
        {"gap-floor", l2, {{"tgap", "0"}}, "at least 1;"},
        {"gap-limit", l2, {{"tgap", "101"}}, "at most 100;"},
        {"retries-floor", l2, {{"retries", "0"}}, "at least 1;"},
        {"retries-limit", l2, {{"retries", "16"}}, "at most 15;"},
        {"ttr-floor", l2, {{"ttr", "0"}}, "(0 bit times)"},
        {"ttr-limit", l2, {{"ttr", "16385"}}, "at most 16777960 bit times; set ttr to at most 16384"},
        {"watchdog-floor", l2, {{"DP_Watchdog", "1"}}, "(5.5 ms)"},
        // 9000 units of 1024 bit times at 9.6 kbit/s are 960 s.
        {"watchdog-limit",
         l2,
         {{"DP_Watchdog", "9000"}, {"baudrate", "0"}},
         "at most 650000 ms; set DP_Watchdog to at most 6093"},
        {"ttr-highest-address",
         l2,
         {{"busparam", "3"}, {"ttr", "100"}},
         "at least 5000 * highest_adr = 630000 bit times; set ttr to at least 616"},
        // Two masters and ten slaves on the Standard profile need 68 (units of 1024 bit times).
        {"ttr-network",
         l2,
         {{"busparam", "1"}, {"DP_MODE", "false"}, {"n_master", "2"}, {"n_slaves", "10"}, {"ttr", "50"}},
         "at least 68; set ttr to at least 68"},
        {"number", l2, {{"tslot", "fast"}}, "tslot \"fast\": the value must be a whole number"},
    };
    K4PgpcCheckRules shipped;
    std::string error;
    ASSERT_TRUE(shipped.Load(K4PgpcCheckRules::DefaultPath(), error)) << error;
    // Starts with the id of every shipped rule and loses one per case. Whatever is left at the end
    // is a rule that was added without a case here.
    std::set<std::string> untested;
    for (const K4PgpcCheckRule& rule : shipped.Rules())
        untested.insert(rule.id);

    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.rule);
        const std::string device = "case " + std::to_string(++n);
        // Every case gets a device of its own, "case 1", "case 2" and so on, so values set for one
        // rule cannot cause findings in the next.
        AddDevice(device, c.templ);
        for (const auto& [name, value] : c.values)
            ASSERT_EQ(LogDeviceSetValue(device.c_str(), name, value), 0);
        // Findings make the exit code 1 even with --json; the document is still complete and can
        // be parsed.
        const RunResult run = Pgpc({"check", device, "--json"});
        EXPECT_EQ(run.exitCode, 1) << run.Text();
        const Json doc = Json::parse(run.Text());
        bool found = false;
        for (const Json& f : doc["findings"]) {
            if (f["rule"] != c.rule)
                continue;
            found = true;
            EXPECT_NE(f["line"].get<std::string>().find(c.part), std::string::npos) << f["line"];
            // The same line is what a person reads without --json.
            EXPECT_TRUE(Pgpc({"check", device}).Has(f["line"].get<std::string>()));
        }
        EXPECT_TRUE(found) << run.Text();
        ExpectBothLanguages(device, c.rule, shipped);
        untested.erase(c.rule);
    }
    // The message is evaluated only when the expectation fails, so begin() is dereferenced only
    // while the set has an element.
    EXPECT_TRUE(untested.empty()) << "a shipped rule has no case: " << *untested.begin();
}

TEST_F(K4pgpcCheckTest, TheRulesAreTheFilesAndAFaultyFileIsNamed) {
    // The same device against a stricter slot time rule of its own file.
    const std::string strict = WriteRules(R"J({"format": "k4pgpc-check-rules", "version": 1, "rules": [
        {"id": "wide-slot", "networks": ["L2"], "parameter": "tslot", "min": "MaxTsdr + 50", "unit": "bit times",
         "check": "a wide slot", "advice": "or lower MaxTsdr"}]})J");
    // K4_CHECK_RULES names the rules file for this one run. With MaxTsdr 60 the rule asks for 60 +
    // 50 = 110, which the template's tslot of 100 misses although it satisfies the shipped bound
    // of 75.
    const RunResult run = Pgpc({"check", "PC Adapter(PROFIBUS)"}, "K4_CHECK_RULES='" + strict + "'");
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(
        run.Has("tslot \"100\": a wide slot: at least MaxTsdr + 50 = 110 bit times; set tslot to at least "
                "110, or lower MaxTsdr"))
        << run.Text();

    struct Case {
        const char* rules;
        const char* message; // what follows the file's name
    };
    // The brackets are never closed, so the reader has to stop at its depth limit before it could
    // notice the missing end.
    const std::string deep =
        R"J({"format": "k4pgpc-check-rules", "version": 1, "rules": )J" + std::string(100000, '[');
    // The object is level 1 and the array at /rules level 2, so each further "/0" adds one. With
    // 63 of them the path names level 65, the first beyond the limit of 64.
    std::string deepMessage = ": not JSON: at /rules";
    for (int level = 0; level < 63; ++level)
        deepMessage += "/0";
    deepMessage += ": nested deeper than 64 levels";
    // Columns count from 1: "MaxTsdr +" has nine characters, so its missing operand is at column
    // 10, and 1e999 begins at column 45 of its line. The last entry points into `deep` and
    // `deepMessage`, which must stay unchanged while the array is used.
    const Case faults[] = {
        {R"J({"format": "k4pgpc-check-rules", "version": 1, "rules": [{"id": "a", "networks": ["L2"],
            "parameter": "tslot", "min": "MaxTsdr +", "check": "c"}]})J",
         ": at /rules/0: \"min\" \"MaxTsdr +\": column 10: an operand is missing at the end"},
        {R"J({"format": "k4pgpc-check-rules", "version": 1, "rules": [{"id": "a", "networks": ["L2"],
            "parameter": "tslot", "min": "speed(tslot)", "check": "c"}]})J",
         ": at /rules/0: \"min\" \"speed(tslot)\": column 1: unknown function 'speed'"},
        {R"J({"format": "k4pgpc-check-rules", "version": 1, "rules": [{"id": "a", "networks": ["L2"],
            "parameter": "tslot", "mni": "1", "check": "c"}]})J",
         ": at /rules/0: unknown key \"mni\""},
        {R"J({"format": "k4pgpc-check-rules", "version": 2, "rules": []})J",
         ": at /: written for rule format version 2; this k4pgpc reads version 1"},
        // The one JSON reader: no abort on a number that does not fit, no stack overflow.
        {R"J({"format": "k4pgpc-check-rules", "version": 1e999, "rules": []})J",
         ": not JSON: 1:45: number overflow parsing '1e999'"},
        {deep.c_str(), deepMessage.c_str()},
    };
    for (const Case& c : faults) {
        SCOPED_TRACE(c.message);
        const std::string path = WriteRules(c.rules);
        const RunResult bad = Pgpc({"check", "PC Adapter(PROFIBUS)"}, "K4_CHECK_RULES='" + path + "'");
        EXPECT_EQ(bad.exitCode, 1);
        EXPECT_TRUE(bad.Has("k4pgpc: " + path + c.message)) << bad.Text();
    }
    // Opening a pipe for reading normally waits for a writer, and none exists here. The program
    // has to recognise the file type instead of hanging on it.
    const std::string fifo = m_dir.string() + "/rules.fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(Pgpc({"check", "PC Adapter(PROFIBUS)"}, "K4_CHECK_RULES='" + fifo + "'")
                    .Has("k4pgpc: " + fifo + ": the check's rules cannot be read: not a regular file"));
    EXPECT_EQ(Pgpc({"check", "No such device"}).lines.at(0), "k4pgpc: no access point \"No such device\"");
    // A command line without its device is a usage error with code 2, distinct from the 1 of
    // findings and unusable rules.
    EXPECT_EQ(Pgpc({"check"}).exitCode, 2);
}

} // namespace
