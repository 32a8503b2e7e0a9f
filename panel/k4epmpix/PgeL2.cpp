// The PROFIBUS page of the main sheet: station and network parameters of a PROFIBUS access point.
#include "panel/k4epmpix/PgeL2.h"

#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

CPropPageL2::CPropPageL2() : CPropertyPage(IDD_PAGE_L2) {}

CPropPageL2::~CPropPageL2() = default;

BOOL CPropPageL2::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    return TRUE;
}
