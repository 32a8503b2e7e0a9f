// Ids of the hand-built resource table of the window model tests, and the fixture that gives
// each test a fresh headless host.
#pragma once

#include <gtest/gtest.h>

#include "platform/afx/HeadlessHost.h"
#include "platform/afx/UiHost.h"
#include "platform/afx/WindowModel.h"

constexpr UINT IDD_SAMPLE = 100;
constexpr UINT IDD_PAGE1 = 201;
constexpr UINT IDD_PAGE2 = 202;
constexpr UINT IDD_PAGE3 = 203;
constexpr UINT IDD_MISSING = 999;
constexpr UINT IDS_CAPTION = 7;
constexpr UINT IDS_LONG = 8;
constexpr UINT IDR_CLIP = 150;

constexpr int IDC_CHECK = 1001;
constexpr int IDC_PUSH = 1002;
constexpr int IDC_EDIT = 1003;
constexpr int IDC_COMBO = 1004;
constexpr int IDC_LIST = 1005;
constexpr int IDC_SPIN = 1006;
constexpr int IDC_BUDDY = 1007;
constexpr int IDC_RADIO_A = 1010;
constexpr int IDC_RADIO_B = 1011;
constexpr int IDC_RADIO_C = 1012;
constexpr int IDC_GROUP = 1013;
constexpr int IDC_PAGE_BUTTON = 1100;

class HostTest : public ::testing::Test {
protected:
    void SetUp() override { AfxSetUiHost(&host); }
    void TearDown() override {
        AfxSetUiHost(nullptr);
        EXPECT_EQ(afx::WindowModel::Instance().ModalStack().size(), 0u);
    }
    // Runs step after step of the script when the loop is idle; then reports no action.
    void Script(std::vector<std::function<void()>> steps) {
        auto shared = std::make_shared<std::vector<std::function<void()>>>(std::move(steps));
        auto next = std::make_shared<std::size_t>(0);
        host.SetIdleHandler([shared, next](afx::HeadlessHost&) {
            if (*next >= shared->size())
                return false;
            (*shared)[(*next)++]();
            return true;
        });
    }
    afx::HeadlessHost host;
};
