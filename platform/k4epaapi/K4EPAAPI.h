// The parameter store K4EPAAPI: the values, device entries, descriptors, enumeration lists,
// profiles, templates and registry helpers that the property pages read and write.
// Every call returns a signed 32-bit status, 0 for success. Names are narrow text; buffer forms
// take a buffer and an in/out length in bytes (the callers pass 260).
//
// One source file per concern:
//   Values.cpp          a device's values and entries, framework-wide values
//   Descriptors.cpp     descriptors, enumeration lists, the check of a value, board attributes
//   Profiles.cpp        profiles from the catalog's collections
//   StationTimes.cpp    the station times derived from the bus times
//   Templates.cpp       default templates
//   RegistryHelpers.cpp keys that are not a device's values
//   PortsLanguage.cpp   serial ports and the user's language
//   AddOnModules.cpp    add-on pages
// Beneath them: Definitions.cpp (a device's definitions from the catalog and the rule of allowed
// choices), StoreCore.cpp (start-up, registry access, observers), ReadCache.cpp, Catalog.cpp.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

using K4STATUS = std::int32_t;

// Values of a logical device (its parameters) — Values.cpp
K4STATUS LogDeviceGetValue(const char* device, const char* name, char* buffer, unsigned long* length);
K4STATUS LogDeviceGetValue(const char* device, const char* name, std::string& value);
K4STATUS LogDeviceSetValue(const char* device, const char* name, const char* value);
K4STATUS LogDeviceDelValue(const char* device, const char* name);
// The device's values by index from 0; `reserved` is unused (callers pass nullptr); non-zero ends.
K4STATUS KVCF_LogDeviceGetEnumValue(const char* device, const char* reserved, unsigned long index, char* name,
                                    unsigned long* nameLength, char* data, unsigned long* dataLength);
// The registry's view of a parameter; the empty name reads the key's default value.
K4STATUS KVCF_RegGetValue(const char* device, const char* name, std::string& text);

// Device entries (Ndi) that are not parameters — Values.cpp
K4STATUS KVCF_LogDeviceGetNdi(const char* device, const char* entry, std::string& text);
K4STATUS KVCF_LogDeviceSetNdi(const char* device, const char* entry, const char* text);
K4STATUS KVCF_LogDeviceDelNdi(const char* device, const char* entry);
K4STATUS LogDeviceGetEnumNdiValue(const char* device, unsigned long index, char* name,
                                  unsigned long* nameLength, char* data, unsigned long* dataLength);

// Descriptors and enumeration lists from the catalog — Descriptors.cpp
K4STATUS LogDeviceGetParamDesc(const char* device, const char* parameter, const char* attribute,
                               std::string& text);
void KVCF_LogDeviceGetAverageEnumList(const char* device, const char* parameter,
                                      std::vector<std::string>& list);
void KVCF_LogDeviceGetMostSpecializedEnumList(const char* device, const char* parameter,
                                              std::vector<std::string>& list);
K4STATUS KVCF_LogDeviceGetEnumStringLang(const char* device, const char* parameter, std::string& text);
K4STATUS LogDeviceCheckValue(const char* device, const char* parameter, const char* value);
K4STATUS KVCF_GetBoardAttribute(const char* board, const char* attribute, char* buffer,
                                unsigned long* length);

// Profiles — Profiles.cpp
K4STATUS KVCF_LogDeviceEnumSetProfile(const char* device, const char* parameter, const char* value);
K4STATUS KVCF_ProfileCollectionExists(const char* collection, const char* path, const char* rate);

// Station times — StationTimes.cpp
// Derives the station times trdy, tid1 and tid2 from the stored bus times; non-zero when a time
// is missing or not a valid time (then nothing is derived) or the write failed.
K4STATUS KVCF_SpezielleBerechnungen(const char* device);

// Default templates — Templates.cpp
K4STATUS TemplateExists(const char* collection, const char* templ, unsigned long flags);
K4STATUS TemplateGetEnumValue(const char* collection, const char* templ, unsigned long index, char* name,
                              unsigned long* nameLength, char* data, unsigned long* dataLength);

// Framework-wide values such as LoadDefault — Values.cpp
K4STATUS KVCF_SpecialGetValue(const char* name, char* buffer, unsigned long* length);
K4STATUS KVCF_SpecialSetValue(const char* name, const char* value);

// Registry helpers; keys are below HKEY_LOCAL_MACHINE — RegistryHelpers.cpp
K4STATUS K4RegGetValue(const char* key, const char* valueName, std::string& text);
K4STATUS K4RegEnumValue(const char* key, unsigned long index, std::string& name, std::string& data);
K4STATUS K4RegDelKey(const char* key);

// Ports and language — PortsLanguage.cpp
K4STATUS GetPortList(std::vector<std::string>& list, int portType);
K4STATUS GetLanguage(char& letter);

// Add-on pages — AddOnModules.cpp
// `sheet` is the CPropertySheet* the add-on module's entry puts its page into.
K4STATUS KVCF_DLL_AddPage(const char* module, const char* page, void* sheet);
