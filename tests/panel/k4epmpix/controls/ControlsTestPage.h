// A property page that binds one parameter-bound control of each family, the way the module's pages
// do: bind in OnInitDialog, validate when leaving, write on OK, and react to selections.
#pragma once

#include <string>

#include "panel/k4epmpix/k4ChkBox.h"
#include "panel/k4epmpix/k4CmbBox.h"
#include "panel/k4epmpix/k4LstBox.h"
#include "panel/k4epmpix/k4SpinE.h"
#include "platform/afx/afxwin.h"

constexpr UINT IDD_CONTROLS_TEST = 900;
constexpr int IDC_TEST_FLAG = 1001;
constexpr int IDC_TEST_INVERS = 1002;
constexpr int IDC_TEST_CHKADDR = 1003;
constexpr int IDC_TEST_AVERAGE = 1010;
constexpr int IDC_TEST_SPECIALIZED = 1011;
constexpr int IDC_TEST_BAUDRATE = 1012;
constexpr int IDC_TEST_LIST = 1020;
constexpr int IDC_TEST_PROFILES = 1021;
constexpr int IDC_TEST_SPIN_LABEL = 1030;
constexpr int IDC_TEST_SPIN_EDIT = 1031;
constexpr int IDC_TEST_SPIN = 1032;

// What the page binds: an empty parameter name leaves that control unbound.
struct ControlsSetup {
    std::string device;
    std::string flag;
    std::string invers;
    std::string chkAddr;
    std::string average;
    std::string specialized;
    bool baudrate = false;
    std::string list;
    bool profiles = false;
    std::string spin;
    bool spinWithButton = true;
    // What a selection in the average combo box does.
    enum class AverageSelect { Nothing, WriteProfile, SetMax } averageSelect = AverageSelect::Nothing;
};

class CControlsTestPage : public CPropertyPage {
public:
    explicit CControlsTestPage(ControlsSetup setup);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnKillActive() override;
    void OnOK() override;

    ControlsSetup m_setup;
    // What each binding returned.
    int m_nFlagRead = -1;
    int m_nInversRead = -1;
    int m_nChkAddrRead = -1;
    CString m_sAverageRead;
    CString m_sSpecializedRead;
    CString m_sBaudrateRead;
    CString m_sListRead;
    CString m_sProfilesRead;
    CString m_sSpinRead;
    BOOL m_bSpinModified = FALSE;
    int m_nValidateResult = -1; // the last Validate when leaving the page

    CParamCheckBox m_flag;
    CParamCheckBoxInvers m_invers;
    CParamCheckBoxChkAddr m_chkAddr;
    CParamComboBoxAverageList m_average;
    CParamComboBoxSpecializedList m_specialized;
    CParamComboBoxBaudrate m_baudrate;
    CParamListBox m_list;
    CParamListBoxBusProfile m_profiles;
    CStatic m_spinLabel;
    CParamSpinEdit m_spinEdit;
    CSpinButtonCtrl m_spin;

    DECLARE_MESSAGE_MAP()

private:
    afx_msg void OnAverageSelChange();
    afx_msg void OnProfileSelChange();
};
