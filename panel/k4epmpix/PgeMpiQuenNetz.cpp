// The network page of a remote adapter: only the timeout, the rest comes from the remote service.
#include "panel/k4epmpix/PgeMpiQuenNetz.h"

#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

CPropPageMpiQuenNetz::CPropPageMpiQuenNetz() : CPropertyPage(IDD_PAGE_MPI_QUEN_NETZ) {}

CPropPageMpiQuenNetz::~CPropPageMpiQuenNetz() = default;

BOOL CPropPageMpiQuenNetz::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    return TRUE;
}
