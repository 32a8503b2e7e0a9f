// The PROFIBUS page of the main sheet: station and network parameters of a PROFIBUS access point.
// For now the page shows its template and takes its sheet; its controls come with the page's own work.
#pragma once

#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPageL2 : public CPropertyPage {
public:
    CPropPageL2();
    ~CPropPageL2() override;

    BOOL OnInitDialog() override;

    CPropSheetProperties* m_pSheet = nullptr;
};
