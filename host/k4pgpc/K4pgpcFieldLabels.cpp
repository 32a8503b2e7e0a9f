// K4PgpcFieldLabels: one row per stored parameter with the dialog that shows it and its label in the
// English and the German library, as the templates write them (a test compares them with the files).
#include "host/k4pgpc/K4pgpcFieldLabels.h"

#include <cctype>
#include <strings.h>

#include "host/k4pgpc/K4pgpcFieldLabelTable.h"

std::string K4PgpcFieldLabels::Label(const std::string& parameter, char letter) {
    for (const K4PgpcFieldLabel& row : kK4PgpcFieldLabels)
        if (strcasecmp(row.parameter, parameter.c_str()) == 0)
            return German(letter) ? row.de : row.en;
    return std::string();
}

std::string K4PgpcFieldLabels::Named(const std::string& parameter, char letter) {
    const std::string label = Label(parameter, letter);
    return label.empty() ? parameter : label + " (" + parameter + ")";
}

bool K4PgpcFieldLabels::German(char letter) {
    return std::toupper(static_cast<unsigned char>(letter)) == 'A';
}
