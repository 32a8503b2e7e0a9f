// The shared part of the parameter-bound controls: entries, stored forms and value access.
#include "panel/k4epmpix/k4ParamEntry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "__src/k4string32x.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace k4param {

// Gives the parameter-bound controls one way to split entries, reach a stored value, search a
// value list and convert numbers. SplitEntry turns "1/a/b" into "1" and "a/b". Values are compared
// ignoring case, so WriteIfDifferent does not store a mere change of case. Failures come back as
// ordinary results, such as an empty or default text, -1 or a limit, so a caller that must tell
// them apart has to test for them.
void SplitEntry(const CString& sEntry, CString& sValue, CString& sText) {
    CString sRest = sEntry;
    sValue = sFirstFromSeperatedListOneOf(&sRest, kEntrySeparator);
    sText = sRest;
}

CString ReadValue(const CString& sLogDevice, const CString& sParamName, const CString& sDefault,
                  bool* pbRead) {
    char szBuffer[kValueBufferLength] = {};
    unsigned long nLength = kValueBufferLength;
    const K4STATUS nStatus = LogDeviceGetValue(sLogDevice, sParamName, szBuffer, &nLength);
    if (pbRead != nullptr)
        *pbRead = nStatus == 0;
    if (nStatus != 0) {
        K4TRACE(TRC_INFO, "ReadValue: ", "'%s' von '%s' nicht lesbar (%d), Vorgabe '%s'",
                sParamName.GetString(), sLogDevice.GetString(), nStatus, sDefault.GetString());
        return sDefault;
    }
    // A value that fills the whole buffer loses its last character here, so the text ends within
    // the buffer.
    szBuffer[kValueBufferLength - 1] = '\0';
    return CString(szBuffer);
}

CString ReadNdi(const CString& sLogDevice, const CString& sEntry) {
    std::string sText;
    if (KVCF_LogDeviceGetNdi(sLogDevice, sEntry, sText) != 0)
        return CString();
    return CString(sText);
}

bool WriteIfDifferent(const CString& sLogDevice, const CString& sParamName, const CString& sNew) {
    // An unreadable value counts as empty here, so an empty sNew is not written over it.
    const CString sOld = ReadValue(sLogDevice, sParamName);
    if (sOld.CompareNoCase(sNew) == 0)
        return false;
    K4TRACE(TRC_INFO, "WriteIfDifferent: ", "'%s' von '%s': '%s' -> '%s'", sParamName.GetString(),
            sLogDevice.GetString(), sOld.GetString(), sNew.GetString());
    LogDeviceSetValue(sLogDevice, sParamName, sNew);
    return true;
}

int FindValue(const CStringList& list, const CString& sValue) {
    int nIndex = 0;
    // nIndex is raised after the comparison, so on a match it still names the element just
    // compared, although GetNext has already moved pos on.
    for (POSITION pos = list.GetHeadPosition(); pos != nullptr; ++nIndex)
        if (list.GetNext(pos).CompareNoCase(sValue) == 0)
            return nIndex;
    return -1;
}

CString ValueAt(const CStringList& list, int nIndex) {
    if (nIndex < 0)
        return CString();
    POSITION pos = list.FindIndex(nIndex);
    return pos != nullptr ? list.GetAt(pos) : CString();
}

CString FormatLong(long nValue) {
    CString s;
    s.Format("%li", nValue);
    return s;
}

long DecimalValue(const CString& sText) {
    // Converted in 64 bits first, so that the limits can be applied: "3000000000" gives
    // 2147483647, and "12abc" gives 12.
    const long long n = std::strtoll(sText.GetString(), nullptr, 10);
    return static_cast<long>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

unsigned long UnsignedAutoBase(const CString& sText) {
    const char* p = sText.GetString();
    while (std::isspace(static_cast<unsigned char>(*p)))
        ++p;
    bool bNegative = false;
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        ++p;
    }
    // After the sign the digits must follow: a second sign or a space makes it no number.
    if (*p == '+' || *p == '-' || std::isspace(static_cast<unsigned char>(*p)))
        return 0;
    // strtoull sets errno on overflow but does not clear it; an old ERANGE would turn a small
    // number into the largest value.
    errno = 0;
    const unsigned long long nMagnitude = std::strtoull(p, nullptr, 0);
    // Tested before the sign is applied, so "-4294967296" gives the largest value and not 0, while
    // "-1" passes and becomes 4294967295.
    if (errno == ERANGE || nMagnitude > UINT32_MAX)
        return UINT32_MAX;
    const auto n32 = static_cast<std::uint32_t>(nMagnitude);
    // A minus sign negates in 32 bits, as the unsigned conversion does.
    return bNegative ? static_cast<std::uint32_t>(0u - n32) : n32;
}

} // namespace k4param
