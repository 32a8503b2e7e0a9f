// Combo boxes bound to an enumerated parameter of a logical device.
#include "panel/k4epmpix/k4CmbBox.h"

#include <string>
#include <vector>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

constexpr const char* kBaudrateParam = "baudrate";
constexpr const char* kBusparamParam = "busparam";
constexpr const char* kProfileCollection = "L2";
constexpr const char* kUserProfileCode = "3";
constexpr const char* kUserProfileName = "User";

} // namespace

CString CParamComboBox::ReadValue() {
    const CString sValue = k4param::ReadValue(m_sLogDevice, m_sParamName);
    if (SelectValue(sValue) < 0 && GetCount() > 0) {
        K4TRACE(TRC_INFO, "CParamComboBox::ReadValue: ", "'%s' = '%s' ohne Eintrag, erster gewählt",
                m_sParamName.GetString(), sValue.GetString());
        SetCurSel(0);
    }
    return sValue;
}

bool CParamComboBox::SelectedValue(CString& sValue) const {
    const int nIndex = GetCurSel();
    if (nIndex < 0)
        return false;
    sValue = k4param::ValueAt(m_list, nIndex);
    return true;
}

void CParamComboBox::Write() {
    CString sNew;
    if (!SelectedValue(sNew)) {
        K4TRACE(TRC_INFO, "CParamComboBox::Write: ", "'%s' ohne Auswahl", m_sParamName.GetString());
        return;
    }
    // The value goes to the store even when it equals the stored one ignoring case: a stored
    // older form ("abc" for "ABC") takes the form of the list.
    const CString sOld = k4param::ReadValue(m_sLogDevice, m_sParamName);
    K4TRACE(TRC_INFO, "CParamComboBox::Write: ", "'%s': '%s' -> '%s'", m_sParamName.GetString(),
            sOld.GetString(), sNew.GetString());
    LogDeviceSetValue(m_sLogDevice, m_sParamName, sNew);
}

void CParamComboBox::WriteProfile() {
    CString sValue;
    if (!SelectedValue(sValue))
        return;
    K4TRACE(TRC_START, ">>CParamComboBox::WriteProfile: ", "'%s' = '%s'", m_sParamName.GetString(),
            sValue.GetString());
    const K4STATUS nStatus = KVCF_LogDeviceEnumSetProfile(m_sLogDevice, m_sParamName, sValue);
    if (nStatus != 0) {
        K4TRACE(TRC_ANOMALY, "CParamComboBox::WriteProfile: ", "Profil nicht gesetzt (%d)", nStatus);
        nMessageBox(this, sLoadResString(IDS_REGISTRY_DEFECTIVE), sLoadResString(IDS_ERROR), MB_ICONSTOP,
                    IDS_REGISTRY_DEFECTIVE);
        return;
    }
    Write();
    K4TRACE(TRC_RETURN, "<<CParamComboBox::WriteProfile: ", "gesetzt");
}

void CParamComboBox::Clear() {
    ResetContent();
    m_list.RemoveAll();
}

int CParamComboBox::AddEntry(CString sEntry) {
    CString sValue;
    CString sText;
    k4param::SplitEntry(sEntry, sValue, sText);
    m_list.AddTail(sValue);
    return AddString(sText);
}

int CParamComboBox::SelectValue(CString sValue) {
    const int nIndex = k4param::FindValue(m_list, sValue);
    if (nIndex < 0)
        return -1;
    return SetCurSel(nIndex);
}

namespace {

// Fills the box from the store's entries in list order.
template <typename Fill>
CString ReadList(CParamComboBox& box, const CString& sLogDevice, const CString& sParamName, Fill fill,
                 const char* pszStartLabel, const char* pszReturnLabel) {
    K4TRACE(TRC_START, pszStartLabel, "Gerät '%s' Parameter '%s'", sLogDevice.GetString(),
            sParamName.GetString());
    box.m_sLogDevice = sLogDevice;
    box.m_sParamName = sParamName;
    box.Clear();
    std::vector<std::string> entries;
    fill(sLogDevice.GetString(), sParamName.GetString(), entries);
    for (const std::string& sEntry : entries)
        box.AddEntry(CString(sEntry));
    const CString sValue = box.ReadValue();
    K4TRACE(TRC_RETURN, pszReturnLabel, "%zu Einträge, Wert '%s'", entries.size(), sValue.GetString());
    return sValue;
}

} // namespace

CString CParamComboBoxAverageList::Read(CString sLogDevice, CString sParamName) {
    return ReadList(*this, sLogDevice, sParamName, KVCF_LogDeviceGetAverageEnumList,
                    ">>CParamComboBoxAverageList::Read: ", "<<CParamComboBoxAverageList::Read: ");
}

CString CParamComboBoxSpecializedList::Read(CString sLogDevice, CString sParamName) {
    return ReadList(*this, sLogDevice, sParamName, KVCF_LogDeviceGetMostSpecializedEnumList,
                    ">>CParamComboBoxSpecializedList::Read: ", "<<CParamComboBoxSpecializedList::Read: ");
}

CString CParamComboBoxBaudrate::ReadBaudrate(CString sLogDevice) {
    K4TRACE(TRC_START, ">>CParamComboBoxBaudrate::ReadBaudrate: ", "Gerät '%s'", sLogDevice.GetString());
    m_sLogDevice = sLogDevice;
    m_sParamName = kBaudrateParam;
    Clear();
    std::vector<std::string> entries;
    KVCF_LogDeviceGetAverageEnumList(m_sLogDevice, m_sParamName, entries);
    const CString sProfile = k4param::ReadValue(m_sLogDevice, kBusparamParam);
    const bool bUserProfile =
        sProfile.CompareNoCase(kUserProfileCode) == 0 || sProfile.CompareNoCase(kUserProfileName) == 0;
    const CString sPath = sKeyConcat(kBusparamParam, sProfile, kBaudrateParam);
    for (const std::string& sEntry : entries) {
        CString sValue;
        CString sText;
        k4param::SplitEntry(CString(sEntry), sValue, sText);
        if (bUserProfile || KVCF_ProfileCollectionExists(kProfileCollection, sPath, sValue) == 0) {
            AddEntry(CString(sEntry));
        } else {
            K4TRACE(TRC_INFO, "CParamComboBoxBaudrate::ReadBaudrate: ", "Rate '%s' nicht in Profil '%s'",
                    sValue.GetString(), sProfile.GetString());
        }
    }
    const CString sValue = ReadValue();
    K4TRACE(TRC_RETURN, "<<CParamComboBoxBaudrate::ReadBaudrate: ", "%d Raten, Wert '%s'", GetCount(),
            sValue.GetString());
    return sValue;
}
