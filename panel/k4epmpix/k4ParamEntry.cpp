// The shared part of the parameter-bound controls: entries, stored forms and value access.
#include "panel/k4epmpix/k4ParamEntry.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace k4param {

// Gives the parameter-bound controls their common ground: splitting entries, reading and writing
// one value, converting numbers, and a register of the live controls. The write functions read the
// store again first, because other programs share it. WriteChanged and DerivedValue compare what
// was remembered at binding with what is stored now, to tell the user's change from another
// program's. ShowOthersChanges walks the register that CBoundControl's constructor and destructor
// keep, and lets a page's untouched controls catch up.
void SplitEntry(const CString& sEntry, CString& sValue, CString& sText) {
    CString sRest = sEntry;
    // Cuts the value off the front of sRest, hence the copy: "2/COM/2" leaves "2" as the value and
    // "COM/2" as the text.
    sValue = sFirstFromSeperatedListOneOf(&sRest, kEntrySeparator);
    sText = sRest;
}

CString ReadValue(const CString& sLogDevice, const CString& sParamName, const CString& sDefault,
                  bool* pbRead) {
    char szBuffer[kValueBufferLength] = {};
    unsigned long nLength = kValueBufferLength;
    const K4STATUS nStatus = LogDeviceGetValue(sLogDevice, sParamName, szBuffer, &nLength);
    // Tells an unreadable value from one stored as empty text, since both can return an empty
    // string.
    if (pbRead != nullptr)
        *pbRead = nStatus == 0;
    if (nStatus != 0) {
        K4TRACE(TRC_INFO, "ReadValue: ", "'%s' von '%s' nicht lesbar (%d), Vorgabe '%s'",
                sParamName.GetString(), sLogDevice.GetString(), nStatus, sDefault.GetString());
        return sDefault;
    }
    // Ends the text inside the buffer even if the store filled it to the last byte, so at most 259
    // characters are returned.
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
    const CString sOld = ReadValue(sLogDevice, sParamName);
    if (sOld.CompareNoCase(sNew) == 0)
        return false;
    K4TRACE(TRC_INFO, "WriteIfDifferent: ", "'%s' von '%s': '%s' -> '%s'", sParamName.GetString(),
            sLogDevice.GetString(), sOld.GetString(), sNew.GetString());
    LogDeviceSetValue(sLogDevice, sParamName, sNew);
    return true;
}

WriteOutcome WriteChanged(CWnd* pOwner, const CString& sLogDevice, const CString& sParamName,
                          const CString& sBound, const CString& sNew, const CString& sLabel) {
    const CString sNow = ReadValue(sLogDevice, sParamName);
    // Checked before the conflict below: with "1" bound and "3" both stored and new, the two
    // programs agree and the user is not asked.
    if (sNow.CompareNoCase(sNew) == 0) {
        K4TRACE(TRC_INFO, "WriteChanged: ", "'%s' von '%s' hält '%s' schon", sParamName.GetString(),
                sLogDevice.GetString(), sNew.GetString());
        return WriteOutcome::Held;
    }
    if (sNow.CompareNoCase(sBound) != 0) {
        // Both changed it: what the other program stored stays unless the user wants his own.
        K4TRACE(TRC_ANOMALY, "WriteChanged: ", "'%s' von '%s' anderswo geändert: '%s' -> '%s', hier '%s'",
                sParamName.GetString(), sLogDevice.GetString(), sBound.GetString(), sNow.GetString(),
                sNew.GetString());
        CString sText;
        // The resource text must take four strings in this order: label, value at binding, value
        // now, new value.
        sText.Format(sLoadResString(IDS_VALUE_CHANGED_ELSEWHERE), sLabel.GetString(), sBound.GetString(),
                     sNow.GetString(), sNew.GetString());
        const int nAnswer =
            nMessageBox(pOwner, sText, sLoadResString(IDS_WARNING),
                        MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2, IDS_VALUE_CHANGED_ELSEWHERE);
        if (nAnswer != IDYES) {
            K4TRACE(TRC_INFO, "WriteChanged: ", "'%s': Wert des anderen Programms '%s' bleibt",
                    sParamName.GetString(), sNow.GetString());
            return WriteOutcome::Kept;
        }
    }
    K4TRACE(TRC_INFO, "WriteChanged: ", "'%s' von '%s': '%s' -> '%s'", sParamName.GetString(),
            sLogDevice.GetString(), sNow.GetString(), sNew.GetString());
    LogDeviceSetValue(sLogDevice, sParamName, sNew);
    return WriteOutcome::Written;
}

void DerivedValue::Bind(const CString& sLogDevice, const CString& sParamName, const CString& sDerived) {
    // Both texts are kept because they can differ from the start: the store may hold "10" while
    // the fields call for "12".
    m_sStored = ReadValue(sLogDevice, sParamName);
    m_sDerived = sDerived;
    m_bBound = true;
}

WriteOutcome DerivedValue::Write(CWnd* pOwner, const CString& sLogDevice, const CString& sParamName,
                                 const CString& sNew, const CString& sLabel) {
    const CString sNow = ReadValue(sLogDevice, sParamName);
    WriteOutcome outcome = WriteOutcome::Held;
    if (sNow.CompareNoCase(sNew) == 0) {
        outcome = WriteOutcome::Held;
    } else if (!m_bBound || sNow.CompareNoCase(m_sStored) == 0) {
        // Bound with "10" stored and "12" derived, a store still at "10" gets "12" even though no
        // field changed. Unbound, there is nothing to compare with, so sNew is written without a
        // question.
        LogDeviceSetValue(sLogDevice, sParamName, sNew);
        outcome = WriteOutcome::Written;
    } else if (sNew.CompareNoCase(m_sDerived) == 0) {
        // Another program changed it, and nothing on the page calls for another value.
        K4TRACE(TRC_INFO, "DerivedValue: ", "'%s' anderswo '%s', hier unverändert '%s': bleibt",
                sParamName.GetString(), sNow.GetString(), sNew.GetString());
        // The remembered texts stay as they were. In the same example, a store now at "15" keeps
        // it against "12", while a new "14" leads to the question below.
        return WriteOutcome::Kept;
    } else {
        outcome = WriteChanged(pOwner, sLogDevice, sParamName, m_sStored, sNew, sLabel);
        if (outcome == WriteOutcome::Kept)
            return outcome;
    }
    K4TRACE(TRC_INFO, "DerivedValue: ", "'%s' = '%s' %s", sParamName.GetString(), sNew.GetString(),
            outcome == WriteOutcome::Written ? "geschrieben" : "schon gespeichert");
    m_sStored = sNew;
    m_sDerived = sNew;
    return outcome;
}

namespace {

// The controls alive now, all on the sheet's thread.
std::vector<CBoundControl*>& BoundControls() {
    // Created on first use, so it exists before the first control registers, whatever the order of
    // static initialisation.
    static std::vector<CBoundControl*> controls;
    return controls;
}

} // namespace

CBoundControl::CBoundControl() {
    BoundControls().push_back(this);
}

CBoundControl::~CBoundControl() {
    std::vector<CBoundControl*>& controls = BoundControls();
    // Without this the register would keep a dangling address for ShowOthersChanges to call.
    controls.erase(std::remove(controls.begin(), controls.end(), this), controls.end());
}

int ShowOthersChanges(const CWnd* pPage) {
    if (pPage == nullptr)
        return 0;
    int nShown = 0;
    // A copy: showing a value runs the page's handlers, which must not change the list under us.
    const std::vector<CBoundControl*> controls = BoundControls();
    for (CBoundControl* pControl : controls) {
        const CWnd* pParent = pControl->ControlParent();
        // Compares window handles, since MFC may hand out different CWnd objects for one window.
        // ShowOthersChange stands last because it acts: it must run only for this page's controls.
        if (pControl->m_bFollowsOthers && pParent != nullptr &&
            pParent->GetSafeHwnd() == pPage->GetSafeHwnd() && pControl->ShowOthersChange())
            ++nShown;
    }
    if (nShown > 0)
        K4TRACE(TRC_INFO, "ShowOthersChanges: ", "%d Felder zeigen Änderungen anderer Programme", nShown);
    return nShown;
}

CString LabelOf(const CString& sText, const CString& sFallback) {
    CString sLabel = sText;
    if (const int nAmp = sLabel.Find('&'); nAmp >= 0)
        sLabel.Delete(nAmp);
    // Trimmed before the colon test, so that "&Port: " ends in ":" and gives "Port"; a lone ":"
    // gives the fallback.
    sLabel.Trim();
    if (!sLabel.IsEmpty() && sLabel[sLabel.GetLength() - 1] == ':')
        sLabel = sLabel.Left(sLabel.GetLength() - 1);
    return sLabel.IsEmpty() ? sFallback : sLabel;
}

int FindValue(const CStringList& list, const CString& sValue) {
    int nIndex = 0;
    // GetNext returns the element at pos and moves pos on; the index grows only after a mismatch,
    // so the first of equal elements wins.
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

bool WholeDecimal(const CString& sText, long& nValue) {
    const std::string s = sText.GetString();
    nValue = 0;
    if (s.empty())
        return true;
    const std::size_t nFirst = s[0] == '-' ? 1 : 0;
    // Refuses a lone "-", which the digit loop would let through.
    if (nFirst >= s.size())
        return false;
    for (std::size_t i = nFirst; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    // strtoll does not reset errno on success, so an ERANGE left from earlier would refuse a good
    // number.
    errno = 0;
    const long long n = std::strtoll(s.c_str(), nullptr, 10);
    // "2147483647" passes; "2147483648" fails here and leaves nValue at 0.
    if (errno == ERANGE || n < INT32_MIN || n > INT32_MAX)
        return false;
    nValue = static_cast<long>(n);
    return true;
}

long DecimalValue(const CString& sText) {
    // Converted in 64 bits and clamped before narrowing: "12x" gives 12, "3000000000" gives
    // 2147483647.
    const long long n = std::strtoll(sText.GetString(), nullptr, 10);
    return static_cast<long>(std::clamp<long long>(n, INT32_MIN, INT32_MAX));
}

} // namespace k4param
