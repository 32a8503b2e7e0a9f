// The local-connection page of a remote adapter: direct port or modem connection.
// For now the page shows its template and takes its sheet; its controls come with the page's own work.
#pragma once

#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPageMpiQuenservice : public CPropertyPage {
public:
    CPropPageMpiQuenservice();
    ~CPropPageMpiQuenservice() override;

    BOOL OnInitDialog() override;

    // After Default: reminds the user to set the adapter's switch to the rate (not for USB).
    void ShowAdapterRateHint();

    CPropSheetProperties* m_pSheet = nullptr;
};
