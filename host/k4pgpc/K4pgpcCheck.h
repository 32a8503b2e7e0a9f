// k4pgpc check: judges the stored values of one access point by the check's rules and says, for
// each rule broken, the parameter, its value, the rule, the bound and what to change.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "host/k4pgpc/K4pgpcCheckRules.h"

struct K4PgpcFinding {
    std::string rule;                  // the rule's id; "number" for a value that is no whole number
    std::string parameter;             // the value the finding is about
    std::string value;                 // its stored text
    std::optional<double> valueInUnit; // the value as the rule compares it, when that is not the stored text
    std::string relation;              // "min", "max", or "store" (the store's check refused it)
    std::string boundExpression;       // the bound as the rule writes it
    bool showExpression = false;       // it names parameters, so the line shows it beside its value
    std::optional<double> bound;       // its value for this access point (infinite: "max")
    std::optional<double> storedBound; // the bound in the parameter's stored unit
    std::string unit;
    std::string check;  // the rule in words
    std::string advice; // what to change, in words
    // The same two in German (empty: the English ones); the command line and JSON keep English.
    std::string checkDe, adviceDe;
    // The finding as one line for a person, as the command line prints it.
    std::string Line() const;
    // The line in the language of the letter (A German, others English), the parameter named by
    // its field's label on the page too, as the window shows it.
    std::string Line(char letter) const;
};

struct K4PgpcCheckResult {
    std::string device; // as the registry names it
    std::string networkType;
    std::string board;
    std::size_t rulesApplied = 0; // rules of this network type that had their values to judge
    std::vector<K4PgpcFinding> findings;
};

class K4PgpcCheck {
public:
    // False with `error` when there is no such access point.
    static bool Run(const std::string& device, const K4PgpcCheckRules& rules, K4PgpcCheckResult& result,
                    std::string& error);
    // The result as one JSON document for tools (docs/check-rules.md).
    static std::string Json(const K4PgpcCheckResult& result, const std::string& rulesPath);
    // A number as a finding shows it: whole numbers without decimals, others with one, "max" for infinity.
    static std::string Number(double value);
};
