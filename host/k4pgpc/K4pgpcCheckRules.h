// The rules of k4pgpc check, read from their JSON file beside the catalog (docs/check-rules.md):
// which parameter of which network types, under which conditions, must keep which bound.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "host/k4pgpc/K4pgpcExpression.h"

struct K4PgpcCheckRule {
    std::string id;
    std::vector<std::string> networks; // CP_TYPE values it applies to
    std::string parameter;             // the value a finding names
    bool store = false;                // the store's own check of the value (LogDeviceCheckValue)
    K4PgpcExpression value;            // what is compared (empty: the parameter itself)
    K4PgpcExpression min, max;         // the bounds (either may be empty)
    K4PgpcExpression toStored;         // a bound (`bound`) in the parameter's stored unit (empty: the same)
    std::string unit;                  // of the value and the bounds ("bit times", "ms"; may be empty)
    // Stored texts (ignoring case): the rule applies when every `when` parameter has one of its
    // texts, and not when any `unless` parameter has one of its texts.
    std::map<std::string, std::vector<std::string>> when, unless;
    std::string check;  // the rule in words
    std::string advice; // what else may be changed ("or lower MaxTsdr")
    // The same two in German for the German window; empty: the English ones are shown.
    std::string checkDe, adviceDe;
};

class K4PgpcCheckRules {
public:
    static constexpr char kFormat[] = "k4pgpc-check-rules";
    static constexpr int kVersion = 1;

    // K4_CHECK_RULES; else check/bus-rules.json in the catalog's folder the store reads (the folder
    // of K4_CATALOG or the installed one); else the one beside the default catalog.
    static std::string DefaultPath();

    // False with `error` (the file, the rule and the fault) when the file cannot be used.
    bool Load(const std::string& path, std::string& error);
    // The same for a text already read; `path` names it in the messages.
    bool LoadText(const std::string& path, const std::string& text, std::string& error);
    const std::vector<K4PgpcCheckRule>& Rules() const { return m_rules; }
    const std::string& Path() const { return m_path; }

    // The functions a rule may call, for the parser and for the evaluation.
    static const std::vector<K4PgpcExpression::Signature>& Functions();

private:
    std::string m_path;
    std::vector<K4PgpcCheckRule> m_rules;
};
