// The network page of a remote adapter: only the timeout.
#include "panel/k4epmpix/PgeMpiQuenNetz.h"

#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

namespace {

// Shows and stores the timeout of a remote adapter. OnInitDialog binds the list to the sheet's
// device, a new selection merely enables the sheet's Default button, and OnOK does the writing
// unless the sheet is read-only. Leaving the page stores nothing.
constexpr const char* kTimeoutParam = "L4_TIMEOUT";

} // namespace

BEGIN_MESSAGE_MAP(CPropPageMpiQuenNetz, CPropertyPage)
ON_CBN_SELCHANGE(IDC_QUENNETZ_TIMEOUT, OnSelchangeTimeout)
END_MESSAGE_MAP()

CPropPageMpiQuenNetz::CPropPageMpiQuenNetz() : CPropertyPage(IDD_PAGE_MPI_QUEN_NETZ) {}

CPropPageMpiQuenNetz::~CPropPageMpiQuenNetz() = default;

void CPropPageMpiQuenNetz::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_QUENNETZ_TIMEOUT, m_cbTimeout);
}

BOOL CPropPageMpiQuenNetz::OnSetActive() {
    // The count of refreshed fields is not needed, because nothing else on this page depends on
    // the timeout.
    k4param::ShowOthersChanges(this);
    return CPropertyPage::OnSetActive();
}

BOOL CPropPageMpiQuenNetz::OnInitDialog() {
    // Runs DoDataExchange and so attaches m_cbTimeout, which Read below relies on.
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    const CString sTimeout =
        m_cbTimeout.Read(m_pSheet != nullptr ? m_pSheet->m_sLogDevice : CString(), kTimeoutParam);
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Timeout '%s'", sTimeout.GetString());
    return TRUE;
}

void CPropPageMpiQuenNetz::OnSelchangeTimeout() {
    K4TRACE(TRC_INFO, "OnSelchangeTimeout: ", "Auswahl %d", m_cbTimeout.GetCurSel());
    if (m_pSheet != nullptr)
        m_pSheet->EnableDefaultButton();
}

void CPropPageMpiQuenNetz::OnOK() {
    K4TRACE(TRC_START, "OnOK: ", ">> start");
    if (m_pSheet != nullptr && m_pSheet->m_bReadOnly) {
        K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Nur lesen");
        CPropertyPage::OnOK();
        return;
    }
    // Reached only when the sheet is not read-only; the base call follows once the timeout is
    // written.
    m_cbTimeout.Write();
    CPropertyPage::OnOK();
    K4TRACE(TRC_RETURN, "OnOK: ", "<< return");
}
