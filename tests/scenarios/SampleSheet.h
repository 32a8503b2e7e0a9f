// A small property sheet for the runner's tests: the first page counts seconds on a window timer,
// the second keeps the user until a name is entered; help goes to a topic per page.
#pragma once

#include "platform/afx/CPropertySheet.h"

constexpr UINT IDD_SAMPLE_FIRST = 110;
constexpr UINT IDD_SAMPLE_SECOND = 111;
constexpr int IDC_SAMPLE_OPTION = 1101;
constexpr int IDC_SAMPLE_TICKS = 1102;
constexpr int IDC_SAMPLE_NAME = 1111;
constexpr UINT_PTR kSampleTimer = 5;

class CSampleFirstPage : public CPropertyPage {
public:
    CSampleFirstPage() : CPropertyPage(IDD_SAMPLE_FIRST) {}
    BOOL OnInitDialog() override;
    afx_msg void OnTimer(UINT_PTR nIDEvent);
    DECLARE_MESSAGE_MAP()

private:
    int m_nTicks = 0;
};

class CSampleSecondPage : public CPropertyPage {
public:
    CSampleSecondPage() : CPropertyPage(IDD_SAMPLE_SECOND) {}
    BOOL OnKillActive() override;
};

class CSampleSheet : public CPropertySheet {
public:
    CSampleSheet();
    void WinHelp(DWORD dwData, UINT nCmd = HELP_CONTEXT) override;

private:
    CSampleFirstPage m_first;
    CSampleSecondPage m_second;
};
