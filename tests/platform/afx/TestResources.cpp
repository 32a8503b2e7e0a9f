// The resource table of the test program: a sample dialog, three pages, strings and a clip.
#include "TestResources.h"

#include "platform/afx/AfxRes.h"

namespace {
// Describes the test program's resources as constant tables that point to one another: dialogs
// refer to their control rows, and one top table refers to dialogs, strings and binaries.
// K4GetResourceTable hands out that top table. Several counts are written as plain numbers, so a
// new row in those arrays needs its count changed too.
constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
// WS_GROUP splits the radio buttons: A starts a group that B belongs to, and C starts another, so
// choosing C leaves A and B alone.
const K4DlgItemTemplate kSampleItems[] = {
    {IDC_CHECK, "Button", "&Check", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 7, 7, 60, 10},
    {IDC_PUSH, "Button", "&Push", kChild | WS_TABSTOP | BS_PUSHBUTTON, 7, 20, 50, 14},
    {IDC_EDIT, "Edit", "start", kChild | WS_TABSTOP | ES_AUTOHSCROLL, 7, 40, 60, 12},
    {IDC_COMBO, "ComboBox", "", kChild | WS_TABSTOP | CBS_DROPDOWNLIST, 7, 56, 60, 50},
    {IDC_LIST, "ListBox", "", kChild | WS_TABSTOP | LBS_NOTIFY, 80, 7, 60, 40},
    {IDC_BUDDY, "Edit", "", kChild | WS_TABSTOP | ES_NUMBER, 80, 56, 30, 12},
    {IDC_SPIN, "msctls_updown32", "", kChild | UDS_SETBUDDYINT | UDS_ALIGNRIGHT, 110, 56, 10, 12},
    {IDC_RADIO_A, "Button", "A", kChild | WS_GROUP | WS_TABSTOP | BS_AUTORADIOBUTTON, 7, 80, 30, 10},
    {IDC_RADIO_B, "Button", "B", kChild | BS_AUTORADIOBUTTON, 40, 80, 30, 10},
    {IDC_RADIO_C, "Button", "C", kChild | WS_GROUP | BS_AUTORADIOBUTTON, 80, 80, 30, 10},
    {IDC_GROUP, "Button", "Group", kChild | BS_GROUPBOX, 150, 7, 60, 60},
    {IDOK, "Button", "OK", kChild | WS_TABSTOP | BS_DEFPUSHBUTTON, 150, 80, 50, 14},
    {IDCANCEL, "Button", "Cancel", kChild | WS_TABSTOP | BS_PUSHBUTTON, 150, 96, 50, 14},
};
// All three pages share these rows, so their control ids are the same on each page, and each page
// entry below states the count 2 itself.
const K4DlgItemTemplate kPageItems[] = {
    {IDC_PAGE_BUTTON, "Button", "Go", kChild | WS_TABSTOP | BS_PUSHBUTTON, 7, 7, 50, 14},
    {IDC_EDIT, "Edit", "", kChild | WS_TABSTOP, 7, 25, 50, 12},
};
// IDD_MISSING must stay without an entry, as the tests rely on that lookup failing.
const K4DlgTemplate kDialogs[] = {
    {IDD_SAMPLE, "Sample", WS_POPUP | WS_CAPTION | DS_MODALFRAME, 0, 0, 220, 120, "MS Sans Serif", 8,
     kSampleItems, sizeof kSampleItems / sizeof kSampleItems[0]},
    {IDD_PAGE1, "Erste", WS_CHILD | WS_CAPTION, 0, 0, 200, 100, "MS Sans Serif", 8, kPageItems, 2},
    {IDD_PAGE2, "Zweite", WS_CHILD | WS_CAPTION, 0, 0, 210, 90, "MS Sans Serif", 8, kPageItems, 2},
    {IDD_PAGE3, "Dritte", WS_CHILD | WS_CAPTION | WS_DISABLED, // as resource editors draw pages
     0, 0, 180, 110, "MS Sans Serif", 8, kPageItems, 2},
};
const K4StringResource kStrings[] = {
    {IDS_CAPTION, "Titel aus Tabelle"},
    {IDS_LONG, "Wert %d"},
};
// A list of characters gets no terminating zero, so sizeof gives exactly eight bytes.
const unsigned char kClip[] = {'R', 'I', 'F', 'F', 0, 0, 0, 0};
const K4BinaryResource kBinaries[] = {{IDR_CLIP, "AVI", kClip, sizeof kClip}};
const K4ResourceTable kTable = {kDialogs, sizeof kDialogs / sizeof kDialogs[0], kStrings, 2, kBinaries, 1};
} // namespace

// C linkage and default visibility keep the name plain and exported, so it can be looked up by
// name. The table is static: it stays valid throughout and must not be freed.
extern "C" __attribute__((visibility("default"))) const K4ResourceTable* K4GetResourceTable() {
    return &kTable;
}
