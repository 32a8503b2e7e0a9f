// The PROFIBUS page: bindings, the forced user profile, profile and rate changes, the network
// configuration with the target rotation time, the bus parameter sheet, and the write on OK.
#include "panel/k4epmpix/PgeL2.h"

#include <initializer_list>
#include <string>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/BusTiming.h"
#include "panel/k4epmpix/ShtL2Opt.h"
#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/win/SystemKeys.h"
#include "trace/K4otrc.h"

namespace {

// This name is looked up in two places: as a registry value under kKvcfKey in OnInitDialog, and
// through KVCF_SpecialGetValue in OnSelchangeProfile. A change here affects both.
constexpr char kLoadDefault[] = "LoadDefault";
// The store keeps ttr in units of this many bit times when its descriptor does not say.
constexpr char kDefaultTtrMultiplier[] = "1024";

// Case does not matter, and any text other than k4param::kTrue counts as not true. A negated call
// is therefore also met by text that is neither true nor false.
bool IsTrue(const CString& sText) {
    return sText.CompareNoCase(k4param::kTrue) == 0;
}

// The store may hold the code or the word. OnInitDialog itself writes "3", so that spelling has to
// stay accepted here.
bool IsUserDefined(const CString& sProfile) {
    return sProfile.CompareNoCase("3") == 0 || sProfile.CompareNoCase("User") == 0;
}

// Number and short name are both accepted for the Standard and Universal profiles. An empty key
// matches none of the four, so a missing selection ends up on the side without a network
// configuration.
bool IsMasterSlaveProfile(const CString& sProfile) {
    return sProfile.CompareNoCase("STD") == 0 || sProfile.CompareNoCase("1") == 0 ||
           sProfile.CompareNoCase("2") == 0 || sProfile.CompareNoCase("UNI") == 0;
}

// The stored value of the selected item of a list control, empty without a selection.
template <class Box> CString SelectedValue(const Box& box) {
    // Without a selection GetCurSel returns -1. The test below keeps that from being used as an
    // index into the list's stored values.
    const int nSel = box.GetCurSel();
    return nSel < 0 ? CString() : k4param::ValueAt(box.m_list, nSel);
}

} // namespace

// The double click on the profile list and the button share OnBusParameters. The two count fields
// have no change handler: their text is picked up when ttr is computed or the page is written.
BEGIN_MESSAGE_MAP(CPropPageL2, CPropertyPage)
ON_BN_CLICKED(IDC_L2_ONLY_MASTER, OnOnlyMaster)
ON_EN_CHANGE(IDC_L2_ADDRESS, OnChangeAddress)
ON_CBN_SELCHANGE(IDC_L2_TIMEOUT, OnSelchangeTimeout)
ON_CBN_SELCHANGE(IDC_L2_BAUDRATE, OnSelchangeBaudrate)
ON_CBN_SELCHANGE(IDC_L2_HIGHEST_ADDRESS, OnSelchangeHighestAddress)
ON_LBN_SELCHANGE(IDC_L2_PROFILE, OnSelchangeProfile)
ON_LBN_DBLCLK(IDC_L2_PROFILE, OnBusParameters)
ON_BN_CLICKED(IDC_L2_BUS_PARAMETERS, OnBusParameters)
ON_BN_CLICKED(IDC_L2_USE_NET_CONFIG, OnUseNetworkConfiguration)
END_MESSAGE_MAP()

CPropPageL2::CPropPageL2() : CPropertyPage(IDD_PAGE_L2) {
    // These two flags keep the profile and rate lists out of the refresh in OnSetActive. That
    // refresh does not update m_nProfileSel, so a selection changed there would later look like a
    // change made by the user.
    m_lstProfile.m_bFollowsOthers = false;
    m_cmbBaudrate.m_bFollowsOthers = false;
}

CPropPageL2::~CPropPageL2() = default;

void CPropPageL2::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_L2_ONLY_MASTER, m_chkOnlyMaster);
    DDX_Control(pDX, IDC_L2_ADDRESS_LABEL, m_stAddress);
    DDX_Control(pDX, IDC_L2_ADDRESS, m_editAddress);
    DDX_Control(pDX, IDC_L2_ADDRESS_SPIN, m_spinAddress);
    DDX_Control(pDX, IDC_L2_CHECK_ADDRESS, m_chkCheckAddress);
    DDX_Control(pDX, IDC_L2_TIMEOUT, m_cmbTimeout);
    DDX_Control(pDX, IDC_L2_BAUDRATE, m_cmbBaudrate);
    DDX_Control(pDX, IDC_L2_HIGHEST_ADDRESS, m_cmbHighestAddress);
    DDX_Control(pDX, IDC_L2_PROFILE, m_lstProfile);
    DDX_Control(pDX, IDC_L2_BUS_PARAMETERS, m_btnBusParameters);
    DDX_Control(pDX, IDC_L2_NET_CONFIG_GROUP, m_grpNetConfig);
    DDX_Control(pDX, IDC_L2_USE_NET_CONFIG, m_chkUseNetConfig);
    DDX_Control(pDX, IDC_L2_MASTERS_LABEL, m_stMasters);
    DDX_Control(pDX, IDC_L2_MASTERS, m_editMasters);
    DDX_Control(pDX, IDC_L2_MASTERS_SPIN, m_spinMasters);
    DDX_Control(pDX, IDC_L2_SLAVES_LABEL, m_stSlaves);
    DDX_Control(pDX, IDC_L2_SLAVES, m_editSlaves);
    DDX_Control(pDX, IDC_L2_SLAVES_SPIN, m_spinSlaves);
    // UpdateData(TRUE) overwrites both members from the check boxes. Code that sets a box by hand
    // therefore sets its member too, and code that depends on a fresh click calls UpdateData(TRUE)
    // first.
    DDX_Check(pDX, IDC_L2_ONLY_MASTER, m_bOnlyMaster);
    DDX_Check(pDX, IDC_L2_USE_NET_CONFIG, m_bUseNetConfig);
}

// The result is empty until OnInitDialog has found the sheet, and stays empty if the parent is of
// another type.
CString CPropPageL2::Device() const {
    return m_pSheet != nullptr ? m_pSheet->m_sLogDevice : CString();
}

// A page without its sheet does not count as read-only. WriteNetworkConfiguration and OnOK
// therefore test m_pSheet as well before they write.
bool CPropPageL2::IsReadOnly() const {
    return m_pSheet != nullptr && m_pSheet->m_bReadOnly;
}

void CPropPageL2::EnableDefault() {
    if (m_pSheet != nullptr)
        m_pSheet->EnableDefaultButton();
}

// The edit control's modify flag decides for each field separately. If the user typed 5 masters
// and left the slaves alone, a call with true keeps the 5 and reads only the slaves again.
void CPropPageL2::BindMastersSlaves(bool bKeepChanged) {
    if (!bKeepChanged || !m_editMasters.GetModify())
        m_editMasters.Read(Device(), "n_master", &m_spinMasters, &m_stMasters);
    if (!bKeepChanged || !m_editSlaves.GetModify())
        m_editSlaves.Read(Device(), "n_slaves", &m_spinSlaves, &m_stSlaves);
}

void CPropPageL2::EnableMastersSlavesFields(BOOL bEnable) {
    // The spin buttons go with their fields: a spin button must not change a field the user
    // cannot edit.
    for (CWnd* pWnd : std::initializer_list<CWnd*>{&m_editMasters, &m_spinMasters, &m_stMasters,
                                                   &m_editSlaves, &m_spinSlaves, &m_stSlaves})
        pWnd->EnableWindow(bEnable);
}

CString CPropPageL2::SelectedProfileKey() {
    return SelectedValue(m_lstProfile);
}

// The order of the steps matters. The address limit needs the highest address, the profile list
// needs the final busparam, and the derived values are bound last because they depend on the
// profile, the rate, the counts and the network configuration tick.
BOOL CPropPageL2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Gerät '%s'", Device().GetString());
    if (m_pSheet == nullptr) {
        K4TRACE(TRC_ANOMALY, "OnInitDialog: ", "<< return: Kein Eigenschaftenblatt");
        return TRUE;
    }
    const CString sDevice = Device();

    BindMastersSlaves();
    // Masters and slaves are counts: whatever their descriptors say, they are shown unscaled.
    m_editMasters.m_nDisplayMultiplier = 1;
    // Read has already filled the field before the multiplier was set to 1, so the value is read
    // again to be shown with it.
    m_editMasters.ReadValue();
    m_editSlaves.m_nDisplayMultiplier = 1;
    m_editSlaves.ReadValue();

    m_cmbTimeout.EnableWindow(TRUE);
    m_cmbBaudrate.EnableWindow(TRUE);
    m_cmbHighestAddress.EnableWindow(TRUE);

    // A sheet that only shows does not ask the user to correct an address he cannot edit.
    m_editAddress.m_bReadOnly = IsReadOnly() ? TRUE : FALSE;
    m_editAddress.Read(sDevice, "ts_adr", &m_spinAddress, &m_stAddress);
    m_chkCheckAddress.Read(sDevice, "check_own_addr");
    m_bOnlyMaster = m_chkOnlyMaster.Read(sDevice, "soft_entry");
    m_cmbTimeout.Read(sDevice, "L4_TIMEOUT");
    m_cmbBaudrate.ReadBaudrate(sDevice);
    m_cmbHighestAddress.Read(sDevice, "highest_adr");
    // Called by hand because no user selection has happened yet. Both the address field and the
    // highest address list must be read before this, since the selection sets the upper limit of
    // the address.
    OnSelchangeHighestAddress();

    // A device that belongs to a configured subnet keeps its own bus parameters, unless it runs
    // in DP mode or its settings came from outside.
    const CString sSubnet = k4param::ReadValue(sDevice, "LOC_SUBNET_NB");
    // DP_MODE has to equal k4param::kFalse in the condition below; merely not being true is not
    // enough. With subnet "1", DP_MODE false and neither flag true, the profile is forced; with
    // subnet "0" or an empty one it is not.
    const CString sDpMode = k4param::ReadValue(sDevice, "DP_MODE");
    const CString sOpenConnection = k4param::ReadNdi(sDevice, "OpenConnection");
    const CString sConfiguredByXdb = k4param::ReadNdi(sDevice, "ConfiguredByXdb");
    if (sSubnet != "0" && !sSubnet.IsEmpty() && sDpMode.CompareNoCase(k4param::kFalse) == 0 &&
        !IsTrue(sOpenConnection) && !IsTrue(sConfiguredByXdb)) {
        K4TRACE(TRC_INFO, "OnInitDialog: ", "Subnetz '%s': benutzerdefiniertes Profil", sSubnet.GetString());
        // This has to come before ReadProfiles and before busparam is read again further down.
        // Both then see "3", m_bUserBusParams becomes TRUE, and the next profile change asks
        // before it replaces the times.
        LogDeviceSetValue(sDevice, "busparam", "3");
    }

    m_lstProfile.ReadProfiles(sDevice);
    // m_nProfileSel holds the last selection that was accepted. OnSelchangeProfile compares
    // against it to recognise a real change and returns to it when a change is refused or fails.
    m_nProfileSel = m_lstProfile.GetCurSel();

    std::string sLoadDefault;
    // A return of 0 means the value was read. The call below finds the selection equal to
    // m_nProfileSel and so takes the branch for an unchanged profile, which makes its own
    // LoadDefault query before it applies the profile again.
    if (K4RegGetValue(kKvcfKey, kLoadDefault, sLoadDefault) == 0 && IsTrue(CString(sLoadDefault))) {
        K4TRACE(TRC_INFO, "OnInitDialog: ", "Standardwerte geladen: Profil erneut anwenden");
        OnSelchangeProfile();
    }

    // Read from the store only now, after the forced profile and a possible reapplication, so that
    // the flag describes what the device finally holds.
    m_bUserBusParams = IsUserDefined(k4param::ReadValue(sDevice, "busparam")) ? TRUE : FALSE;
    // This sets the network configuration tick from DP_MODE, and BindNetworkConfiguration then
    // reads that tick. In the reverse order DP_MODE, subnet_typ and ttr would be bound to the
    // state of a box not yet set.
    EnableMastersSlaves();
    BindNetworkConfiguration();
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Profil %d, benutzerdefiniert %d", m_nProfileSel,
            m_bUserBusParams);
    return TRUE;
}

BOOL CPropPageL2::OnSetActive() {
    K4TRACE(TRC_START, "OnSetActive: ", ">> start: Gerät '%s'", Device().GetString());
    // Untouched fields show what another program stored meanwhile; the profile and the rate,
    // which decide each other's choices, wait for the next set-up.
    if (k4param::ShowOthersChanges(this) > 0)
        OnSelchangeHighestAddress();
    // DP_MODE is read again on each activation, so the tick and the count fields follow what is
    // stored at that moment, even if no field on this page was refreshed.
    EnableMastersSlaves();
    const BOOL bResult = CPropertyPage::OnSetActive();
    K4TRACE(TRC_RETURN, "OnSetActive: ", "<< return: Ergebnis %d", bResult);
    return bResult;
}

BOOL CPropPageL2::IsProfileForMasterSlaves() {
    const CString sKey = SelectedProfileKey();
    return (!sKey.IsEmpty() && IsMasterSlaveProfile(sKey)) ? TRUE : FALSE;
}

// There are three outcomes. A profile without master and slave counts unticks and locks
// everything; DP_MODE true leaves the box unticked but available, with the counts locked; any
// other DP_MODE ticks the box and opens the counts. On a read-only sheet the inputs stay locked in
// the last two cases as well.
void CPropPageL2::EnableMastersSlaves() {
    if (GetSafeHwnd() == nullptr)
        return;
    if (!IsProfileForMasterSlaves()) {
        m_chkUseNetConfig.SetCheck(BST_UNCHECKED);
        m_chkUseNetConfig.EnableWindow(FALSE);
        EnableMastersSlavesFields(FALSE);
        m_grpNetConfig.EnableWindow(FALSE);
        K4TRACE(TRC_INFO, "EnableMastersSlaves: ", "Profil '%s' ohne Netzkonfiguration",
                SelectedProfileKey().GetString());
        return;
    }
    // A read-only sheet disabled every input; coming back to the page must not enable them again.
    const BOOL bEnable = IsReadOnly() ? FALSE : TRUE;
    m_chkUseNetConfig.EnableWindow(bEnable);
    m_grpNetConfig.EnableWindow(TRUE);
    const CString sDpMode = k4param::ReadValue(Device(), "DP_MODE");
    // The tick is the inverse of DP_MODE: true in the store means that the network configuration
    // is not used. An empty DP_MODE therefore ticks the box.
    if (IsTrue(sDpMode)) {
        m_bUseNetConfig = FALSE;
        m_chkUseNetConfig.SetCheck(BST_UNCHECKED);
        EnableMastersSlavesFields(FALSE);
    } else {
        m_bUseNetConfig = TRUE;
        m_chkUseNetConfig.SetCheck(BST_CHECKED);
        // Coming back from another page must not throw away the counts the user typed.
        if (m_pSheet != nullptr)
            BindMastersSlaves(true);
        EnableMastersSlavesFields(bEnable);
    }
    K4TRACE(TRC_INFO, "EnableMastersSlaves: ", "DP_MODE '%s', Netzkonfiguration %d", sDpMode.GetString(),
            m_bUseNetConfig);
}

// A tick stores DP_MODE false, subnet_typ "0" and a ttr computed from the counts. No tick stores
// DP_MODE true, subnet_typ "1" and kTtrMax. For other profiles all three values are left as they
// are.
void CPropPageL2::WriteNetworkConfiguration() {
    if (!IsProfileForMasterSlaves())
        return;
    K4TRACE(TRC_START, "WriteNetworkConfiguration: ", ">> start: Gerät '%s'", Device().GetString());
    if (m_pSheet == nullptr || IsReadOnly()) {
        K4TRACE(TRC_RETURN, "WriteNetworkConfiguration: ", "<< return: Nur lesen, nichts geschrieben");
        return;
    }
    // Brings the current tick into m_bUseNetConfig, which chooses the branch below. Without it a
    // click made since the last exchange would be missed.
    UpdateData(TRUE);
    const CString sDevice = Device();
    if (m_bUseNetConfig) {
        m_dpMode.Write(this, sDevice, "DP_MODE", k4param::kFalse, "DP_MODE");
        m_subnetTyp.Write(this, sDevice, "subnet_typ", "0", "subnet_typ");
        CalcTTRdepMastersSlaves();
    } else {
        m_dpMode.Write(this, sDevice, "DP_MODE", k4param::kTrue, "DP_MODE");
        m_subnetTyp.Write(this, sDevice, "subnet_typ", "1", "subnet_typ");
        m_ttr.Write(this, sDevice, "ttr", kTtrMax, "ttr");
    }
    K4TRACE(TRC_RETURN, "WriteNetworkConfiguration: ", "<< return: Netzkonfiguration %d", m_bUseNetConfig);
}

void CPropPageL2::CalcTTRdepMastersSlaves() {
    K4TRACE(TRC_START, "CalcTTRdepMastersSlaves: ", ">> start: Profil '%s'",
            SelectedProfileKey().GetString());
    const CString sTtr = ComputeTtr();
    // An empty result means that no rotation time could be computed. The stored ttr then stays,
    // rather than being replaced by an empty text.
    if (!sTtr.IsEmpty() && m_pSheet != nullptr)
        m_ttr.Write(this, Device(), "ttr", sTtr, "ttr");
    K4TRACE(TRC_RETURN, "CalcTTRdepMastersSlaves: ", "<< return: ttr '%s'", sTtr.GetString());
}

// Has to run again after each change the page itself makes to the store or to the profile, rate or
// tick. Otherwise the three derived values would still be bound to the state before that change.
void CPropPageL2::BindNetworkConfiguration() {
    if (m_pSheet == nullptr)
        return;
    const CString sDevice = Device();
    if (!IsProfileForMasterSlaves()) {
        // Nothing is derived for these profiles: what is stored stands.
        m_dpMode.Bind(sDevice, "DP_MODE", k4param::ReadValue(sDevice, "DP_MODE"));
        m_subnetTyp.Bind(sDevice, "subnet_typ", k4param::ReadValue(sDevice, "subnet_typ"));
        m_ttr.Bind(sDevice, "ttr", k4param::ReadValue(sDevice, "ttr"));
        return;
    }
    // The box itself is asked, not m_bUseNetConfig, because the member is only as recent as the
    // last UpdateData or EnableMastersSlaves.
    const bool bUse =
        m_chkUseNetConfig.GetSafeHwnd() != nullptr && m_chkUseNetConfig.GetCheck() == BST_CHECKED;
    m_dpMode.Bind(sDevice, "DP_MODE", bUse ? k4param::kFalse : k4param::kTrue);
    m_subnetTyp.Bind(sDevice, "subnet_typ", bUse ? "0" : "1");
    // These choices mirror those in WriteNetworkConfiguration. If one side changes, the other has
    // to follow, or the value bound here is no longer the one that would be written.
    m_ttr.Bind(sDevice, "ttr", bUse ? ComputeTtr() : CString(kTtrMax));
}

CString CPropPageL2::ComputeTtr() {
    const CString sProfile = SelectedProfileKey();
    if (!IsMasterSlaveProfile(sProfile))
        return CString();
    // All three lists need a selection. Filling a list can leave it without one, and a rotation
    // time based on an empty rate or highest address would be meaningless, so the caller gets an
    // empty result.
    if (m_cmbHighestAddress.GetCurSel() < 0 || m_lstProfile.GetCurSel() < 0 ||
        m_cmbBaudrate.GetCurSel() < 0) {
        K4TRACE(TRC_ANOMALY, "CalcTTRdepMastersSlaves: ", "Keine Auswahl (HSA %d Profil %d Rate %d)",
                m_cmbHighestAddress.GetCurSel(), m_lstProfile.GetCurSel(), m_cmbBaudrate.GetCurSel());
        return CString();
    }
    if (m_pSheet == nullptr)
        return CString();
    const CString sDevice = Device();
    const CString sRate = SelectedValue(m_cmbBaudrate);
    CString sMasters, sSlaves;
    // The counts come from the fields as they stand, including text that is not stored yet. That
    // is why callers fill the fields before they ask for ttr.
    m_editMasters.GetWindowText(sMasters);
    m_editSlaves.GetWindowText(sSlaves);
    std::string sMultiplier;
    // Any result other than 0 selects the fallback. With 1024 a stored ttr of 10 stands for 10240
    // bit times.
    if (LogDeviceGetParamDesc(sDevice, "ttr", "DisplayMultiplier", sMultiplier) != 0)
        sMultiplier = kDefaultTtrMultiplier;
    K4TRACE(TRC_INFO, "CalcTTRdepMastersSlaves: ", "Tslot '%s' HSA '%s'",
            k4param::ReadValue(sDevice, "tslot").GetString(), SelectedValue(m_cmbHighestAddress).GetString());
    std::string sTtr = CalcTTRValue(sProfile, sRate, sMasters, sSlaves, sMultiplier.c_str());
    // 2027-01-03: a rotation time below the store's smallest ttr (a few masters at a high rate:
    // Universal at 750 kbit/s gives 0) is stored as that smallest one. Stored as computed, the bus
    // parameter page then refused OK for a value nobody typed.
    std::string sMin;
    // kTtrMax and an empty result pass through unchanged, and so does any value when the
    // descriptor names no minimum. The comparison is made on numbers because as text "9" would
    // sort after "10". With a minimum of 1, a computed 0 becomes 1 while a computed 3 stays.
    if (sTtr != kTtrMax && !sTtr.empty() && LogDeviceGetParamDesc(sDevice, "ttr", "min", sMin) == 0 &&
        k4param::DecimalValue(CString(sTtr)) < k4param::DecimalValue(CString(sMin))) {
        K4TRACE(TRC_INFO, "CalcTTRdepMastersSlaves: ", "ttr '%s' unter dem kleinsten '%s'", sTtr.c_str(),
                sMin.c_str());
        sTtr = k4param::FormatLong(k4param::DecimalValue(CString(sMin))).GetString();
    }
    return CString(sTtr);
}

// Address and timeout changes only enable the Default button here and reach the store in OnOK.
// Rate and profile changes are written by their handlers at once.
void CPropPageL2::OnChangeAddress() {
    EnableDefault();
}

void CPropPageL2::OnSelchangeTimeout() {
    EnableDefault();
}

// Also called by OnInitDialog and OnSetActive, whenever the highest address may have changed
// without a click. The station address limit is taken from the new selection.
void CPropPageL2::OnSelchangeHighestAddress() {
    K4TRACE(TRC_START, "OnSelchangeHighestAddress: ", ">> start: Auswahl %d",
            m_cmbHighestAddress.GetCurSel());
    EnableDefault();
    m_editAddress.SetMaxFromSelection(m_cmbHighestAddress);
}

void CPropPageL2::OnOnlyMaster() {
    K4TRACE(TRC_START, "OnOnlyMaster: ", ">> start: Zustand %d", m_chkOnlyMaster.GetCheck());
    EnableDefault();
    // The only master on the bus has nobody to share its address with.
    if (m_chkOnlyMaster.GetCheck() == BST_CHECKED) {
        // The tick is removed as well as locked, so OnOK stores the address check as off. Clearing
        // "only master" later unlocks the box but does not bring the old tick back.
        m_chkCheckAddress.SetCheck(BST_UNCHECKED);
        m_chkCheckAddress.EnableWindow(FALSE);
    } else {
        m_chkCheckAddress.EnableWindow(TRUE);
    }
}

void CPropPageL2::OnSelchangeBaudrate() {
    if (m_pSheet == nullptr)
        return;
    K4TRACE(TRC_START, "OnSelchangeBaudrate: ", ">> start: Rate '%s'",
            SelectedValue(m_cmbBaudrate).GetString());
    EnableDefault();
    if (IsReadOnly()) {
        K4TRACE(TRC_RETURN, "OnSelchangeBaudrate: ", "<< return: Nur lesen, nichts geschrieben");
        return;
    }
    // The rate has to be in the store first, because both the profile write and the profile list
    // below work on the device's settings.
    m_cmbBaudrate.Write();
    const CString sProfile = k4param::ReadValue(Device(), "busparam");
    // The bus parameters of a set profile belong to the rate: a new rate brings its own set.
    if (!IsUserDefined(sProfile))
        m_lstProfile.WriteProfile();
    // The list is filled again for the new rate, so an item's index may have moved. m_nProfileSel
    // is taken afresh, otherwise the next click could be mistaken for a change or for a repeat.
    m_lstProfile.ReadProfiles(Device());
    m_nProfileSel = m_lstProfile.GetCurSel();
    BindNetworkConfiguration();
    K4TRACE(TRC_RETURN, "OnSelchangeBaudrate: ", "<< return: Profil '%s', Auswahl %d", sProfile.GetString(),
            m_nProfileSel);
}

void CPropPageL2::OnSelchangeProfile() {
    EnableDefault();
    const int nSel = m_lstProfile.GetCurSel();
    K4TRACE(TRC_START, "OnSelchangeProfile: ", ">> start: Auswahl %d, bisher %d", nSel, m_nProfileSel);
    if (IsReadOnly()) {
        K4TRACE(TRC_RETURN, "OnSelchangeProfile: ", "<< return: Nur lesen, nichts geschrieben");
        return;
    }
    // Both values are saved before the branch below changes them, so that a failed WriteProfile
    // can restore the selection together with the user flag.
    const int nPreviousSel = m_nProfileSel;
    const BOOL bPreviousUser = m_bUserBusParams;
    if (nSel == m_nProfileSel) {
        // The same profile again is applied only while Default reloads the device.
        char buffer[k4param::kValueBufferLength] = {};
        // The length goes in as the size of the buffer. If the query fails, the test below does
        // not return and the profile is applied again.
        unsigned long nLength = k4param::kValueBufferLength;
        if (KVCF_SpecialGetValue(kLoadDefault, buffer, &nLength) == 0 && !IsTrue(CString(buffer))) {
            K4TRACE(TRC_RETURN, "OnSelchangeProfile: ", "<< return: Profil unverändert");
            return;
        }
    } else {
        if (m_bUserBusParams) {
            const int nAnswer =
                nMessageBox(this, sLoadResString(IDS_MODIFY_USER_BUSPARAMS), sLoadResString(IDS_WARNING),
                            MB_YESNO | MB_ICONQUESTION, IDS_MODIFY_USER_BUSPARAMS);
            if (nAnswer == IDNO) {
                // SetCurSel sends no selection message, so restoring the old item does not enter
                // this handler again.
                m_lstProfile.SetCurSel(m_nProfileSel);
                K4TRACE(TRC_RETURN,
                        "OnSelchangeProfile: ", "<< return: Benutzerdefinierte Busparameter bleiben");
                return;
            }
        }
        m_bUserBusParams = FALSE;
        m_nProfileSel = m_lstProfile.GetCurSel();
    }
    if (!m_lstProfile.WriteProfile()) {
        // 2027-01-03: a profile the store could not apply leaves the former one selected, so that
        // OK does not store its code over the former profile's times.
        m_nProfileSel = nPreviousSel;
        m_bUserBusParams = bPreviousUser;
        m_lstProfile.SetCurSel(nPreviousSel);
        // Runs after the old item is selected again, because the tick and the count fields are
        // derived from the selected profile.
        EnableMastersSlaves();
        K4TRACE(TRC_RETURN, "OnSelchangeProfile: ", "<< return: Profil nicht anwendbar, Auswahl %d zurück",
                nPreviousSel);
        return;
    }
    // The rates offered depend on the profile.
    if (m_pSheet != nullptr)
        m_cmbBaudrate.ReadBaudrate(Device());
    // The same order as in OnInitDialog: first the tick from the stored DP_MODE, then the binding
    // that reads it. Both come after the rates, since the computed ttr needs a selected rate.
    EnableMastersSlaves();
    BindNetworkConfiguration();
    K4TRACE(TRC_RETURN, "OnSelchangeProfile: ", "<< return: Profil '%s'", SelectedProfileKey().GetString());
}

void CPropPageL2::OnUseNetworkConfiguration() {
    K4TRACE(TRC_START, "OnUseNetworkConfiguration: ", ">> start: Zustand %d", m_chkUseNetConfig.GetCheck());
    UpdateData(TRUE);
    if (m_bUseNetConfig) {
        // The counts the user typed stay over untick and tick, as over page and profile changes.
        if (m_pSheet != nullptr)
            BindMastersSlaves(true);
        EnableMastersSlavesFields(TRUE);
    } else {
        EnableMastersSlavesFields(FALSE);
    }
    // The counts are already refreshed at this point, so a tick computes ttr from what the fields
    // show. The result is stored at once, without waiting for OK.
    WriteNetworkConfiguration();
    K4TRACE(TRC_RETURN, "OnUseNetworkConfiguration: ", "<< return: Netzkonfiguration %d", m_bUseNetConfig);
}

void CPropPageL2::OnBusParameters() {
    K4TRACE(TRC_START, "OnBusParameters: ", ">> start: Profil %d", m_nProfileSel);
    if (m_pSheet == nullptr)
        return;
    // Stored before the sheet opens because its page reads the device itself: DP_MODE decides
    // there whether the Ttr row is visible, and ttr fills its field.
    WriteNetworkConfiguration();
    CString sProfileText;
    // m_nProfileSel is -1 when no profile is selected. The caption then carries an empty profile
    // name.
    if (m_nProfileSel >= 0 && m_nProfileSel < m_lstProfile.GetCount())
        m_lstProfile.GetText(m_nProfileSel, sProfileText);
    CString sCaption;
    sCaption.Format(sLoadResString(IDS_BUS_PROFILE), sProfileText.GetString());
    CPropSheetL2Options sheet(Device(), sCaption, GetParent(), 0);
    // 2027-01-03: only an accepted bus parameter page sets the flag. Cancel or Close cleared it,
    // and the next profile change then overwrote the user's bus parameters without asking.
    BOOL bAccepted = FALSE;
    sheet.DoModalEx(&bAccepted);
    if (bAccepted)
        m_bUserBusParams = TRUE;
    // The bus parameter page can store its own ttr, so the derived values are bound again to what
    // the device now holds.
    BindNetworkConfiguration();
    if (m_bUserBusParams)
        EnableDefault();
    K4TRACE(TRC_RETURN, "OnBusParameters: ", "<< return: Benutzerdefiniert %d", m_bUserBusParams);
}

// The property sheet calls this before it leaves the page and before OnOK. FALSE keeps the user on
// the page, and the loop stops at the first field that fails.
BOOL CPropPageL2::OnKillActive() {
    K4TRACE(TRC_START, "OnKillActive: ", ">> start: Nur lesen %d", IsReadOnly());
    if (IsReadOnly()) {
        K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Nur lesen, nichts geprüft");
        return CPropertyPage::OnKillActive();
    }
    for (CParamSpinEdit* pEdit : {&m_editAddress, &m_editMasters, &m_editSlaves})
        if (pEdit->Validate() != K4_SPIN_VALID) {
            K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: '%s' außerhalb des Bereichs",
                    pEdit->m_sParamName.GetString());
            return FALSE;
        }
    const BOOL bResult = CPropertyPage::OnKillActive();
    K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Ergebnis %d", bResult);
    return bResult;
}

void CPropPageL2::OnOK() {
    K4TRACE(TRC_START, "OnOK: ", ">> start: Gerät '%s'", Device().GetString());
    if (m_pSheet == nullptr || IsReadOnly()) {
        CPropertyPage::OnOK();
        K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Nur lesen, nichts geschrieben");
        return;
    }
    m_editAddress.Write();
    m_chkOnlyMaster.Write();
    m_chkCheckAddress.Write();
    m_cmbTimeout.Write();
    m_cmbBaudrate.Write();
    m_cmbHighestAddress.Write();
    m_lstProfile.Write();
    m_editMasters.Write();
    m_editSlaves.Write();
    // Comes after the profile and the counts, so the ttr that belongs to the network configuration
    // is written after them and is the one that remains.
    WriteNetworkConfiguration();
    // It receives only the device name, so every value of the page has to be in the store before
    // this call.
    KVCF_SpezielleBerechnungen(Device());
    CPropertyPage::OnOK();
    K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Geschrieben");
}
