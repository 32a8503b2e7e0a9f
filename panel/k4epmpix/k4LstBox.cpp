// List boxes bound to an enumerated parameter, and the bus profile list.
#include "panel/k4epmpix/k4LstBox.h"

#include <cstddef>
#include <string>
#include <vector>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/k4ParamEntryList.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

using k4param::kBaudrateParam;
using k4param::kBusparamParam;

// Binds a list box to one enumerated parameter and writes the user's choice back. Binding fills
// the list, selects the stored value and remembers two texts: the selected item's value and the
// raw stored one. Write compares the first with the selection to see whether the user changed
// anything, and hands the second to WriteChanged, which sees whether another program did. The bus
// profile list fills itself differently, by index and transmission rate, and shares the rest.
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
    // The whole text must match: "STD" gives "1" in the table of stored names, but "Standard"
    // gives nullptr there and "1" in the other table.
    for (const ProfileName& p : names)
        if (sName.CompareNoCase(p.name) == 0)
            return p.code;
    return nullptr;
}

} // namespace

CString CParamListBox::Read(CString sLogDevice, CString sParamName) {
    return k4param::ReadChoices(*this, sLogDevice, sParamName, KVCF_LogDeviceGetAverageEnumList,
                                "CParamListBox");
}

CString CParamListBox::ReadValue() {
    const CString sStored = k4param::ReadValue(m_sLogDevice, m_sParamName);
    CString sValue = sStored;
    if (m_sParamName.CompareNoCase(kBusparamParam) == 0)
        if (const char* pszCode = CodeOfName(sValue, kStoredProfileNames)) {
            K4TRACE(TRC_INFO, "ReadValue: ", "Profilname '%s' ist '%s'", sValue.GetString(), pszCode);
            sValue = pszCode;
        }
    // Unlike the combo box there is no fall-back to the first item: an unknown value stays unselected
    // and is then not overwritten on OK.
    if (SelectValue(sValue) < 0)
        K4TRACE(TRC_INFO, "ReadValue: ", "'%s' = '%s' ohne Eintrag", m_sParamName.GetString(),
                sValue.GetString());
    // Keeps the text as read, not its code: with "STD" stored and item "1" selected, comparing the
    // store with "1" later would look like another program's change.
    m_sBoundStored = sStored;
    m_sBoundValue.Empty();
    k4param::SelectedChoice(*this, m_sBoundValue);
    return sValue;
}

const CWnd* CParamListBox::ControlParent() const {
    return GetSafeHwnd() != nullptr ? GetParent() : nullptr;
}

bool CParamListBox::ShowOthersChange() {
    if (m_sParamName.IsEmpty() || GetSafeHwnd() == nullptr)
        return false;
    if (!k4param::UntouchedButChangedElsewhere(*this, m_sBoundValue, m_sBoundStored))
        return false;
    // Binds anew to what the store holds, so that the next Write does not take the change shown
    // here for a conflict.
    ReadValue();
    return true;
}

void CParamListBox::Write() {
    CString sNew;
    if (!k4param::SelectedChoice(*this, sNew)) {
        K4TRACE(TRC_INFO, "Write: ", "'%s' ohne Auswahl", m_sParamName.GetString());
        return;
    }
    // Compares with the item selected at binding, not with the store: an untouched list must not
    // overwrite what another program stored meanwhile.
    if (sNew.CompareNoCase(m_sBoundValue) == 0) {
        K4TRACE(TRC_INFO, "Write: ", "'%s' unverändert ('%s'), nichts geschrieben", m_sParamName.GetString(),
                sNew.GetString());
        return;
    }
    // A stored profile name ("STD") counts as its code: the same profile is no change.
    const k4param::WriteOutcome outcome =
        k4param::WriteChanged(this, m_sLogDevice, m_sParamName, m_sBoundStored, sNew, m_sParamName);
    if (outcome == k4param::WriteOutcome::Kept) {
        ReadValue(); // the list shows what is kept
        return;
    }
    // Reached for Written and for Held; sNew becomes the new basis, so a second Write without a
    // new choice does nothing.
    m_sBoundStored = sNew;
    m_sBoundValue = sNew;
}

BOOL CParamListBox::WriteProfile() {
    CString sValue;
    if (!k4param::SelectedChoice(*this, sValue))
        return FALSE;
    const CString sCode = ProfileCode(sValue);
    K4TRACE(TRC_START, "WriteProfile: ", ">> start: '%s' = '%s' (Code '%s')", m_sParamName.GetString(),
            sValue.GetString(), sCode.GetString());
    // The profile is applied first; when that fails, Write is not reached and the selection stays
    // unwritten.
    if (!k4param::ApplyProfile(this, m_sLogDevice, m_sParamName, sCode, "WriteProfile: "))
        return FALSE;
    Write();
    K4TRACE(TRC_RETURN, "WriteProfile: ", "<< return: gesetzt");
    return TRUE;
}

void CParamListBox::Clear() {
    k4param::ClearChoices(*this);
}

int CParamListBox::AddEntry(CString sEntry) {
    return k4param::AddChoice(*this, sEntry);
}

int CParamListBox::SelectValue(CString sValue) {
    return k4param::SelectChoice(*this, sValue);
}

CString CParamListBox::ProfileCode(CString sProfile) {
    // "0" stays for an empty or unknown text. A single character passes as it is, so "2" gives
    // "2", while "Uni" gets its "2" from the table.
    CString sCode = kProfileDP;
    if (sProfile.GetLength() == 1)
        sCode = sProfile;
    if (const char* pszCode = CodeOfName(sProfile, kProfileNames))
        sCode = pszCode;
    return sCode;
}

CString CParamListBoxBusProfile::ReadProfiles(CString sLogDevice) {
    K4TRACE(TRC_START, "ReadProfiles: ", ">> start: Gerät '%s'", sLogDevice.GetString());
    // Read is not run here, so the device and parameter are set directly. ReadValue and Write
    // depend on them, and the busparam name makes ReadValue translate stored profile names.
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
        // Only a descriptor that cannot be read ends the loop. A profile the rate rules out is
        // skipped: with index 1 refused, index 2 is still tried.
        if (nStatus != 0)
            break;
        if (!bAllowed)
            K4TRACE(TRC_INFO, "ReadProfiles: ", "Profil %s nicht erlaubt", sIndex.GetString());
    }
    const CString sValue = ReadValue();
    K4TRACE(TRC_RETURN, "ReadProfiles: ", "<< return: %d Profile, Wert '%s'", GetCount(), sValue.GetString());
    return sValue;
}

int CParamListBoxBusProfile::IsProfileAllowed(CString sLogDevice, CString sProfileIndex) {
    // Goes by the rate stored in the device, so a rate chosen on a page counts only once it is
    // written.
    return k4param::ProfileAdmitsRate(sProfileIndex, k4param::ReadValue(sLogDevice, kBaudrateParam)) ? 1 : 0;
}
