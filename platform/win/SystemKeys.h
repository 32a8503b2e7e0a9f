// The registry keys that the store, the driver, the module and the host all read: one spelling.
#pragma once

// Below HKEY_LOCAL_MACHINE: one subkey per logical device, named after it.
inline constexpr char kLogDevicesKey[] = "SOFTWARE\\Korvant\\Norix\\LogDevices";
// Below HKEY_LOCAL_MACHINE: the framework-wide values (KVCF_RegGetValue, the PROFIBUS page's
// LoadDefault).
inline constexpr char kKvcfKey[] = "SOFTWARE\\Korvant\\Norix\\KVCF";
// Below HKEY_CURRENT_USER: the user's settings, among them his language (GetLanguage).
inline constexpr char kUserSettingsKey[] = "SOFTWARE\\Korvant\\Norix";
inline constexpr char kLanguageValue[] = "Language";
