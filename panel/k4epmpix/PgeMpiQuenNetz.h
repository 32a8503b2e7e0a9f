// The network page of a remote adapter: only the timeout, the rest comes from the remote service.
// For now the page shows its template and takes its sheet; its controls come with the page's own work.
#pragma once

#include "platform/afx/afxwin.h"

class CPropSheetProperties;

class CPropPageMpiQuenNetz : public CPropertyPage {
public:
    CPropPageMpiQuenNetz();
    ~CPropPageMpiQuenNetz() override;

    BOOL OnInitDialog() override;

    CPropSheetProperties* m_pSheet = nullptr;
};
