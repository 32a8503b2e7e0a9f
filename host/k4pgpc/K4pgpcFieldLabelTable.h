// The rows of K4PgpcFieldLabels, visible to its test, which finds each label in the dialog template
// of each language library.
#pragma once

struct K4PgpcFieldLabel {
    const char* parameter;
    unsigned dialog; // the template that shows it
    const char* en;
    const char* de;
};

inline constexpr K4PgpcFieldLabel kK4PgpcFieldLabels[] = {
    {"ts_adr", 206, "Address", "Adresse"},
    {"soft_entry", 206, "Programming device / PC is the only master on the bus",
     "PG/PC ist einziger Master am Bus"},
    {"check_own_addr", 206, "Check address", "Überprüfe Adresse"},
    {"L4_TIMEOUT", 206, "Timeout", "Timeout"},
    {"subnet_typ", 206, "Use the following network configuration", "Folgende Netzkonfiguration verwenden"},
    {"highest_adr", 206, "Highest station address", "Höchste Teilnehmeradresse"},
    {"baudrate", 206, "Transmission rate", "Übertragungsgeschwindigkeit"},
    {"busparam", 206, "Profile", "Profil"},
    {"n_master", 206, "Masters", "Master"},
    {"n_slaves", 206, "Slaves", "Slaves"},
    {"tslot", 200, "Tslot", "Tslot"},
    {"MaxTsdr", 200, "Max Tsdr", "Max Tsdr"},
    {"MinTsdr", 200, "Min Tsdr", "Min Tsdr"},
    {"tset", 200, "Tset", "Tset"},
    {"tqui", 200, "Tqui", "Tqui"},
    {"tgap", 200, "Gap factor", "Gap-Faktor"},
    {"retries", 200, "Retry limit", "Wiederholungen"},
    {"ttr", 200, "Ttr", "Ttr"},
    {"DP_Watchdog", 200, "Response monitoring", "Ansprechüberwachung"},
    {"MultiMasterNetwork", 211, "Multiple master network", "Multi-Master-Netz"},
    {"ComPort", 212, "connected to", "Angeschlossen an"},
    {"UseModem", 212, "Use modem", "Modem verwenden"},
};
