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

BEGIN_MESSAGE_MAP(CParamComboBox, CComboBox)
ON_CONTROL_REFLECT_EX(CBN_SELCHANGE, OnReflectSelchange)
END_MESSAGE_MAP()

BOOL CParamComboBox::OnReflectSelchange() {
    m_bPending = TRUE;
    K4TRACE(TRC_INFO, "OnReflectSelchange: ", "'%s': Eintrag %d gewählt", m_sParamName.GetString(),
            GetCurSel());
    return FALSE;
}

CString CParamComboBox::ReadValue() {
    const CString sValue = k4param::ReadValue(m_sLogDevice, m_sParamName);
    if (SelectValue(sValue) < 0 && GetCount() > 0) {
        // The store keeps its value: the first item only stands in for it until the user chooses.
        K4TRACE(TRC_INFO, "ReadValue: ", "'%s' = '%s' ohne Eintrag, erster gewählt", m_sParamName.GetString(),
                sValue.GetString());
        SetCurSel(0);
    }
    Remember(sValue);
    return sValue;
}

const CWnd* CParamComboBox::ControlParent() const {
    return GetSafeHwnd() != nullptr ? GetParent() : nullptr;
}

bool CParamComboBox::ShowOthersChange() {
    if (m_sParamName.IsEmpty() || GetSafeHwnd() == nullptr || m_bPending)
        return false;
    if (!k4param::UntouchedButChangedElsewhere(*this, m_sBoundValue, m_sBoundStored))
        return false;
    ReadValue();
    return true;
}

void CParamComboBox::Remember(const CString& sStored) {
    m_sBoundStored = sStored;
    m_sBoundValue.Empty();
    k4param::SelectedChoice(*this, m_sBoundValue);
    m_bPending = FALSE;
}

BOOL CParamComboBox::Write() {
    CString sNew;
    if (!k4param::SelectedChoice(*this, sNew)) {
        K4TRACE(TRC_INFO, "Write: ", "'%s' ohne Auswahl", m_sParamName.GetString());
        return FALSE;
    }
    // 2027-01-03: an untouched box writes nothing. Written on every OK, it put its stand-in for a
    // value it does not offer over the stored one, and back over what another program had stored.
    if (!m_bPending && sNew.CompareNoCase(m_sBoundValue) == 0) {
        K4TRACE(TRC_INFO, "Write: ", "'%s' unverändert ('%s'), nichts geschrieben", m_sParamName.GetString(),
                sNew.GetString());
        return FALSE;
    }
    const k4param::WriteOutcome outcome =
        k4param::WriteChanged(this, m_sLogDevice, m_sParamName, m_sBoundStored, sNew, m_sParamName);
    if (outcome == k4param::WriteOutcome::Kept) {
        ReadValue(); // the box shows what is kept
        return FALSE;
    }
    m_sBoundStored = sNew;
    m_sBoundValue = sNew;
    m_bPending = FALSE;
    return outcome == k4param::WriteOutcome::Written ? TRUE : FALSE;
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
