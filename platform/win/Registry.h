// The registry calls in their Win32 shape, over the SQLite registry file (Registry.cpp).
// Keys are backslash paths below HKEY_LOCAL_MACHINE or HKEY_CURRENT_USER, compared ignoring case.
#pragma once

#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "win32.h"

LONG RegOpenKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD ulOptions, REGSAM samDesired, PHKEY phkResult);
LONG RegCreateKeyExA(HKEY hKey, LPCSTR lpSubKey, DWORD Reserved, LPSTR lpClass, DWORD dwOptions,
                     REGSAM samDesired, const SECURITY_ATTRIBUTES* lpSecurityAttributes, PHKEY phkResult,
                     LPDWORD lpdwDisposition);
LONG RegCloseKey(HKEY hKey);
LONG RegQueryValueExA(HKEY hKey, LPCSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData,
                      LPDWORD lpcbData);
// Reads a value of the subkey in one call, delivered as RegQueryValueExA delivers it; dwFlags
// RRF_RT_ANY (no other restriction or option is known here).
LONG RegGetValueA(HKEY hkey, LPCSTR lpSubKey, LPCSTR lpValue, DWORD dwFlags, LPDWORD pdwType, LPVOID pvData,
                  LPDWORD pcbData);
LONG RegSetValueExA(HKEY hKey, LPCSTR lpValueName, DWORD Reserved, DWORD dwType, const BYTE* lpData,
                    DWORD cbData);
// Writes a value of the subkey (made with its parents when missing), all in one transaction.
LONG RegSetKeyValueA(HKEY hKey, LPCSTR lpSubKey, LPCSTR lpValueName, DWORD dwType, LPCVOID lpData,
                     DWORD cbData);
LONG RegDeleteValueA(HKEY hKey, LPCSTR lpValueName);
LONG RegEnumValueA(HKEY hKey, DWORD dwIndex, LPSTR lpValueName, LPDWORD lpcchValueName, LPDWORD lpReserved,
                   LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData);
LONG RegEnumKeyExA(HKEY hKey, DWORD dwIndex, LPSTR lpName, LPDWORD lpcchName, LPDWORD lpReserved,
                   LPSTR lpClass, LPDWORD lpcchClass, void* lpftLastWriteTime);
LONG RegDeleteKeyA(HKEY hKey, LPCSTR lpSubKey);
// Deletes the key and all its subkeys and values.
LONG RegDeleteTreeA(HKEY hKey, LPCSTR lpSubKey);
// Beyond Win32: the path of an open key below its root as the registry keeps it (the spelling it
// was made with, whatever case it was opened by), so that one open tells a key's own name.
LONG K4RegQueryKeyPath(HKEY hKey, std::string& path);
// Beyond Win32: whether the stored key exists (ERROR_SUCCESS, else ERROR_FILE_NOT_FOUND or the
// registry's failure): one lookup, without the handle that RegOpenKeyExA makes and frees, for a
// writer that checks a key in every write.
LONG K4RegKeyExists(HKEY hKey, LPCSTR lpSubKey);
// Beyond Win32: the subkeys of a key in RegEnumKeyExA's order, each with the text (REG_SZ) data of
// the named values (empty where a value is missing or of another type), read in one pass.
// `visit` is called after the read, with the registry free for other calls; `values` has one
// text per name, and the texts stay valid until `visit` returns.
LONG K4RegEnumSubKeysWithValues(
    HKEY hKey, LPCSTR lpSubKey, const std::vector<std::string>& valueNames,
    const std::function<void(std::string_view name, std::span<const std::string_view> values)>& visit);
// Beyond Win32 (in the spirit of RegSaveKey, for the whole file): a consistent copy of the
// registry as one SQLite file at lpFile, made through SQLite's online backup while other
// processes go on writing. The copy holds every write committed before it began in its main file
// and needs no journal beside it. An existing name (a link too) is never replaced
// (ERROR_ALREADY_EXISTS); the file is made for this user alone (0600), and removed again when
// the copy fails.
LONG K4RegBackup(LPCSTR lpFile);
