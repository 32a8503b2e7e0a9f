// The PPI cable page of the main sheet: the local port and the modem of the cable.
// For now the page shows its template and takes its sheet; its controls come with the page's own work.
#pragma once

#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPagePpiCable : public CPropertyPage {
public:
    CPropPagePpiCable();
    ~CPropPagePpiCable() override;

    BOOL OnInitDialog() override;

    CPropSheetProperties* m_pSheet = nullptr;
};
