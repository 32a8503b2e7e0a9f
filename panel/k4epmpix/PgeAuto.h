// The automatic bus profile identification page: finds the bus parameters of the connected network.
// For now the page shows its template and takes its sheet; its controls come with the page's own work.
#pragma once

#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPgeAuto : public CPropertyPage {
public:
    CPgeAuto();
    ~CPgeAuto() override;

    BOOL OnInitDialog() override;

    CPropSheetProperties* m_pSheet = nullptr;
};
