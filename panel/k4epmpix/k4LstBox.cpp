// List boxes bound to an enumerated parameter, and the bus profile list.
#include "panel/k4epmpix/k4LstBox.h"

#include <cstddef>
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
constexpr const char* kProfileDescAttribute = "ParamDesc";

// Bus profile codes and the names older devices stored instead.
constexpr const char* kProfileDP = "0";
constexpr const char* kProfileStandard = "1";
constexpr const char* kProfileUniversal = "2";
constexpr const char* kProfileUser = "3";
constexpr const char* kProfileUserName = "User";

struct ProfileName {
    const char* name;
    const char* code;
};
// The names a stored busparam may hold instead of its code.
constexpr ProfileName kStoredProfileNames[] = {
    {"DP", kProfileDP},
    {"STD", kProfileStandard},
    {"UNI", kProfileUniversal},
    {kProfileUserName, kProfileUser},
};
// The names a profile's value may carry when it is applied.
constexpr ProfileName kProfileNames[] = {
    {"DP", kProfileDP},         {"Standard", kProfileStandard},
    {"Std", kProfileStandard},  {"Universal", kProfileUniversal},
    {"Uni", kProfileUniversal}, {kProfileUserName, kProfileUser},
};

// The code a profile name of the table stands for (ignoring case), or nullptr for any other text.
template <std::size_t N> const char* CodeOfName(const CString& sName, const ProfileName (&names)[N]) {
    for (const ProfileName& p : names)
        if (sName.CompareNoCase(p.name) == 0)
            return p.code;
    return nullptr;
}

} // namespace

CString CParamListBox::Read(CString sLogDevice, CString sParamName) {
    K4TRACE(TRC_START, ">>CParamListBox::Read: ", "Gerät '%s' Parameter '%s'", sLogDevice.GetString(),
            sParamName.GetString());
    m_sLogDevice = sLogDevice;
    m_sParamName = sParamName;
    Clear();
    std::vector<std::string> entries;
    KVCF_LogDeviceGetAverageEnumList(m_sLogDevice, m_sParamName, entries);
    for (const std::string& sEntry : entries)
        AddEntry(CString(sEntry));
    const CString sValue = ReadValue();
    K4TRACE(TRC_RETURN, "<<CParamListBox::Read: ", "%zu Einträge, Wert '%s'", entries.size(),
            sValue.GetString());
    return sValue;
}

CString CParamListBox::ReadValue() {
    CString sValue = k4param::ReadValue(m_sLogDevice, m_sParamName);
    if (m_sParamName.CompareNoCase(kBusparamParam) == 0)
        if (const char* pszCode = CodeOfName(sValue, kStoredProfileNames)) {
            K4TRACE(TRC_INFO, "CParamListBox::ReadValue: ", "Profilname '%s' ist '%s'", sValue.GetString(),
                    pszCode);
            sValue = pszCode;
        }
    // Unlike the combo box there is no fall-back to the first item: an unknown value stays unselected
    // and is then not overwritten on OK.
    if (SelectValue(sValue) < 0)
        K4TRACE(TRC_INFO, "CParamListBox::ReadValue: ", "'%s' = '%s' ohne Eintrag", m_sParamName.GetString(),
                sValue.GetString());
    return sValue;
}

bool CParamListBox::SelectedValue(CString& sValue) const {
    const int nIndex = GetCurSel();
    if (nIndex < 0)
        return false;
    sValue = k4param::ValueAt(m_list, nIndex);
    return true;
}

void CParamListBox::Write() {
    CString sNew;
    if (!SelectedValue(sNew)) {
        K4TRACE(TRC_INFO, "CParamListBox::Write: ", "'%s' ohne Auswahl", m_sParamName.GetString());
        return;
    }
    k4param::WriteIfDifferent(m_sLogDevice, m_sParamName, sNew);
}

void CParamListBox::WriteProfile() {
    CString sValue;
    if (!SelectedValue(sValue))
        return;
    const CString sCode = ProfileCode(sValue);
    K4TRACE(TRC_START, ">>CParamListBox::WriteProfile: ", "'%s' = '%s' (Code '%s')", m_sParamName.GetString(),
            sValue.GetString(), sCode.GetString());
    const K4STATUS nStatus = KVCF_LogDeviceEnumSetProfile(m_sLogDevice, m_sParamName, sCode);
    if (nStatus != 0) {
        K4TRACE(TRC_ANOMALY, "CParamListBox::WriteProfile: ", "Profil nicht gesetzt (%d)", nStatus);
        nMessageBox(this, sLoadResString(IDS_REGISTRY_DEFECTIVE), sLoadResString(IDS_ERROR), MB_ICONSTOP,
                    IDS_REGISTRY_DEFECTIVE);
        return;
    }
    Write();
    K4TRACE(TRC_RETURN, "<<CParamListBox::WriteProfile: ", "gesetzt");
}

void CParamListBox::Clear() {
    ResetContent();
    m_list.RemoveAll();
}

int CParamListBox::AddEntry(CString sEntry) {
    CString sValue;
    CString sText;
    k4param::SplitEntry(sEntry, sValue, sText);
    m_list.AddTail(sValue);
    return AddString(sText);
}

int CParamListBox::SelectValue(CString sValue) {
    const int nIndex = k4param::FindValue(m_list, sValue);
    if (nIndex < 0)
        return -1;
    return SetCurSel(nIndex);
}

CString CParamListBox::ProfileCode(CString sProfile) {
    CString sCode = kProfileDP;
    if (sProfile.GetLength() == 1)
        sCode = sProfile;
    if (const char* pszCode = CodeOfName(sProfile, kProfileNames))
        sCode = pszCode;
    return sCode;
}

CString CParamListBoxBusProfile::ReadProfiles(CString sLogDevice) {
    K4TRACE(TRC_START, ">>CParamListBoxBusProfile::ReadProfiles: ", "Gerät '%s'", sLogDevice.GetString());
    m_sLogDevice = sLogDevice;
    m_sParamName = kBusparamParam;
    Clear();
    for (int i = 0;; ++i) {
        CString sIndex;
        sIndex.Format("%i", i);
        std::string sDesc;
        const K4STATUS nStatus = LogDeviceGetParamDesc(m_sLogDevice, sKeyConcat(kBusparamParam, sIndex),
                                                       kProfileDescAttribute, sDesc);
        const int bAllowed = IsProfileAllowed(m_sLogDevice, sIndex);
        if (bAllowed && nStatus == 0)
            AddEntry(CString(sDesc));
        if (nStatus != 0)
            break;
        if (!bAllowed)
            K4TRACE(TRC_INFO, "CParamListBoxBusProfile::ReadProfiles: ", "Profil %s nicht erlaubt",
                    sIndex.GetString());
    }
    const CString sValue = ReadValue();
    K4TRACE(TRC_RETURN, "<<CParamListBoxBusProfile::ReadProfiles: ", "%d Profile, Wert '%s'", GetCount(),
            sValue.GetString());
    return sValue;
}

int CParamListBoxBusProfile::IsProfileAllowed(CString sLogDevice, CString sProfileIndex) {
    if (sProfileIndex.CompareNoCase(kProfileUser) == 0 || sProfileIndex.CompareNoCase(kProfileUserName) == 0)
        return 1;
    const CString sRate = k4param::ReadValue(sLogDevice, kBaudrateParam);
    const K4STATUS nStatus = KVCF_ProfileCollectionExists(
        kProfileCollection, sKeyConcat(kBusparamParam, sProfileIndex, kBaudrateParam), sRate);
    return nStatus == 0 ? 1 : 0;
}
