// The PPI page of the main sheet: station and network parameters of a PPI access point.
// For now the page shows its template and takes its sheet; its controls come with the page's own work.
#pragma once

#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPagePPI : public CPropertyPage {
public:
    CPropPagePPI();
    ~CPropPagePPI() override;

    BOOL OnInitDialog() override;

    CPropSheetProperties* m_pSheet = nullptr;
};
