// K4PgpcReport: the access point read as export reads it, labelled as its pages label it, with the
// PROFIBUS page's own arithmetic for the derived times and the check's own findings, so that the
// printed page never tells another story than the sheet and `k4pgpc check`.
#include "host/k4pgpc/K4pgpcReport.h"

#include <cstdlib>
#include <ctime>
#include <optional>
#include <strings.h>

#include "host/k4pgpc/K4pgpcCheck.h"
#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcFieldLabelTable.h"
#include "host/k4pgpc/K4pgpcFieldLabels.h"
#include "host/k4pgpc/K4pgpcTransfer.h"
#include "panel/k4epmpix/BusTiming.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

// The ttr multiplier the PROFIBUS page uses when ttr's descriptor names none.
constexpr char kPageTtrMultiplier[] = "1024";
// The descriptor attribute that AddTimes asks of ttr. A failed call or an empty answer leads to
// kPageTtrMultiplier.
constexpr char kMultiplierAttribute[] = "DisplayMultiplier";

// The keys of the page's fixed texts. A new one needs a row in kTexts, or Tr gives an empty string
// for it and the page shows a gap without any error.
enum class Text {
    Title,
    Date,
    Version,
    NetworkType,
    Board,
    Values,
    Label,
    Stored,
    Shown,
    Times,
    Findings,
    NothingFound,
    NoRule,
    BitTimes
};
struct Row {
    Text id;
    const char* en;
    const char* de;
};
// Searched by key, so the order of the rows is free. "%1" is the place where AddFindings puts the
// number of rules, and both languages have to keep it. The umlauts are UTF-8, matching the charset
// that Html declares.
constexpr Row kTexts[] = {
    {Text::Title, "Access point", "Zugangspunkt"},
    {Text::Date, "Date", "Datum"},
    {Text::Version, "Program", "Programm"},
    {Text::NetworkType, "Network type", "Netztyp"},
    {Text::Board, "Board", "Baugruppe"},
    {Text::Values, "Values", "Werte"},
    {Text::Label, "Parameter", "Parameter"},
    {Text::Stored, "Stored as", "Gespeichert als"},
    {Text::Shown, "Value", "Wert"},
    {Text::Times, "Computed times", "Berechnete Zeiten"},
    {Text::Findings, "Check", "Prüfung"},
    {Text::NothingFound, "Nothing found (%1 rules).", "Nichts gefunden (%1 Regeln)."},
    {Text::NoRule, "No bus rule applies to this network type.", "Für diesen Netztyp gilt keine Busregel."},
    {Text::BitTimes, "tBit", "tBit"},
};

std::string Tr(Text id, char letter) {
    for (const Row& row : kTexts)
        if (row.id == id)
            return K4PgpcFieldLabels::German(letter) ? row.de : row.en;
    return std::string();
}

// Ignores case, as the label lookup does, and the first match wins. Null means that the value is
// not stored, which differs from a pointer to an empty text. The pointer leads into ap.values and
// holds only as long as that list is unchanged.
const std::string* Find(const K4PgpcAccessPoint& ap, const char* name) {
    for (const auto& [n, v] : ap.values)
        if (strcasecmp(n.c_str(), name) == 0)
            return &v;
    return nullptr;
}

// Reads a decimal number that must fill the text to its end: "300" gives 300, "300x" and an empty
// or absent value give nothing. The bound of 1000000000 either way keeps the result inside int and
// also catches the limit values strtol returns on overflow.
std::optional<int> Whole(const std::string* text) {
    if (text == nullptr || text->empty())
        return std::nullopt;
    char* end = nullptr;
    const long v = std::strtol(text->c_str(), &end, 10);
    if (*end != '\0' || v < -1000000000L || v > 1000000000L)
        return std::nullopt;
    return static_cast<int>(v);
}

// Escapes its text itself, so callers pass it raw; text escaped beforehand would show its entities
// on the page.
std::string Cell(const std::string& text, bool header = false) {
    const char* tag = header ? "th" : "td";
    return std::string("<") + tag + " align=\"left\">" + K4PgpcReport::Escape(text) + "</" + tag + ">";
}

// The value as the page shows it: the store's display text of a choice, else the stored text.
std::string Shown(const std::string& device, const std::string& name, const std::string& stored) {
    std::string text;
    if (KVCF_LogDeviceGetEnumStringLang(device.c_str(), name.c_str(), text) == 0 && !text.empty() &&
        text != stored)
        return text;
    return stored;
}

// Writes the labelled values in the order of the label table and then the others in the order they
// were read. Each row shows the display text and beside it the stored name and value, so a choice
// can be traced back to what the store holds.
void AddValues(const K4PgpcAccessPoint& ap, char letter, std::string& html) {
    html += "<h2>" + K4PgpcReport::Escape(Tr(Text::Values, letter)) +
            "</h2>\n<table border=\"1\" "
            "cellspacing=\"0\" cellpadding=\"3\">\n<tr>" +
            Cell(Tr(Text::Label, letter), true) + Cell(Tr(Text::Shown, letter), true) +
            Cell(Tr(Text::Stored, letter), true) + "</tr>\n";
    const auto row = [&](const std::string& label, const std::string& name, const std::string& stored) {
        html += "<tr>" + Cell(label) + Cell(Shown(ap.name, name, stored)) + Cell(name + " = " + stored) +
                "</tr>\n";
    };
    // Walking the table instead of the values gives the rows the same order for each access point;
    // a parameter that is not stored gets no row.
    for (const K4PgpcFieldLabel& l : kK4PgpcFieldLabels)
        if (const std::string* v = Find(ap, l.parameter))
            row(K4PgpcFieldLabels::German(letter) ? l.de : l.en, l.parameter, *v);
    // Values no page labels (ports, identities) under their stored names, so nothing is hidden.
    for (const auto& [name, value] : ap.values) {
        // The network type and the board already stand in the table at the head of the page, so
        // they start as labelled and are not repeated here.
        bool labelled =
            strcasecmp(name.c_str(), K4PGPC_CP_TYPE) == 0 || strcasecmp(name.c_str(), K4PGPC_DEVICE_ID) == 0;
        for (const K4PgpcFieldLabel& l : kK4PgpcFieldLabels)
            labelled = labelled || strcasecmp(name.c_str(), l.parameter) == 0;
        if (!labelled)
            row(name, name, value);
    }
    html += "</table>\n";
}

// Ttr in ms and Trdy, Tid1, Tid2 as the PROFIBUS page computes them; nothing for an access point
// without bus times.
void AddTimes(const std::string& device, const K4PgpcAccessPoint& ap, char letter, std::string& html) {
    // Without a stored baudrate the rate is -1.0, which stands for "unknown" in the conversions to
    // milliseconds below.
    const std::string* rateKey = Find(ap, "baudrate");
    const double rate = rateKey != nullptr ? GetBaudRateKbps(rateKey->c_str()) : -1.0;
    const auto tqui = Whole(Find(ap, "tqui")), tset = Whole(Find(ap, "tset"));
    const auto minTsdr = Whole(Find(ap, "MinTsdr")), maxTsdr = Whole(Find(ap, "MaxTsdr"));
    const std::string* ttr = Find(ap, "ttr");
    // Trdy, Tid1 and Tid2 need all four inputs, so one missing or unreadable value drops these
    // three rows together. ttr stands on its own; only when it is absent as well does the whole
    // section, heading included, disappear.
    if (ttr == nullptr && !(tqui && tset && minTsdr && maxTsdr))
        return;
    const std::string bit = Tr(Text::BitTimes, letter);
    // The formatter takes 32 bits, so a count above 2147483647 gets an empty time while its bit
    // times are still printed. The unit is added only to a time that exists, so no cell shows a
    // lone "ms".
    const auto ms = [&](std::int64_t bits) {
        const std::string text =
            bits <= 0x7fffffff ? FormatBitTimeMs(static_cast<std::int32_t>(bits), rate) : std::string();
        return text.empty() ? std::string() : text + " ms";
    };
    html += "<h2>" + K4PgpcReport::Escape(Tr(Text::Times, letter)) +
            "</h2>\n<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\">\n";
    const auto row = [&](const char* name, const std::string& bits, const std::string& time) {
        html += "<tr>" + Cell(name) + Cell(bits) + Cell(time) + "</tr>\n";
    };
    if (ttr != nullptr) {
        std::string multiplier;
        if (LogDeviceGetParamDesc(device.c_str(), "ttr", kMultiplierAttribute, multiplier) != 0 ||
            multiplier.empty())
            multiplier = kPageTtrMultiplier;
        // Both factors may reach 1000000000, and their product of 10^18 fits 64 bits but not 32,
        // hence the cast before multiplying. A ttr of 50 with the multiplier 1024 gives 51200
        // tBit.
        const auto units = Whole(ttr);
        const auto factor = Whole(&multiplier);
        if (units && factor && *units >= 0 && *factor > 0) {
            const std::int64_t bits = static_cast<std::int64_t>(*units) * *factor;
            row("Ttr", std::to_string(bits) + " " + bit, ms(bits));
        } else {
            // A ttr that is no whole number or is negative, or a multiplier that is unusable,
            // leaves the stored text in the row with no unit and no time, so the value is still
            // seen.
            row("Ttr", *ttr, std::string());
        }
    }
    if (tqui && tset && minTsdr && maxTsdr) {
        const ReadyAndIdleTimes t = CalcReadyAndIdleTimes(*tqui, *tset, *minTsdr, *maxTsdr);
        row("Trdy", std::to_string(t.nTrdy) + " " + bit, ms(t.nTrdy));
        row("Tid1", std::to_string(t.nTid1) + " " + bit, ms(t.nTid1));
        row("Tid2", std::to_string(t.nTid2) + " " + bit, ms(t.nTid2));
    }
    html += "</table>\n";
}

// Replaces the first occurrence only and returns the text unchanged when there is none.
std::string Replace(std::string text, const std::string& what, const std::string& with) {
    const auto at = text.find(what);
    if (at != std::string::npos)
        text.replace(at, what.size(), with);
    return text;
}

// Always writes the heading, so the page says something about the check even when it found
// nothing.
void AddFindings(const K4PgpcCheckResult& result, char letter, std::string& html) {
    html += "<h2>" + K4PgpcReport::Escape(Tr(Text::Findings, letter)) + "</h2>\n";
    if (result.findings.empty()) {
        // An empty list has two meanings that must stay apart: with no rule applied nothing was
        // tested, whereas five applied rules give "Nothing found (5 rules)."
        const std::string text = result.rulesApplied == 0 ? Tr(Text::NoRule, letter)
                                                          : Replace(Tr(Text::NothingFound, letter), "%1",
                                                                    std::to_string(result.rulesApplied));
        html += "<p>" + K4PgpcReport::Escape(text) + "</p>\n";
        return;
    }
    html += "<ul>\n";
    for (const K4PgpcFinding& f : result.findings)
        html += "<li>" + K4PgpcReport::Escape(f.Line(letter)) + "</li>\n";
    html += "</ul>\n";
}

} // namespace

// Goes through the text once, character by character, so the ampersand of an entity just written
// is not escaped again. The double quote is included for use in attribute values; all other bytes,
// those of UTF-8 letters too, pass unchanged.
std::string K4PgpcReport::Escape(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            out += c;
        }
    }
    return out;
}

// localtime_r fills a local structure instead of the shared one of localtime. The format yields 16
// characters for a four-digit year, well within the buffer.
std::string K4PgpcReport::Now() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32] = {};
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return text;
}

// Reads and checks first and builds the page last, so `html` is untouched when false is returned.
// The page is then assigned, not appended, so whatever the caller's string held before is
// replaced.
bool K4PgpcReport::Html(const std::string& device, const K4PgpcReportContext& context, std::string& html,
                        std::string& error) {
    K4TRACE(TRC_START, "Html: ", ">> start: Gerät '%s'", device.c_str());
    K4PgpcAccessPoint ap;
    if (!K4PgpcTransfer::Read(device, ap, error)) {
        K4TRACE(TRC_RETURN, "Html: ", "<< return: nicht lesbar");
        return false;
    }
    K4PgpcCheckRules rules;
    const std::string rulesPath =
        context.rulesPath.empty() ? K4PgpcCheckRules::DefaultPath() : context.rulesPath;
    K4PgpcCheckResult result;
    // The check runs only if the rules were loaded, and `error` comes from whichever of the two
    // failed. No page is made without a check, since an empty findings section would look like a
    // good result.
    if (!rules.Load(rulesPath, error) || !K4PgpcCheck::Run(ap.name, rules, result, error)) {
        K4TRACE(TRC_ANOMALY, "Html: ", "Prüfung nicht möglich");
        return false;
    }
    const char letter = context.letter;
    // Kept unescaped, because it goes through Escape at both places where it is inserted, the
    // title and the heading.
    const std::string title = Tr(Text::Title, letter) + " \"" + ap.name + "\"";
    html = "<!DOCTYPE html>\n<html lang=\"" + std::string(K4PgpcFieldLabels::German(letter) ? "de" : "en") +
           "\">\n<head><meta charset=\"utf-8\"><title>" + Escape(title) + "</title></head>\n<body>\n<h1>" +
           Escape(title) + "</h1>\n<table cellpadding=\"2\">\n";
    // One line of the head table. Cell escapes both parts, so names and versions go in as they
    // are.
    const auto fact = [&](Text id, const std::string& value) {
        html += "<tr>" + Cell(Tr(id, letter) + ":", true) + Cell(value) + "</tr>\n";
    };
    fact(Text::NetworkType, ap.networkType);
    fact(Text::Board, ap.board);
    // The date comes from the context and not from the clock, so the caller decides what is
    // printed and can have the same page made again.
    fact(Text::Date, context.date);
    fact(Text::Version, "k4pgpc " + context.version);
    html += "</table>\n";
    AddValues(ap, letter, html);
    AddTimes(ap.name, ap, letter, html);
    AddFindings(result, letter, html);
    html += "</body>\n</html>\n";
    K4TRACE(TRC_RETURN, "Html: ", "<< return: %zu Befunde", result.findings.size());
    return true;
}
