// The fields of the property pages as their labels name them, so that a finding or a refusal tells
// the user where on the page to look, in the window's language, beside the parameter's own name.
#pragma once

#include <string>

class K4PgpcFieldLabels {
public:
    // The label of the field that shows `parameter` (without "&" and ":"), in the language of the
    // letter (A German, others English); empty when no page shows it.
    static std::string Label(const std::string& parameter, char letter);
    // "Label (parameter)", or the parameter alone when no page shows it.
    static std::string Named(const std::string& parameter, char letter);
    // Whether the letter is German, the one other language the module has a library for.
    static bool German(char letter);
};
