// The profile application that the combo box and the list box share.
#include "panel/k4epmpix/k4ParamEntryList.h"

#include "__src/k4string32x.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace k4param {

namespace {

// Answers whether a bus profile fits a transmission rate, and has the store apply a chosen profile
// before a list control writes it.
constexpr const char* kProfileCollection = "L2";
constexpr const char* kUserProfileCode = "3";
constexpr const char* kUserProfileName = "User";

} // namespace

bool ProfileAdmitsRate(const CString& sProfile, const CString& sRate) {
    if (sProfile.CompareNoCase(kUserProfileCode) == 0 || sProfile.CompareNoCase(kUserProfileName) == 0)
        return true;
    // The key joins the bus profile parameter, the profile and the rate parameter's name; an
    // answer of 0 means that the set for sRate exists.
    return KVCF_ProfileCollectionExists(kProfileCollection,
                                        sKeyConcat(kBusparamParam, sProfile, kBaudrateParam), sRate) == 0;
}

bool ApplyProfile(CWnd* pOwner, const CString& sLogDevice, const CString& sParamName, const CString& sValue,
                  const char* pszLabel) {
    const K4STATUS nStatus = KVCF_LogDeviceEnumSetProfile(sLogDevice, sParamName, sValue);
    if (nStatus == 0)
        return true;
    K4TRACE(TRC_ANOMALY, pszLabel, "Profil '%s' von '%s' nicht gesetzt (%d)", sValue.GetString(),
            sParamName.GetString(), nStatus);
    // The user is told here, so a caller just stops on false and needs no message of its own.
    nMessageBox(pOwner, sLoadResString(IDS_REGISTRY_DEFECTIVE), sLoadResString(IDS_ERROR), MB_ICONSTOP,
                IDS_REGISTRY_DEFECTIVE);
    return false;
}

} // namespace k4param
