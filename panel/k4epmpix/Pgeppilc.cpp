// The PPI cable page of the main sheet: the local port and the modem of the cable.
#include "panel/k4epmpix/Pgeppilc.h"

#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

CPropPagePpiCable::CPropPagePpiCable() : CPropertyPage(IDD_PAGE_PPI_CABLE) {}

CPropPagePpiCable::~CPropPagePpiCable() = default;

BOOL CPropPagePpiCable::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    return TRUE;
}
