// K4PgpcCheck: the rules evaluated on the device's stored texts. The rotation time the network
// configuration needs is the module's own arithmetic (CalcTTRValue), and the rate is judged by the
// store's own check, so that check, page and store never disagree.
#include "host/k4pgpc/K4pgpcCheck.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <set>
#include <strings.h>

#include <nlohmann/json.hpp>

#include "host/k4pgpc/K4pgpcDevices.h"
#include "host/k4pgpc/K4pgpcFieldLabels.h"
#include "host/k4pgpc/K4pgpcTransfer.h"
#include "panel/k4epmpix/BusTiming.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/k4epaapi/K4StoreHooks.h"
#include "trace/K4otrc.h"

namespace {

// Judges the stored texts of one access point against a list of rules and records each breach as a
// finding with advice in English and, where there is one, German. K4PgpcCheck::Run reads the
// values, Applies picks the rules that concern them, and Judge either asks the store or compares
// two expressions evaluated through DeviceContext. That context refers to Run's value map and
// holds one changing item, the bound, which is set just while StoredBound converts it. Findings
// keep numbers and texts apart, and FindingLine and Json put them together afterwards.
constexpr char kBound[] = "bound";
constexpr char kMultiplierAttribute[] = "DisplayMultiplier";
// What the PROFIBUS page passes to the rotation-time arithmetic when ttr's descriptor has no
// multiplier, so that the check computes what the page stores.
constexpr char kPageTtrMultiplier[] = "1024";
// Absorbs floating-point noise in comparisons and rounding: a lower bound that comes out as
// 75.0000000001 still rounds up to 75, not 76.
constexpr double kTolerance = 1e-9;

// Makes parameter names compare without regard to case, so "TTR" and "ttr" are one key in the
// value map and in the set of names already reported.
struct NoCase {
    bool operator()(const std::string& a, const std::string& b) const {
        return strcasecmp(a.c_str(), b.c_str()) < 0;
    }
};
using Values = std::map<std::string, std::string, NoCase>;

// A stored whole number: decimal digits with an optional sign, blanks around them allowed.
std::optional<double> WholeNumber(const std::string& text) {
    const char* p = text.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0')
        return std::nullopt;
    // strtoll reports overflow through errno alone and does not reset it on success, so a leftover
    // ERANGE would reject a good number.
    errno = 0;
    char* end = nullptr;
    const long long v = std::strtoll(p, &end, 10);
    if (end == p || errno == ERANGE)
        return std::nullopt;
    while (*end == ' ' || *end == '\t')
        ++end;
    // Anything but blanks after the digits refuses the text: "12 " is 12, while "12a" and "1.5"
    // are no numbers.
    if (*end != '\0')
        return std::nullopt;
    return static_cast<double>(v);
}

// Answers the names and functions of a rule's expression from the stored values. It keeps
// references to the device name and the value map, so both must outlive it. An empty answer means
// the quantity cannot be determined, and Judge then leaves the rule unapplied rather than broken.
class DeviceContext : public K4PgpcExpression::Context {
public:
    DeviceContext(const std::string& device, const Values& values) : m_device(device), m_values(values) {}

    void SetBound(std::optional<double> bound) { m_bound = bound; }

    // "bound" is reserved and hides a stored parameter of that spelling. It is empty except while
    // StoredBound runs a conversion.
    std::optional<double> Parameter(const std::string& name) const override {
        if (name == kBound)
            return m_bound;
        const auto it = m_values.find(name);
        return it == m_values.end() ? std::nullopt : WholeNumber(it->second);
    }

    // Precondition: at least one argument, with an entry in names for it, since the first one is
    // used without a test. multiplier and bits need the parameter's name to look up its
    // descriptor, so an empty name yields no result.
    std::optional<double> Function(const std::string& name, const std::vector<double>& args,
                                   const std::vector<std::string>& names) const override {
        if (name == "min")
            return *std::min_element(args.begin(), args.end());
        if (name == "max")
            return *std::max_element(args.begin(), args.end());
        // Without the tolerance a quotient of 20.0000000001 would round up to 21.
        if (name == "ceil")
            return std::ceil(args[0] - kTolerance);
        if (name == "floor")
            return std::floor(args[0] + kTolerance);
        if (name == "multiplier")
            return names[0].empty() ? std::nullopt : std::optional<double>(Multiplier(names[0]));
        if (name == "bits")
            return names[0].empty() || std::isnan(args[0])
                       ? std::nullopt
                       : std::optional<double>(args[0] * Multiplier(names[0]));
        if (name == "rate")
            return Rate();
        // Bit times divided by kbit/s are milliseconds, because 1 kbit/s is one bit per
        // millisecond: 3000 bit times at 1500 kbit/s take 2 ms.
        if (name == "ms") {
            const auto rate = Rate();
            return rate ? std::optional<double>(args[0] / *rate) : std::nullopt;
        }
        if (name == "needed_ttr")
            return NeededTtr();
        return std::nullopt;
    }

    std::string Text(const char* name) const {
        const auto it = m_values.find(name);
        return it == m_values.end() ? std::string() : it->second;
    }

private:
    // The factor from a parameter's stored unit to bit times. A missing descriptor, a text that is
    // no whole number and a factor of zero or less all count as 1, so the stored value is then
    // taken as it is.
    double Multiplier(const std::string& parameter) const {
        std::string text;
        if (LogDeviceGetParamDesc(m_device.c_str(), parameter.c_str(), kMultiplierAttribute, text) !=
            K4_STORE_OK)
            return 1;
        const auto n = WholeNumber(text);
        return n && *n > 0 ? *n : 1;
    }
    // A rate of zero or less becomes an empty result, which also keeps the ms function from
    // dividing by zero.
    std::optional<double> Rate() const {
        const double kbps = GetBaudRateKbps(Text("baudrate").c_str());
        return kbps > 0 ? std::optional<double>(kbps) : std::nullopt;
    }
    // What the PROFIBUS page stores as ttr for the network configuration, in ttr's stored unit.
    std::optional<double> NeededTtr() const {
        std::string multiplier;
        if (LogDeviceGetParamDesc(m_device.c_str(), "ttr", kMultiplierAttribute, multiplier) != K4_STORE_OK)
            multiplier = kPageTtrMultiplier;
        const std::string ttr =
            CalcTTRValue(Text("busparam").c_str(), Text("baudrate").c_str(), Text("n_master").c_str(),
                         Text("n_slaves").c_str(), multiplier.c_str());
        // Has to come before WholeNumber, which would refuse the word and leave the rule
        // unapplied. As infinity it takes part in comparisons, and any finite stored value lies
        // below it.
        if (strcasecmp(ttr.c_str(), kTtrMax) == 0)
            return std::numeric_limits<double>::infinity();
        return WholeNumber(ttr);
    }

    const std::string& m_device;
    const Values& m_values;
    std::optional<double> m_bound;
};

// With `all` each named parameter must match; without it one match is enough. The texts listed for
// one parameter are alternatives, and a parameter that is not stored counts as no match. With no
// conditions the result is `all` itself: true for "all of none", false for "any of none".
bool Matches(const Values& values, const std::map<std::string, std::vector<std::string>>& conditions,
             bool all) {
    for (const auto& [name, texts] : conditions) {
        const auto it = values.find(name);
        const bool hit =
            it != values.end() && std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
                return strcasecmp(t.c_str(), it->second.c_str()) == 0;
            });
        if (all && !hit)
            return false;
        if (!all && hit)
            return true;
    }
    return all;
}

// A rule applies when its network list contains the network type, its parameter is stored, all its
// `when` conditions hold and not one of its `unless` conditions does. An empty network list
// therefore matches nothing. Judge relies on the parameter being stored.
bool Applies(const K4PgpcCheckRule& rule, const std::string& cpType, const Values& values) {
    const bool network = std::any_of(rule.networks.begin(), rule.networks.end(), [&](const std::string& n) {
        return strcasecmp(n.c_str(), cpType.c_str()) == 0;
    });
    return network && values.count(rule.parameter) != 0 && Matches(values, rule.when, true) &&
           (rule.unless.empty() || !Matches(values, rule.unless, false));
}

// The bound in the stored unit, rounded to the side that keeps the rule.
std::optional<double> StoredBound(const K4PgpcCheckRule& rule, double bound, bool isMin,
                                  DeviceContext& context) {
    // Infinity skips conversion and rounding so that Judge can still recognize it and advise
    // "max".
    if (std::isinf(bound))
        return bound;
    std::optional<double> stored = bound;
    if (!rule.toStored.Empty()) {
        // The bound is visible to this one evaluation and cleared right after, so that no later
        // expression picks up the bound of another rule.
        context.SetBound(bound);
        stored = rule.toStored.Evaluate(context);
        context.SetBound(std::nullopt);
    }
    if (!stored)
        return std::nullopt;
    // Rounding to the nearest number could advise a value that still breaks the rule. If toStored
    // divides by 1024, a bound of 20000 becomes 19.53: a minimum gives 20, a maximum gives 19.
    return isMin ? std::ceil(*stored - kTolerance) : std::floor(*stored + kTolerance);
}

// Adds at most one finding for the rule itself, plus one for each parameter found not to be a
// number. The caller must have tested the rule with Applies, because the parameter is fetched with
// at(), which throws when it is absent. notNumbers is shared by all the rules of a run.
void Judge(const K4PgpcCheckRule& rule, const std::string& device, const Values& values,
           DeviceContext& context, std::set<std::string, NoCase>& notNumbers, K4PgpcCheckResult& result) {
    const std::string& text = values.at(rule.parameter);
    // A store rule hands the text to the store unparsed, so it also covers values that are not
    // numbers. Its finding has no bound, and the line then shows no limit.
    if (rule.store) {
        ++result.rulesApplied;
        const K4STATUS st = LogDeviceCheckValue(device.c_str(), rule.parameter.c_str(), text.c_str());
        if (st == K4_STORE_OK)
            return;
        K4PgpcFinding f;
        f.rule = rule.id;
        f.parameter = rule.parameter;
        f.value = text;
        f.relation = "store";
        f.check = rule.check;
        f.checkDe = rule.checkDe;
        f.advice = K4PgpcTransfer::RefusalReason(device, rule.parameter, text, st);
        f.adviceDe = K4PgpcTransfer::RefusalReason(device, rule.parameter, text, st, 'A');
        if (!rule.advice.empty())
            f.advice += "; " + rule.advice;
        if (!rule.adviceDe.empty())
            f.adviceDe += "; " + rule.adviceDe;
        result.findings.push_back(std::move(f));
        return;
    }
    // A rule with a minimum is judged as a minimum even if it also carries a maximum; the maximum
    // is read just when there is no minimum.
    const bool isMin = !rule.min.Empty();
    const K4PgpcExpression& boundExpression = isMin ? rule.min : rule.max;
    std::vector<std::string> names = boundExpression.Names();
    // Without a value expression the parameter itself is what gets compared, so it joins the names
    // that must be stored and numeric.
    const std::vector<std::string> valueNames =
        rule.value.Empty() ? std::vector<std::string>{rule.parameter} : rule.value.Names();
    names.insert(names.end(), valueNames.begin(), valueNames.end());
    for (const std::string& name : names)
        if (values.count(name) == 0)
            return; // nothing stored to judge
    bool numbers = true;
    // Runs through all the names instead of stopping at the first bad one, so that one run reports
    // each of them.
    for (const std::string& name : names) {
        if (WholeNumber(values.at(name)))
            continue;
        numbers = false;
        // A parameter used by several rules is reported once per run, but `numbers` is already
        // false by then, so each of those rules is still skipped.
        if (!notNumbers.insert(name).second)
            continue;
        K4PgpcFinding f;
        f.rule = "number";
        f.parameter = name;
        f.value = values.at(name);
        f.relation = "store";
        f.check = "the value must be a whole number";
        f.advice = "set " + name + " to a whole number";
        f.checkDe = "der Wert muss eine ganze Zahl sein";
        f.adviceDe = name + " auf eine ganze Zahl setzen";
        result.findings.push_back(std::move(f));
    }
    if (!numbers)
        return;
    const std::optional<double> value = rule.value.Empty() ? WholeNumber(text) : rule.value.Evaluate(context);
    const std::optional<double> bound = boundExpression.Evaluate(context);
    if (!value || !bound)
        return; // e.g. a rate the table lacks, a profile the rotation-time arithmetic does not cover
    // Counted only from here, so a rule skipped for a missing, non-numeric or undeterminable value
    // does not pass for one that was applied.
    ++result.rulesApplied;
    // Equality keeps the rule. Against a minimum of 75 a value of 75 passes and 74 is broken;
    // against an infinite minimum every finite value is broken.
    const bool broken = isMin ? *value < *bound - kTolerance : *value > *bound + kTolerance;
    if (!broken)
        return;
    K4PgpcFinding f;
    f.rule = rule.id;
    f.parameter = rule.parameter;
    f.value = text;
    // Set only when the rule converts the stored value, so that the line can show the converted
    // number beside the stored text.
    if (!rule.value.Empty())
        f.valueInUnit = *value;
    f.relation = isMin ? "min" : "max";
    f.boundExpression = boundExpression.Text();
    // "MaxTsdr + 15 = 75" tells what to change; a plain number or a computed need is shown alone.
    f.showExpression = !boundExpression.IsNumber() && !boundExpression.Names().empty();
    f.bound = *bound;
    // The bound is in the rule's unit, but the advice has to name a number that can be stored. If
    // the conversion fails, this stays empty and only the rule's own advice is given.
    f.storedBound = StoredBound(rule, *bound, isMin, context);
    f.unit = rule.unit;
    f.check = rule.check;
    f.checkDe = rule.checkDe;
    if (f.storedBound && std::isinf(*f.storedBound)) {
        f.advice = "set " + rule.parameter + " to max";
        f.adviceDe = rule.parameter + " auf max setzen";
    } else if (f.storedBound) {
        const std::string to = K4PgpcCheck::Number(*f.storedBound);
        f.advice = "set " + rule.parameter + (isMin ? " to at least " : " to at most ") + to;
        f.adviceDe = rule.parameter + (isMin ? " auf mindestens " : " auf höchstens ") + to + " setzen";
    }
    if (!rule.advice.empty())
        f.advice += (f.advice.empty() ? "" : ", ") + rule.advice;
    // Without its German text a rule (one a user wrote) keeps its English advice whole.
    if (rule.adviceDe.empty() && !rule.advice.empty())
        f.adviceDe.clear();
    else if (!rule.adviceDe.empty())
        f.adviceDe += (f.adviceDe.empty() ? "" : ", ") + rule.adviceDe;
    result.findings.push_back(std::move(f));
}

} // namespace

// Near-whole values print without decimals and others with one: 75 gives "75", 19.53 gives "19.5".
// Infinity has to be caught first, as it would otherwise print as "inf".
std::string K4PgpcCheck::Number(double value) {
    if (std::isinf(value))
        return "max";
    char text[64];
    if (std::fabs(value - std::round(value)) < kTolerance)
        std::snprintf(text, sizeof text, "%.0f", value);
    else
        std::snprintf(text, sizeof text, "%.1f", value);
    return text;
}

namespace {

// The finding's line; `german` picks the German frame, `labels` names the field beside the parameter.
std::string FindingLine(const K4PgpcFinding& f, bool german, bool labels) {
    const char letter = german ? 'A' : 'B';
    // The parts follow in a fixed order: stored text, converted value, check, limit, advice. A
    // parameter P with value 70, a minimum of MaxTsdr + 15 and MaxTsdr at 60 ends in ": at least
    // MaxTsdr + 15 = 75", then the unit and the advice.
    std::string line =
        (labels ? K4PgpcFieldLabels::Named(f.parameter, letter) : f.parameter) + " \"" + f.value + "\"";
    std::string unit = f.unit;
    if (german && unit == "bit times")
        unit = "Bitzeiten";
    const std::string unitText = unit.empty() ? std::string() : " " + unit;
    if (f.valueInUnit)
        line += " (" + K4PgpcCheck::Number(*f.valueInUnit) + unitText + ")";
    // Check and advice fall back to English separately, so a German line may carry English advice
    // when a rule has no German text for it.
    line += ": " + (german && !f.checkDe.empty() ? f.checkDe : f.check);
    if (f.relation != "store" && f.bound) {
        if (german)
            line += f.relation == "min" ? ": mindestens " : ": höchstens ";
        else
            line += f.relation == "min" ? ": at least " : ": at most ";
        if (f.showExpression)
            line += f.boundExpression + " = ";
        line += K4PgpcCheck::Number(*f.bound) + unitText;
    }
    const std::string& advice = german && !f.adviceDe.empty() ? f.adviceDe : f.advice;
    if (!advice.empty())
        line += "; " + advice;
    return line;
}

} // namespace

// English with the bare parameter name, independent of any user language; the trace and the JSON
// use this form.
std::string K4PgpcFinding::Line() const {
    return FindingLine(*this, false, false);
}

std::string K4PgpcFinding::Line(char letter) const {
    return FindingLine(*this, K4PgpcFieldLabels::German(letter), true);
}

// The return value tells whether the check could be carried out, not whether the device passed:
// broken rules still give true and appear in result.findings. False comes with `error` when the
// access point does not exist or cannot be read.
bool K4PgpcCheck::Run(const std::string& device, const K4PgpcCheckRules& rules, K4PgpcCheckResult& result,
                      std::string& error) {
    K4TRACE(TRC_START, "Run: ", ">> start: Gerät '%s', %zu Regeln", device.c_str(), rules.Rules().size());
    // Cleared before anything can fail, so a reused result never shows findings of an earlier
    // device.
    result = K4PgpcCheckResult();
    // From here on the name returned by this lookup is used for reading, for the store's checks
    // and in the result, not the caller's text.
    const std::string existing = K4PgpcTransfer::ExistingName(device);
    if (existing.empty()) {
        error = "no access point \"" + device + "\"";
        K4TRACE(TRC_RETURN, "Run: ", "<< return: Gerät fehlt");
        return false;
    }
    K4PgpcAccessPoint ap;
    if (!K4PgpcTransfer::Read(existing, ap, error)) {
        K4TRACE(TRC_RETURN, "Run: ", "<< return: %s", error.c_str());
        return false;
    }
    Values values(ap.values.begin(), ap.values.end());
    result.device = existing;
    result.networkType = values.count(K4PGPC_CP_TYPE) ? values.at(K4PGPC_CP_TYPE) : std::string();
    result.board = values.count(K4PGPC_DEVICE_ID) ? values.at(K4PGPC_DEVICE_ID) : std::string();
    // Without its network type or board no sheet has pages for it and the store checks none of its
    // values: the access point is broken whatever its bus values say (one made by a write, say).
    struct Identity {
        const char* name;
        const char* what;
        const char* whatDe;
    };
    for (const auto& [identity, what, whatDe] :
         {Identity{K4PGPC_CP_TYPE, "network type", "seinen Netztyp"},
          Identity{K4PGPC_DEVICE_ID, "board", "seine Schnittstelle"}}) {
        // An entry that is present but empty counts as missing. The run goes on after this
        // finding, so rules that still apply are judged as well.
        if (!values.count(identity) || values.at(identity).empty()) {
            K4PgpcFinding f;
            f.rule = "identity";
            f.parameter = identity;
            f.relation = "store";
            f.check = std::string("an access point needs its ") + what + " (" + identity + ")";
            f.advice = "remove it and add it again from its template, or import it from an exported file";
            f.checkDe = std::string("ein Zugangspunkt braucht ") + whatDe + " (" + identity + ")";
            f.adviceDe =
                "entfernen Sie ihn und legen Sie ihn aus seiner Vorlage neu an, oder importieren Sie "
                "ihn aus einer exportierten Datei";
            result.findings.push_back(f);
        }
    }
    // Built once for all the rules. It refers to `existing` and `values`, which must not be
    // replaced while the loop runs.
    DeviceContext context(existing, values);
    std::set<std::string, NoCase> notNumbers;
    for (const K4PgpcCheckRule& rule : rules.Rules())
        if (Applies(rule, result.networkType, values))
            Judge(rule, existing, values, context, notNumbers, result);
    for (const K4PgpcFinding& f : result.findings)
        K4TRACE(TRC_INFO, "Run: ", "Befund %s: %s", f.rule.c_str(), f.Line().c_str());
    K4TRACE(TRC_RETURN, "Run: ", "<< return: %zu Befunde aus %zu Regeln", result.findings.size(),
            result.rulesApplied);
    return true;
}

// The ordered document keeps its keys in the order they are added here. rulesPath is only
// reported, not opened.
std::string K4PgpcCheck::Json(const K4PgpcCheckResult& result, const std::string& rulesPath) {
    using JsonDoc = nlohmann::ordered_json;
    // Whole numbers as JSON integers, as the stored values are; infinity is the stored text "max".
    const auto number = [](double v) {
        if (std::isinf(v))
            return JsonDoc(kTtrMax);
        // The limit stays below 2^53, about 9.007e15, up to which a double holds each whole number
        // exactly, and keeps llround well inside long long. Larger values are written as
        // floating-point numbers.
        if (std::fabs(v - std::round(v)) < kTolerance && std::fabs(v) < 9e15)
            return JsonDoc(static_cast<long long>(std::llround(v)));
        return JsonDoc(v);
    };
    JsonDoc doc = {{"device", result.device},
                   {"networkType", result.networkType},
                   {"board", result.board},
                   {"rules", rulesPath},
                   {"rulesApplied", result.rulesApplied}};
    JsonDoc findings = JsonDoc::array();
    for (const K4PgpcFinding& f : result.findings) {
        JsonDoc item = {{"rule", f.rule}, {"parameter", f.parameter}, {"value", f.value}};
        if (f.valueInUnit)
            item["valueInUnit"] = number(*f.valueInUnit);
        item["relation"] = f.relation;
        // Optional members are left out rather than written as null, so a reader has to test for
        // bound, storedBound, valueInUnit and unit. Findings from the store, number and identity
        // checks have none of them.
        if (f.bound) {
            item["bound"] = number(*f.bound);
            item["boundExpression"] = f.boundExpression;
        }
        if (f.storedBound)
            item["storedBound"] = number(*f.storedBound);
        if (!f.unit.empty())
            item["unit"] = f.unit;
        item["check"] = f.check;
        item["advice"] = f.advice;
        item["line"] = f.Line();
        findings.push_back(std::move(item));
    }
    doc["findings"] = std::move(findings);
    // Texts from a registry written by hand may not be UTF-8: replaced rather than refused, since
    // the document is a report, not a copy of the values.
    return doc.dump(2, ' ', false, JsonDoc::error_handler_t::replace) + "\n";
}
