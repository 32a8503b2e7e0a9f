// Resource tables as the build generates them from resources/*.k4rc: dialog templates, string
// tables and binary resources of one module. Each module with resources exports
// K4GetResourceTable(); the resource functions find it through the module's handle.
#pragma once

#include <cstddef>
#include "platform/win/win32.h"

struct K4DlgItemTemplate {
    int id;             // control id (IDC_STATIC -1 for labels without id)
    const char* cls;    // window class: "Button", "Edit", "ComboBox", "ListBox", "Static",
                        // "msctls_updown32", "msctls_progress32", "SysAnimate32"
    const char* text;   // initial text (UTF-8)
    DWORD style;        // Win32 style bits, WS_CHILD included
    short x, y, cx, cy; // dialog units
};

struct K4DlgTemplate {
    UINT id;
    const char* caption; // UTF-8
    DWORD style;
    short x, y, cx, cy; // dialog units
    const char* font;   // face name, e.g. "MS Sans Serif"
    short pointSize;
    const K4DlgItemTemplate* items;
    std::size_t itemCount;
};

struct K4StringResource {
    UINT id;
    const char* text; // UTF-8
};

struct K4BinaryResource {
    UINT id;
    const char* type; // e.g. "AVI"
    const unsigned char* data;
    std::size_t size;
};

struct K4ResourceTable {
    const K4DlgTemplate* dialogs;
    std::size_t dialogCount;
    const K4StringResource* strings;
    std::size_t stringCount;
    const K4BinaryResource* binaries;
    std::size_t binaryCount;
};

// Exported (default visibility, C linkage) by every module that carries resources.
extern "C" const K4ResourceTable* K4GetResourceTable();
using K4GetResourceTableFn = const K4ResourceTable* (*)();

// Lookup in a module's table (hModule: a dlopen handle; nullptr means the current resource module,
// AfxGetResourceHandle()). A missing id gives nullptr / 0 / an empty text, as the platform does.
const K4DlgTemplate* K4FindDialogTemplate(HINSTANCE hModule, UINT id);
const K4BinaryResource* K4FindBinaryResource(HINSTANCE hModule, UINT id, const char* type);
// Copies the string (UTF-8) into buffer, cut to cchBuffer-1 characters; returns its length, 0 when
// the id does not exist.
int LoadStringA(HINSTANCE hModule, UINT id, LPSTR buffer, int cchBuffer);

// The table of a module (nullptr: the current resource module, see above), or nullptr when the module
// carries no resources. For the program's own handle (dlopen(nullptr)) the symbol is looked up in
// the global scope: the program first, then the libraries loaded with it.
const K4ResourceTable* K4GetModuleResourceTable(HINSTANCE hModule);
// The whole text of a string resource (UTF-8), or nullptr when the id does not exist.
const char* K4FindStringResource(HINSTANCE hModule, UINT id);
