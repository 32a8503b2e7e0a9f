// The test page of the parameter-bound controls.
#include "tests/panel/k4epmpix/controls/ControlsTestPage.h"

// Binds the controls selected by ControlsSetup to parameters of one device and keeps what each
// binding returned, so a test can read it after the sheet has closed. DoDataExchange attaches the
// members to their windows, OnInitDialog reads the stored values, OnKillActive validates the spin
// edit and OnOK writes back. Reading and writing test the same setup fields, so a control that was
// never bound is never written. The two selection handlers act at once, while the page is still
// open.
BEGIN_MESSAGE_MAP(CControlsTestPage, CPropertyPage)
ON_CBN_SELCHANGE(IDC_TEST_AVERAGE, OnAverageSelChange)
ON_LBN_SELCHANGE(IDC_TEST_PROFILES, OnProfileSelChange)
END_MESSAGE_MAP()

CControlsTestPage::CControlsTestPage(ControlsSetup setup)
    : CPropertyPage(IDD_CONTROLS_TEST), m_setup(std::move(setup)) {}

void CControlsTestPage::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_TEST_FLAG, m_flag);
    DDX_Control(pDX, IDC_TEST_INVERS, m_invers);
    DDX_Control(pDX, IDC_TEST_CHKADDR, m_chkAddr);
    DDX_Control(pDX, IDC_TEST_AVERAGE, m_average);
    DDX_Control(pDX, IDC_TEST_SPECIALIZED, m_specialized);
    DDX_Control(pDX, IDC_TEST_BAUDRATE, m_baudrate);
    DDX_Control(pDX, IDC_TEST_LIST, m_list);
    DDX_Control(pDX, IDC_TEST_PROFILES, m_profiles);
    DDX_Control(pDX, IDC_TEST_SPIN_LABEL, m_spinLabel);
    DDX_Control(pDX, IDC_TEST_SPIN_EDIT, m_spinEdit);
    DDX_Control(pDX, IDC_TEST_SPIN, m_spin);
}

BOOL CControlsTestPage::OnInitDialog() {
    // The base call comes first because it runs the data exchange; the Read calls below need
    // controls that are already attached to their windows.
    CPropertyPage::OnInitDialog();
    const ControlsSetup& s = m_setup;
    const CString sDevice = s.device;
    if (!s.flag.empty())
        m_nFlagRead = m_flag.Read(sDevice, s.flag);
    if (!s.invers.empty())
        m_nInversRead = m_invers.Read(sDevice, s.invers);
    if (!s.chkAddr.empty())
        m_nChkAddrRead = m_chkAddr.Read(sDevice, s.chkAddr);
    if (!s.average.empty())
        m_sAverageRead = m_average.Read(sDevice, s.average);
    if (!s.specialized.empty())
        m_sSpecializedRead = m_specialized.Read(sDevice, s.specialized);
    if (s.baudrate)
        m_sBaudrateRead = m_baudrate.ReadBaudrate(sDevice);
    if (!s.list.empty())
        m_sListRead = m_list.Read(sDevice, s.list);
    if (s.profiles)
        m_sProfilesRead = m_profiles.ReadProfiles(sDevice);
    if (!s.spin.empty())
        m_sSpinRead = m_spinEdit.Read(sDevice, s.spin, s.spinWithButton ? &m_spin : nullptr, &m_spinLabel);
    return TRUE;
}

BOOL CControlsTestPage::OnKillActive() {
    if (!m_setup.spin.empty()) {
        // Any result but K4_SPIN_VALID keeps the page active, so the sheet stays open and OnOK
        // writes nothing. Without a bound spin edit the result stays -1.
        m_nValidateResult = m_spinEdit.Validate();
        if (m_nValidateResult != K4_SPIN_VALID)
            return FALSE;
    }
    return CPropertyPage::OnKillActive();
}

void CControlsTestPage::OnOK() {
    const ControlsSetup& s = m_setup;
    if (!s.flag.empty())
        m_flag.Write();
    if (!s.invers.empty())
        m_invers.Write();
    if (!s.chkAddr.empty())
        m_chkAddr.Write();
    if (!s.average.empty())
        m_average.Write();
    if (!s.specialized.empty())
        m_specialized.Write();
    if (s.baudrate)
        m_baudrate.Write();
    if (!s.list.empty())
        m_list.Write();
    if (s.profiles)
        m_profiles.Write();
    if (!s.spin.empty())
        m_spinEdit.Write(&m_bSpinModified);
    CPropertyPage::OnOK();
}

void CControlsTestPage::OnAverageSelChange() {
    switch (m_setup.averageSelect) {
    case ControlsSetup::AverageSelect::WriteProfile:
        m_average.WriteProfile();
        break;
    case ControlsSetup::AverageSelect::SetMax: {
        const int nIndex = m_average.GetCurSel();
        // The selected index is also the position in m_list: selection 2 takes the third entry as
        // the new maximum. When there is no entry at that index, the maximum stays as it was.
        POSITION pos = m_average.m_list.FindIndex(nIndex);
        if (pos != nullptr)
            m_spinEdit.SetMax(m_average.m_list.GetAt(pos));
        break;
    }
    case ControlsSetup::AverageSelect::Nothing:
        break;
    }
}

void CControlsTestPage::OnProfileSelChange() {
    m_profiles.WriteProfile();
}
