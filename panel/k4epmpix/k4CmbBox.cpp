// Combo boxes bound to an enumerated parameter of a logical device.
#include "panel/k4epmpix/k4CmbBox.h"

#include <string>
#include <vector>

#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/k4ParamEntryList.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

using k4param::kBaudrateParam;
using k4param::kBusparamParam;

// Fills combo boxes with the values a device parameter may take, selects the stored one and writes
// the user's choice back. The Read methods bind a box to device and parameter and load its list;
// ReadValue then selects, falling back to the first entry when the stored value is not listed. It
// still returns the stored value, so the result can differ from what the box shows. Write and
// WriteProfile need the binding made earlier.
CString CParamComboBox::ReadValue() {
    const CString sValue = k4param::ReadValue(m_sLogDevice, m_sParamName);
    if (SelectValue(sValue) < 0 && GetCount() > 0) {
        K4TRACE(TRC_INFO, "ReadValue: ", "'%s' = '%s' ohne Eintrag, erster gewählt", m_sParamName.GetString(),
                sValue.GetString());
        SetCurSel(0);
    }
    return sValue;
}

// Without a selection nothing is written and the stored value stays.
void CParamComboBox::Write() {
    CString sNew;
    if (!k4param::SelectedChoice(*this, sNew)) {
        K4TRACE(TRC_INFO, "Write: ", "'%s' ohne Auswahl", m_sParamName.GetString());
        return;
    }
    // The value goes to the store even when it equals the stored one ignoring case: a stored
    // older form ("abc" for "ABC") takes the form of the list.
    const CString sOld = k4param::ReadValue(m_sLogDevice, m_sParamName);
    K4TRACE(TRC_INFO, "Write: ", "'%s': '%s' -> '%s'", m_sParamName.GetString(), sOld.GetString(),
            sNew.GetString());
    LogDeviceSetValue(m_sLogDevice, m_sParamName, sNew);
}

// The profile is applied first, and a failure returns before Write, so the box's own value is
// stored only after ApplyProfile has succeeded.
void CParamComboBox::WriteProfile() {
    CString sValue;
    if (!k4param::SelectedChoice(*this, sValue))
        return;
    K4TRACE(TRC_START, "WriteProfile: ", ">> start: '%s' = '%s'", m_sParamName.GetString(),
            sValue.GetString());
    if (!k4param::ApplyProfile(this, m_sLogDevice, m_sParamName, sValue, "WriteProfile: "))
        return;
    Write();
    K4TRACE(TRC_RETURN, "WriteProfile: ", "<< return: gesetzt");
}

void CParamComboBox::Clear() {
    k4param::ClearChoices(*this);
}

int CParamComboBox::AddEntry(CString sEntry) {
    return k4param::AddChoice(*this, sEntry);
}

int CParamComboBox::SelectValue(CString sValue) {
    return k4param::SelectChoice(*this, sValue);
}

// Differs from the specialized list below only in the enumeration function and the name it hands
// to ReadChoices.
CString CParamComboBoxAverageList::Read(CString sLogDevice, CString sParamName) {
    return k4param::ReadChoices(*this, sLogDevice, sParamName, KVCF_LogDeviceGetAverageEnumList,
                                "CParamComboBoxAverageList");
}

CString CParamComboBoxSpecializedList::Read(CString sLogDevice, CString sParamName) {
    return k4param::ReadChoices(*this, sLogDevice, sParamName, KVCF_LogDeviceGetMostSpecializedEnumList,
                                "CParamComboBoxSpecializedList");
}

// Lists only the rates the stored bus profile admits. If it admits two of five, the box holds two;
// a stored rate among the other three makes ReadValue select the first of the two, while the
// stored rate is still returned.
CString CParamComboBoxBaudrate::ReadBaudrate(CString sLogDevice) {
    K4TRACE(TRC_START, "ReadBaudrate: ", ">> start: Gerät '%s'", sLogDevice.GetString());
    m_sLogDevice = sLogDevice;
    m_sParamName = kBaudrateParam;
    Clear();
    std::vector<std::string> entries;
    KVCF_LogDeviceGetAverageEnumList(m_sLogDevice, m_sParamName, entries);
    const CString sProfile = k4param::ReadValue(m_sLogDevice, kBusparamParam);
    for (const std::string& sEntry : entries) {
        CString sValue;
        CString sText;
        k4param::SplitEntry(CString(sEntry), sValue, sText);
        if (k4param::ProfileAdmitsRate(sProfile, sValue)) {
            AddEntry(CString(sEntry));
        } else {
            K4TRACE(TRC_INFO, "ReadBaudrate: ", "Rate '%s' nicht in Profil '%s'", sValue.GetString(),
                    sProfile.GetString());
        }
    }
    const CString sValue = ReadValue();
    K4TRACE(TRC_RETURN, "ReadBaudrate: ", "<< return: %d Raten, Wert '%s'", GetCount(), sValue.GetString());
    return sValue;
}
