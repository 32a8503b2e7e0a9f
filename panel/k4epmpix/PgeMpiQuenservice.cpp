// The local-connection page of a remote adapter: direct port or modem connection.
#include "panel/k4epmpix/PgeMpiQuenservice.h"

#include <string>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/ShtProps.h"
#include "panel/k4epmpix/resource.h"
#include "trace/K4otrc.h"

CPropPageMpiQuenservice::CPropPageMpiQuenservice() : CPropertyPage(IDD_PAGE_MPI_QUENSERVICE) {}

CPropPageMpiQuenservice::~CPropPageMpiQuenservice() = default;

BOOL CPropPageMpiQuenservice::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetProperties*>(GetParent());
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Blatt %s", m_pSheet != nullptr ? "da" : "fehlt");
    return TRUE;
}

void CPropPageMpiQuenservice::ShowAdapterRateHint() {
    if (m_pSheet == nullptr)
        return;
    std::string sDevice;
    LogDeviceGetValue(m_pSheet->m_sLogDevice, "Device", sDevice);
    K4TRACE(TRC_START, "ShowAdapterRateHint: ", ">> start: Device '%s'", sDevice.c_str());
    if (CString(sDevice).CompareNoCase("255") == 0)
        return;
    CString sText;
    sText.Format(sLoadResString(IDS_ADAPTER_RATE_HINT), "");
    nMessageBox(this, sText, sLoadResString(IDS_WARNING), MB_ICONINFORMATION, IDS_ADAPTER_RATE_HINT);
}
