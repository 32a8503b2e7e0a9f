// Check boxes bound to a yes/no parameter of a logical device.
#include "panel/k4epmpix/k4ChkBox.h"

#include "panel/k4epmpix/k4ParamEntry.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

// The texts of soft_entry. The inverse box reads "yes" (any case) as on and writes the digits: "0"
// for a checked box, "1" for an unchecked one; the address check is fixed by "no" only.
// 2026-12-22: the box also reads its own "1" as on. Read by the word alone, a box the user left
// unchecked came back checked at the next opening and was stored as "0" at the next OK: the
// user's choice was lost. The address check keeps its word ("no"), so "0" does not fix it.
constexpr const char* kSoftEntryOn = "yes";
constexpr const char* kSoftEntryFixed = "no";
constexpr const char* kInversWriteChecked = "0";
constexpr const char* kInversWriteUnchecked = "1";

constexpr const char* kDeviceIdParam = "DeviceID";
constexpr const char* kSoftEntryParam = "soft_entry";
constexpr const char* kSupportAddressChk = "SupportAddressChk";

} // namespace

int CParamCheckBox::Read(CString sLogDevice, CString sParamName) {
    K4TRACE(TRC_START, "Read: ", ">> start: Gerät '%s' Parameter '%s'", sLogDevice.GetString(),
            sParamName.GetString());
    m_sLogDevice = sLogDevice;
    m_sParamName = sParamName;
    const int nState = ReadValue();
    K4TRACE(TRC_RETURN, "Read: ", "<< return: Zustand %d", nState);
    return nState;
}

void CParamCheckBox::Remember(int nState, const CString& sStored) {
    m_nBoundState = nState == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
    m_sBoundStored = sStored;
}

void CParamCheckBox::WriteIfChanged(const CString& sNew) {
    // An indeterminate box counts as an unchecked one.
    const int nState = GetCheck() == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED;
    if (nState == m_nBoundState) {
        K4TRACE(TRC_INFO, "Write: ", "'%s' unverändert (Zustand %d), nichts geschrieben",
                m_sParamName.GetString(), nState);
        return;
    }
    CString sText;
    GetWindowText(sText);
    if (k4param::WriteChanged(this, m_sLogDevice, m_sParamName, m_sBoundStored, sNew,
                              k4param::LabelOf(sText, m_sParamName)) == k4param::WriteOutcome::Kept)
        ReadValue(); // the box shows what is kept
    else
        Remember(nState, sNew);
}

const CWnd* CParamCheckBox::ControlParent() const {
    return GetSafeHwnd() != nullptr ? GetParent() : nullptr;
}

bool CParamCheckBox::ShowOthersChange() {
    if (m_sParamName.IsEmpty() || GetSafeHwnd() == nullptr)
        return false;
    if ((GetCheck() == BST_CHECKED ? BST_CHECKED : BST_UNCHECKED) != m_nBoundState)
        return false;
    if (k4param::ReadValue(m_sLogDevice, m_sParamName).CompareNoCase(m_sBoundStored) == 0)
        return false;
    ReadValue();
    return true;
}

int CParamCheckBox::ReadValue() {
    bool bRead = false;
    const CString sValue = k4param::ReadValue(m_sLogDevice, m_sParamName, k4param::kFalse, &bRead);
    const int nState = sValue.CompareNoCase(k4param::kTrue) == 0 ? BST_CHECKED : BST_UNCHECKED;
    SetCheck(nState);
    Remember(nState, bRead ? sValue : CString());
    K4TRACE(TRC_INFO, "ReadValue: ", "'%s' = '%s', Zustand %d", m_sParamName.GetString(), sValue.GetString(),
            nState);
    return nState;
}

void CParamCheckBox::Write() {
    K4TRACE(TRC_START, "Write: ", ">> start: Parameter '%s'", m_sParamName.GetString());
    // An indeterminate box stores "false" like an unchecked one.
    const CString sNew = GetCheck() == BST_CHECKED ? k4param::kTrue : k4param::kFalse;
    WriteIfChanged(sNew);
    K4TRACE(TRC_RETURN, "Write: ", "<< return: '%s'", sNew.GetString());
}

int CParamCheckBoxInvers::ReadValue() {
    bool bRead = false;
    const CString sValue = k4param::ReadValue(m_sLogDevice, m_sParamName, k4param::kFalse, &bRead);
    const bool bOn = sValue.CompareNoCase(kSoftEntryOn) == 0 || sValue == kInversWriteUnchecked;
    const int nState = bOn ? BST_UNCHECKED : BST_CHECKED;
    SetCheck(nState);
    Remember(nState, bRead ? sValue : CString());
    K4TRACE(TRC_INFO, "ReadValue: ", "'%s' = '%s', Zustand %d", m_sParamName.GetString(), sValue.GetString(),
            nState);
    return nState;
}

void CParamCheckBoxInvers::Write() {
    // 2027-01-03: written only when the box changed. Written on every OK, it put back the value of
    // a box nobody touched over what another program had stored meanwhile.
    const char* pszNew = GetCheck() == BST_CHECKED ? kInversWriteChecked : kInversWriteUnchecked;
    K4TRACE(TRC_INFO, "Write: ", "'%s' = '%s'", m_sParamName.GetString(), pszNew);
    WriteIfChanged(pszNew);
}

bool CParamCheckBoxChkAddr::IsAvailable(const CString& sLogDevice) {
    bool bRead = false;
    const CString sBoard = k4param::ReadValue(sLogDevice, kDeviceIdParam, CString(), &bRead);
    if (!bRead) {
        K4TRACE(TRC_INFO, "CParamCheckBoxChkAddr: ", "'%s' ohne DeviceID", sLogDevice.GetString());
        return false;
    }
    char szBuffer[k4param::kValueBufferLength] = {};
    unsigned long nLength = k4param::kValueBufferLength;
    const K4STATUS nStatus = KVCF_GetBoardAttribute(sBoard, kSupportAddressChk, szBuffer, &nLength);
    szBuffer[k4param::kValueBufferLength - 1] = '\0';
    const bool bAvailable = nStatus == 0 && CString(szBuffer).CompareNoCase(k4param::kTrue) == 0;
    K4TRACE(TRC_INFO, "CParamCheckBoxChkAddr: ", "Baugruppe '%s' %s=%s (%d): %s", sBoard.GetString(),
            kSupportAddressChk, szBuffer, nStatus, bAvailable ? "verfügbar" : "nicht verfügbar");
    return bAvailable;
}

int CParamCheckBoxChkAddr::Read(CString sLogDevice, CString sParamName) {
    K4TRACE(TRC_START, "Read: ", ">> start: Gerät '%s' Parameter '%s'", sLogDevice.GetString(),
            sParamName.GetString());
    const bool bAvailable = IsAvailable(sLogDevice);
    bool bRead = false;
    const CString sSoftEntry = k4param::ReadValue(sLogDevice, kSoftEntryParam, CString(), &bRead);
    const bool bFixed = bRead && sSoftEntry.CompareNoCase(kSoftEntryFixed) == 0;
    if (!bAvailable) {
        ShowWindow(SW_HIDE);
        K4TRACE(TRC_RETURN, "Read: ", "<< return: nicht verfügbar, ausgeblendet");
        return 1;
    }
    if (bFixed) {
        // The address check cannot be switched here: the box keeps the state it was created with.
        m_sLogDevice = sLogDevice;
        m_sParamName = sParamName;
        Remember(GetCheck(), k4param::ReadValue(m_sLogDevice, m_sParamName));
        EnableWindow(FALSE);
        K4TRACE(TRC_RETURN, "Read: ", "<< return: fest (soft_entry '%s'), gesperrt", sSoftEntry.GetString());
        return 1;
    }
    const int nState = CParamCheckBox::Read(sLogDevice, sParamName);
    K4TRACE(TRC_RETURN, "Read: ", "<< return: Zustand %d", nState);
    return nState;
}

bool CParamCheckBoxChkAddr::ShowOthersChange() {
    return IsWindowEnabled() && IsWindowVisible() && CParamCheckBox::ShowOthersChange();
}

void CParamCheckBoxChkAddr::Write() {
    if (!IsAvailable(m_sLogDevice)) {
        ShowWindow(SW_HIDE);
        K4TRACE(TRC_INFO, "Write: ", "nicht verfügbar, nichts geschrieben");
        return;
    }
    CParamCheckBox::Write();
}
