// A small dialog for the runner's tests: the value edit follows the check box, the combo box picks a
// mode, and "Ask..." confirms the mode with a message box.
#pragma once

#include <functional>
#include <string>

#include "platform/afx/CButton.h"
#include "platform/afx/CComboBox.h"
#include "platform/afx/CDialog.h"
#include "platform/afx/CEdit.h"

constexpr UINT IDD_SAMPLE = 100;
constexpr int IDC_SAMPLE_ENABLE = 1001;
constexpr int IDC_SAMPLE_VALUE = 1002;
constexpr int IDC_SAMPLE_MODE = 1003;
constexpr int IDC_SAMPLE_ASK = 1004;
constexpr UINT IDS_SAMPLE_ASK = 500;
constexpr UINT IDS_SAMPLE_CAPTION = 501;

class CSampleDlg : public CDialog {
public:
    // commit: called on OK with each value the dialog keeps (as a store would take it).
    explicit CSampleDlg(std::function<void(const std::string&, const std::string&)> commit);

    void DoDataExchange(CDataExchange* pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;

    DECLARE_MESSAGE_MAP()

private:
    void OnEnable();
    void OnAsk();

    std::function<void(const std::string&, const std::string&)> m_commit;
    CButton m_enable;
    CEdit m_value;
    CComboBox m_mode;
};
