// Loading libraries by their Windows names over dlopen, with the attach and detach routine.
//
// Name rule: "NAME.DLL" (any case), or a bare "NAME", is the shared object "NAME.so", looked up
// beside the loading module (the file name matched ignoring case), then beside the platform
// libraries, then in the absolute folders of LD_LIBRARY_PATH; never in the current folder. A name
// with a directory part is used as given (still with .DLL read as .so when the file is missing).
// The first successful load calls the library's own exported
//     extern "C" BOOL K4DllMain(HINSTANCE, DWORD reason, LPVOID)
// with DLL_PROCESS_ATTACH; FALSE fails the load (ERROR_DLL_INIT_FAILED). The FreeLibrary that drops
// the last reference calls it with DLL_PROCESS_DETACH before the library is closed.
#pragma once

#include "win32.h"

#include <string>

// Loads beside the module that holds `address` (code or data of that module).
HMODULE K4LoadLibraryBesideAddress(const void* address, LPCSTR lpLibFileName);

// Loads beside the module that calls it. Inline and hidden, so that every module has its own copy
// and the copy's address names the caller's module; a return address would not, once the caller's
// compiler turns the call into a jump.
[[gnu::visibility("hidden")]] inline HMODULE LoadLibraryA(LPCSTR lpLibFileName) {
    return K4LoadLibraryBesideAddress(reinterpret_cast<const void*>(&LoadLibraryA), lpLibFileName);
}
// Loads beside the module `beside` (nullptr: the executable).
HMODULE LoadLibraryBesideA(HMODULE beside, LPCSTR lpLibFileName);
BOOL FreeLibrary(HMODULE hLibModule);
FARPROC GetProcAddress(HMODULE hModule, LPCSTR lpProcName);
// nullptr: the executable. A name is matched against the loaded objects by the name rule; no
// reference is added.
HMODULE GetModuleHandleA(LPCSTR lpModuleName);
// The full path of a loaded module (nullptr: the executable, from /proc/self/exe). Returns the
// length copied; a short buffer gets the cut, terminated path, nSize and ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileNameA(HMODULE hModule, LPSTR lpFilename, DWORD nSize);

// The module that holds an address (code or data), e.g. a library's own handle; nullptr if none.
HMODULE K4ModuleFromAddress(const void* address);
// The loader's message for this thread's last failed LoadLibrary, for diagnostics.
std::string K4LastLoadError();
