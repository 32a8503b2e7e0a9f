// The automatic bus profile identification page: finds the bus parameters of the connected network.
#include "panel/k4epmpix/PgeAuto.h"

#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

CPgeAuto::CPgeAuto() : CPropertyPage(IDD_PAGE_AUTO) {}

CPgeAuto::~CPgeAuto() = default;

BOOL CPgeAuto::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    return TRUE;
}
