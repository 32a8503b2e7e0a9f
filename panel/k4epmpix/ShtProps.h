// The main property sheet of one logical device: chooses its pages from the device's network type
// and board, offers Default and a read-only mode, remembers the last page and maps help requests.
#pragma once

#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4EPAAPI.h"

class CPropPageL2;
class CPropPageMPI;
class CPropPageMpiQuenNetz;
class CPropPagePPI;
class CPropPageMpiQuenservice;
class CPropPagePpiCable;
class CPgeAuto;

// Status of LogDeviceCreateFromDef when the device's network type or board cannot be read.
constexpr K4STATUS K4_STATUS_NO_DEVICE_TYPE = 8400;
// Status of LogDeviceCreateFromDef when the device has no default template that can be copied.
constexpr K4STATUS K4_STATUS_NO_TEMPLATE = 8401;

class CPropSheetProperties : public CPropertySheet {
public:
    CPropSheetProperties(LPCSTR lpszLogDevice, LPCSTR lpszCaption, CWnd* pParentWnd, UINT iSelectPage);
    ~CPropSheetProperties() override;

    CString m_sLogDevice;
    CString m_sDeviceID;
    CString m_sCpType;
    CPropPageL2* m_pPageL2 = nullptr;
    CPropPageMPI* m_pPageMPI = nullptr;
    CPropPageMpiQuenNetz* m_pPageMpiQuenNetz = nullptr;
    CPropPagePPI* m_pPagePPI = nullptr;
    CPropPageMpiQuenservice* m_pPageMpiQuenservice = nullptr;
    CPropPagePpiCable* m_pPagePpiCable = nullptr;
    CPgeAuto* m_pPageAuto = nullptr;
    BOOL m_bReadOnly = FALSE;

    void WinHelp(DWORD dwData, UINT nCmd = HELP_CONTEXT) override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnInitDialog() override;

    // Pages call it after the user changed a control.
    void EnableDefaultButton();
    // Resets the device to its default template; never removes a value unless the template exists.
    K4STATUS LogDeviceCreateFromDef(LPCSTR lpszLogDevice);
    // The help topic file of a help context (0x20000 plus a dialog template id).
    static LPCSTR HelpTopicOf(DWORD dwContext);

    DECLARE_MESSAGE_MAP()

protected:
    void OnStandard();
    // False when the device's key is gone (another program removed it meanwhile).
    BOOL DeviceStillThere() const;
    afx_msg void OnDestroy();
    afx_msg BOOL OnQueryEndSession();

private:
    void AddPropertyPages();
    void AddAddOnPages();
    void ArrangeButtons();
    void EnterReadOnlyMode();
    CWnd* SheetButton(int nID) const { return GetDlgItem(nID); }
    bool HasAllButtons() const;
    // False when the store refuses writes (KVCF_RegOpen with write access reports access denied).
    BOOL StoreWritable() const;
};
