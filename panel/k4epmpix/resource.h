// Ids of the module's resources: dialog templates, strings and the controls the code refers to.
// resources/K4EPMPIX.k4rc and the language libraries carry the same numbers.
#pragma once

// Dialog templates
constexpr unsigned IDD_PAGE_AUTO = 145;
constexpr unsigned IDD_DIALOG_AUTO_RESULTS = 148;
constexpr unsigned IDD_PAGE_L2_OPTION = 200;
constexpr unsigned IDD_PAGE_MPI_CABLE = 202;
constexpr unsigned IDD_PAGE_MPI_QUENSERVICE = 204;
constexpr unsigned IDD_PAGE_L2 = 206;
constexpr unsigned IDD_PAGE_MPI_QUEN_NETZ = 208;
constexpr unsigned IDD_PAGE_MPI = 210;
constexpr unsigned IDD_PAGE_PPI = 211;
constexpr unsigned IDD_PAGE_PPI_CABLE = 212;

// The animation clip of the detection page (type "AVI")
constexpr unsigned IDR_AVI_SEARCH = 150;

// Strings
constexpr unsigned IDS_CLOSE = 8;
constexpr unsigned IDS_ADAPTER_RATE_HINT = 61;
constexpr unsigned IDS_VALUE_TOO_SMALL = 63;
constexpr unsigned IDS_VALUE_TOO_LARGE = 64;
constexpr unsigned IDS_CABLE_RATE_ONLY = 66;
constexpr unsigned IDS_REGISTRY_DEFECTIVE = 67;
constexpr unsigned IDS_MODIFY_USER_BUSPARAMS = 68;
constexpr unsigned IDS_MUST_BE_LESS = 69;
constexpr unsigned IDS_MUST_BE_LESS_OR_EQUAL = 70;
constexpr unsigned IDS_ERROR = 71;
constexpr unsigned IDS_WARNING = 72;
constexpr unsigned IDS_DEFAULT = 73;
constexpr unsigned IDS_OK = 74;
constexpr unsigned IDS_CANCEL = 75;
constexpr unsigned IDS_HELP = 76;
constexpr unsigned IDS_BUS_PROFILE = 80;
constexpr unsigned IDS_AUTO_COMM_ERROR = 100;
constexpr unsigned IDS_AUTO_ONLY_RATE = 101;
constexpr unsigned IDS_AUTO_CAPTION = 102;
constexpr unsigned IDS_AUTO_NOT_FINISHED = 103;
constexpr unsigned IDS_LOCAL_PORT_UNCLEAR = 104;
constexpr unsigned IDS_NO_PORT_ENTRY = 105;
constexpr unsigned IDS_NO_LOCAL_PORT = 106;
constexpr unsigned IDS_ADDRESS_IN_USE = 107;
// Another program changed a value that the user changed too: which one to keep.
constexpr unsigned IDS_VALUE_CHANGED_ELSEWHERE = 120;
// Another program removed the access point while its sheet was open.
constexpr unsigned IDS_DEVICE_GONE = 121;

// Buttons of the property sheets
constexpr int IDC_SHEET_OK = 1;          // IDOK
constexpr int IDC_SHEET_CANCEL = 2;      // IDCANCEL
constexpr int IDC_SHEET_HELP = 9;        // IDHELP
constexpr int IDC_SHEET_DEFAULT = 12321; // the Apply button, serving as Default

// Help contexts: 0x20000 plus the dialog template id
constexpr unsigned HID_BASE_RESOURCE = 0x20000;

// Bus parameter page (template 200): label, edit and spin button of each bus parameter, and the
// statics of the derived times.
constexpr int IDC_L2OPT_TSLOT_LABEL = 1012;
constexpr int IDC_L2OPT_TSLOT = 1013;
constexpr int IDC_L2OPT_TSLOT_SPIN = 1015;
constexpr int IDC_L2OPT_MAXTSDR_LABEL = 1018;
constexpr int IDC_L2OPT_MAXTSDR = 1019;
constexpr int IDC_L2OPT_MAXTSDR_SPIN = 1020;
constexpr int IDC_L2OPT_MINTSDR_LABEL = 1014;
constexpr int IDC_L2OPT_MINTSDR = 1016;
constexpr int IDC_L2OPT_MINTSDR_SPIN = 1017;
constexpr int IDC_L2OPT_TSET_LABEL = 1021;
constexpr int IDC_L2OPT_TSET = 1022;
constexpr int IDC_L2OPT_TSET_SPIN = 1023;
constexpr int IDC_L2OPT_TQUI_LABEL = 1024;
constexpr int IDC_L2OPT_TQUI = 1025;
constexpr int IDC_L2OPT_TQUI_SPIN = 1026;
constexpr int IDC_L2OPT_TGAP_LABEL = 1027;
constexpr int IDC_L2OPT_TGAP = 1028;
constexpr int IDC_L2OPT_TGAP_SPIN = 1029;
constexpr int IDC_L2OPT_RETRIES_LABEL = 1030;
constexpr int IDC_L2OPT_RETRIES = 1031;
constexpr int IDC_L2OPT_RETRIES_SPIN = 1032;
constexpr int IDC_L2OPT_TTR_LABEL = 1048;
constexpr int IDC_L2OPT_TTR = 1049;
constexpr int IDC_L2OPT_TTR_SPIN = 1068;
constexpr int IDC_L2OPT_TTR_UNIT = 1063;
constexpr int IDC_L2OPT_TTR_EQUALS = 1041;
constexpr int IDC_L2OPT_TTR_MS = 1052;
constexpr int IDC_L2OPT_TTR_MS_UNIT = 1064;
constexpr int IDC_L2OPT_WATCHDOG_LABEL = 1054;
constexpr int IDC_L2OPT_WATCHDOG = 1055;
constexpr int IDC_L2OPT_WATCHDOG_SPIN = 1069;
constexpr int IDC_L2OPT_WATCHDOG_MS = 1058;
constexpr int IDC_L2OPT_TRDY_LABEL = 1039;
constexpr int IDC_L2OPT_TID1_LABEL = 1042;
constexpr int IDC_L2OPT_TID2_LABEL = 1045;
constexpr int IDC_L2OPT_TRDY = 1040;
constexpr int IDC_L2OPT_TID1 = 1043;
constexpr int IDC_L2OPT_TID2 = 1044;
// No control has this id: a read-only page sets it as its default button so that Enter does nothing.
constexpr int IDC_L2OPT_NO_DEFAULT = 8;

// PROFIBUS page (template 206)
constexpr int IDC_L2_ONLY_MASTER = 1048;
constexpr int IDC_L2_ADDRESS = 1044;
constexpr int IDC_L2_ADDRESS_SPIN = 1047;
constexpr int IDC_L2_ADDRESS_LABEL = 1045;
constexpr int IDC_L2_CHECK_ADDRESS = 1109;
constexpr int IDC_L2_TIMEOUT = 1075;
constexpr int IDC_L2_BAUDRATE = 1006;
constexpr int IDC_L2_HIGHEST_ADDRESS = 1002;
constexpr int IDC_L2_PROFILE = 1007;
constexpr int IDC_L2_BUS_PARAMETERS = 1001;
constexpr int IDC_L2_NET_CONFIG_GROUP = 1092;
constexpr int IDC_L2_USE_NET_CONFIG = 1051;
constexpr int IDC_L2_MASTERS = 1049;
constexpr int IDC_L2_MASTERS_SPIN = 1050;
constexpr int IDC_L2_MASTERS_LABEL = 1046;
constexpr int IDC_L2_SLAVES = 1055;
constexpr int IDC_L2_SLAVES_SPIN = 1056;
constexpr int IDC_L2_SLAVES_LABEL = 1054;

// MPI page (template 210)
constexpr int IDC_MPI_ADDRESS_LABEL = 1045;
constexpr int IDC_MPI_ADDRESS_SPIN = 1047;
constexpr int IDC_MPI_ADDRESS = 1044;
constexpr int IDC_MPI_TIMEOUT = 1075;
constexpr int IDC_MPI_HIGHEST_ADDRESS = 1002;
constexpr int IDC_MPI_BAUDRATE = 1006;
constexpr int IDC_MPI_ONLY_MASTER = 1048;

// Remote adapter pages: local connection (template 204) and network (template 208).
constexpr int IDC_QUENSERVICE_MODEM = 1061;
constexpr int IDC_QUENSERVICE_DIRECT = 1062;
constexpr int IDC_QUENSERVICE_PORT = 1063;
constexpr int IDC_QUENSERVICE_RATE_LABEL = 1083;
constexpr int IDC_QUENSERVICE_RATE = 1084;
constexpr int IDC_QUENNETZ_TIMEOUT = 1075;
constexpr int IDC_QUENNETZ_NOTE = 1086;

// PPI page (template 211).
constexpr int IDC_PPI_HIGHEST_ADDRESS = 1002;
constexpr int IDC_PPI_BAUDRATE = 1006;
constexpr int IDC_PPI_ADDRESS = 1044;
constexpr int IDC_PPI_ADDRESS_LABEL = 1045;
constexpr int IDC_PPI_ADDRESS_SPIN = 1047;
constexpr int IDC_PPI_TIMEOUT = 1075;
constexpr int IDC_PPI_MULTI_MASTER = 1087;
constexpr int IDC_PPI_ADVANCED = 1090;

// PPI cable page (template 212).
constexpr int IDC_PPICABLE_MODEM = 1088;
constexpr int IDC_PPICABLE_PORT = 1089;
constexpr int IDC_PPICABLE_PORT_LABEL = 1091;
constexpr int IDC_PPICABLE_MODEM_TEXT = 1093;

// Automatic bus profile identification page (template 145)
constexpr int IDC_AUTO_ADDRESS = 1044;
constexpr int IDC_AUTO_ADDRESS_LABEL = 1045;
constexpr int IDC_AUTO_ADDRESS_SPIN = 1047;
constexpr int IDC_AUTO_TIMEOUT = 1075;
constexpr int IDC_AUTO_CHECK_ADDRESS = 1106;
constexpr int IDC_AUTO_FIND = 1094;
constexpr int IDC_AUTO_CANCEL_SEARCH = 1103;
constexpr int IDC_AUTO_ANIMATION_AREA = 1104;
constexpr int IDC_AUTO_RATE_LABEL = 1110;
constexpr int IDC_AUTO_RATE = 1111;
constexpr int IDC_AUTO_PROGRESS = 1112;
constexpr int IDC_AUTO_WAITING = 1113;
constexpr int IDC_AUTO_ESTIMATE_LABEL = 1114;
constexpr int IDC_AUTO_ESTIMATE = 1115;
constexpr int IDC_AUTO_ELAPSED_LABEL = 1116;
constexpr int IDC_AUTO_ELAPSED = 1117;
constexpr int IDC_AUTO_ANIMATION = 1; // the animation control inside 1104
constexpr unsigned IDT_AUTO_ELAPSED = 5;
constexpr unsigned WM_SCP_EVENT = 0x8064; // the application message base 0x8000 + 100

// Detection results dialog (template 148)
constexpr int IDC_RESULT_BUS_PARAMETERS = 1001;
constexpr int IDC_RESULT_PROFILE_LABEL = 1005;
constexpr int IDC_RESULT_HSA = 1095;
constexpr int IDC_RESULT_NET_TYPE = 1100;
constexpr int IDC_RESULT_PROFILE = 1101;
constexpr int IDC_RESULT_BAUDRATE = 1102;
constexpr int IDC_RESULT_HELP = 9;
