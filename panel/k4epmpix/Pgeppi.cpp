// The PPI page of the main sheet: station and network parameters of a PPI access point.
#include "panel/k4epmpix/Pgeppi.h"

#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

CPropPagePPI::CPropPagePPI() : CPropertyPage(IDD_PAGE_PPI) {}

CPropPagePPI::~CPropPagePPI() = default;

BOOL CPropPagePPI::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    return TRUE;
}
