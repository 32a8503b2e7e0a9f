// The MPI page: bindings, the rate stored when it is chosen, the writes when the page is left and
// on OK, and the removal of the replication device on Cancel.
#include "panel/k4epmpix/PgeMpi.h"

#include "__src/k4string32x.h"
#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "platform/win/SystemKeys.h"
#include "trace/K4otrc.h"

namespace {

// The temporary device the framework copies an MPI device into while it replicates it.
constexpr char kReplicationDevice[] = "KVCF_TEMP_LOG_DEVICE____REPLICATION";

} // namespace

// Edits the parameters of an MPI access point through bound controls. OnInitDialog ties each
// control to a parameter of the sheet's device, the change handlers enable the sheet's Default
// button, and WriteControls stores what the controls hold. A changed rate is the exception: it
// goes to the store on selection. The highest station address caps the address field, so
// OnSelchangeHighestAddress has to run whenever that list gets a new value.
BEGIN_MESSAGE_MAP(CPropPageMPI, CPropertyPage)
ON_EN_CHANGE(IDC_MPI_ADDRESS, OnChangeAddress)
ON_CBN_SELCHANGE(IDC_MPI_TIMEOUT, OnSelchangeTimeout)
ON_CBN_SELCHANGE(IDC_MPI_HIGHEST_ADDRESS, OnSelchangeHighestAddress)
ON_CBN_SELCHANGE(IDC_MPI_BAUDRATE, OnSelchangeBaudrate)
ON_BN_CLICKED(IDC_MPI_ONLY_MASTER, OnOnlyMaster)
END_MESSAGE_MAP()

CPropPageMPI::CPropPageMPI() : CPropertyPage(IDD_PAGE_MPI) {}

CPropPageMPI::~CPropPageMPI() = default;

void CPropPageMPI::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_MPI_ADDRESS_LABEL, m_stAddress);
    DDX_Control(pDX, IDC_MPI_ADDRESS_SPIN, m_spinAddress);
    DDX_Control(pDX, IDC_MPI_ADDRESS, m_editAddress);
    DDX_Control(pDX, IDC_MPI_TIMEOUT, m_cmbTimeout);
    DDX_Control(pDX, IDC_MPI_HIGHEST_ADDRESS, m_cmbHighestAddress);
    DDX_Control(pDX, IDC_MPI_BAUDRATE, m_cmbBaudrate);
    DDX_Control(pDX, IDC_MPI_ONLY_MASTER, m_chkOnlyMaster);
}

// Without a sheet this yields false, so code that goes on to use m_pSheet tests the pointer
// separately.
bool CPropPageMPI::IsReadOnly() const {
    return m_pSheet != nullptr && m_pSheet->m_bReadOnly;
}

void CPropPageMPI::EnableDefault() {
    if (m_pSheet != nullptr)
        m_pSheet->EnableDefaultButton();
}

BOOL CPropPageMPI::OnInitDialog() {
    // The base call runs DoDataExchange, which attaches the control members to their windows; the
    // Read calls below need them attached.
    CPropertyPage::OnInitDialog();
    // A parent of another class gives null here, and the page then stays unbound.
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    if (m_pSheet == nullptr) {
        K4TRACE(TRC_ANOMALY, "OnInitDialog: ", "<< return: Kein Eigenschaftenblatt");
        return TRUE;
    }
    const CString sDevice = m_pSheet->m_sLogDevice;
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Gerät '%s'", sDevice.GetString());
    // A sheet that only shows does not ask the user to correct an address he cannot edit.
    m_editAddress.m_bReadOnly = IsReadOnly() ? TRUE : FALSE;
    m_editAddress.Read(sDevice, "ts_adr", &m_spinAddress, &m_stAddress);
    m_chkOnlyMaster.Read(sDevice, "soft_entry");
    m_cmbTimeout.Read(sDevice, "L4_TIMEOUT");
    m_cmbBaudrate.Read(sDevice, "baudrate");
    m_cmbHighestAddress.Read(sDevice, "highest_adr");
    // The list now holds the stored highest address, but a selection made by code raises no
    // CBN_SELCHANGE, so the limit of the address field is set by a direct call.
    OnSelchangeHighestAddress();
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: TRUE");
    return TRUE;
}

BOOL CPropPageMPI::OnSetActive() {
    // The result counts refreshed fields. The highest address may be among them, so the address
    // limit is derived again.
    if (k4param::ShowOthersChanges(this) > 0)
        OnSelchangeHighestAddress();
    return CPropertyPage::OnSetActive();
}

void CPropPageMPI::OnChangeAddress() {
    EnableDefault();
}

void CPropPageMPI::OnSelchangeTimeout() {
    EnableDefault();
}

void CPropPageMPI::OnOnlyMaster() {
    EnableDefault();
}

void CPropPageMPI::OnSelchangeHighestAddress() {
    K4TRACE(TRC_START, "OnSelchangeHighestAddress: ", ">> start: Auswahl %d",
            m_cmbHighestAddress.GetCurSel());
    EnableDefault();
    m_editAddress.SetMaxFromSelection(m_cmbHighestAddress);
}

void CPropPageMPI::OnSelchangeBaudrate() {
    K4TRACE(TRC_START, "OnSelchangeBaudrate: ", ">> start: Auswahl %d", m_cmbBaudrate.GetCurSel());
    if (IsReadOnly()) {
        K4TRACE(TRC_RETURN, "OnSelchangeBaudrate: ", "<< return: Nur lesen, nichts geschrieben");
        return;
    }
    // The rate goes to the store at once, with what it implies for other parameters.
    m_cmbBaudrate.WriteProfile();
    EnableDefault();
    K4TRACE(TRC_RETURN, "OnSelchangeBaudrate: ", "<< return: Rate gespeichert");
}

void CPropPageMPI::WriteControls() {
    m_editAddress.Write();
    m_chkOnlyMaster.Write();
    m_cmbTimeout.Write();
    m_cmbBaudrate.Write();
    m_cmbHighestAddress.Write();
}

BOOL CPropPageMPI::OnKillActive() {
    K4TRACE(TRC_START, "OnKillActive: ", ">> start: Nur lesen %d", IsReadOnly());
    // Also a read-only sheet refuses to leave an address it could not store.
    if (m_editAddress.Validate() != K4_SPIN_VALID) {
        K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Adresse außerhalb des Bereichs");
        return FALSE;
    }
    if (IsReadOnly() || m_pSheet == nullptr) {
        K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Nur lesen, nichts geschrieben");
        return CPropertyPage::OnKillActive();
    }
    // Stored before the base call, so the values are in the store even when the base class then
    // refuses to leave the page.
    WriteControls();
    const BOOL bResult = CPropertyPage::OnKillActive();
    K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Geschrieben, Ergebnis %d", bResult);
    return bResult;
}

// Does no range check of its own: a property sheet sends the kill-active notification before it
// applies, so OnKillActive has already judged the address if this page was the active one.
void CPropPageMPI::OnOK() {
    K4TRACE(TRC_START, "OnOK: ", ">> start: Nur lesen %d", IsReadOnly());
    if (IsReadOnly() || m_pSheet == nullptr) {
        CPropertyPage::OnOK();
        K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Nur lesen, nichts geschrieben");
        return;
    }
    WriteControls();
    // Receives the device name and none of the control values, so WriteControls has to come first.
    KVCF_SpezielleBerechnungen(m_pSheet->m_sLogDevice);
    CPropertyPage::OnOK();
    K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Geschrieben");
}

void CPropPageMPI::OnCancel() {
    K4TRACE(TRC_START, "OnCancel: ", ">> start: Nur lesen %d", IsReadOnly());
    // The key is deleted only from a sheet that may write. Values already stored by
    // OnSelchangeBaudrate or OnKillActive are not taken back here.
    if (m_pSheet != nullptr && !IsReadOnly()) {
        const CString sKey = sKeyConcat(kLogDevicesKey, kReplicationDevice);
        K4RegDelKey(sKey);
        K4TRACE(TRC_INFO, "OnCancel: ", "Schlüssel '%s' gelöscht", sKey.GetString());
    }
    CPropertyPage::OnCancel();
    K4TRACE(TRC_RETURN, "OnCancel: ", "<< return");
}
