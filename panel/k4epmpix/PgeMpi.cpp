// The MPI page of the main sheet: station and network parameters of an MPI access point.
#include "panel/k4epmpix/PgeMpi.h"

#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

CPropPageMPI::CPropPageMPI() : CPropertyPage(IDD_PAGE_MPI) {}

CPropPageMPI::~CPropPageMPI() = default;

BOOL CPropPageMPI::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    return TRUE;
}
