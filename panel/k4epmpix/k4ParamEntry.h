// What every parameter-bound control shares: the split of an enumeration entry, the stored forms of
// values, reading and writing one value of the logical device, and the value list of list controls.
#pragma once

#include "platform/afx/CString.h"
#include "platform/afx/CStringList.h"

namespace k4param {

// The store's buffers for one value are this long, terminator included.
constexpr unsigned long kValueBufferLength = 260;

// Stored forms of a flag.
inline constexpr const char* kTrue = "true";
inline constexpr const char* kFalse = "false";

// An enumeration entry is "value/display text": split at the first "/"; further "/" belong to the
// text, an entry without "/" is all value with an empty text.
inline constexpr const char* kEntrySeparator = "/";
void SplitEntry(const CString& sEntry, CString& sValue, CString& sText);

// The stored value of a parameter; pbRead (may be null) tells whether the store delivered it.
// An unreadable value gives sDefault.
CString ReadValue(const CString& sLogDevice, const CString& sParamName, const CString& sDefault = CString(),
                  bool* pbRead = nullptr);
// A device entry (Ndi) of the logical device, empty when it cannot be read.
CString ReadNdi(const CString& sLogDevice, const CString& sEntry);
// Writes sNew when it differs from the value stored now (ignoring case); true when it wrote.
bool WriteIfDifferent(const CString& sLogDevice, const CString& sParamName, const CString& sNew);

// The index of the first element equal to sValue ignoring case, -1 when there is none.
int FindValue(const CStringList& list, const CString& sValue);
// Element nIndex, empty when out of range.
CString ValueAt(const CStringList& list, int nIndex);

// Integers in their stored form ("%li").
CString FormatLong(long nValue);
// The C library's decimal conversion into a 32-bit long: text that is not a number gives 0, text
// beyond 32 bits the nearest limit (not the rest of a 64-bit number).
long DecimalValue(const CString& sText);
// An unsigned 32-bit number with automatic base ("0x" hexadecimal, "0" octal, else decimal), as the
// C library converts into a 32-bit unsigned long: a minus sign negates, and text beyond 32 bits gives
// the largest value, so a long entry never wraps into the range.
unsigned long UnsignedAutoBase(const CString& sText);

} // namespace k4param
