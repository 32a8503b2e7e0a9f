// A small module for the attach test: an application object whose InitInstance reports what the
// module glue set up, and refuses when K4_TEST_REFUSE_INIT is set.
#include <cstdlib>
#include <string>

#include "platform/afx/afxwin.h"

namespace {
class CTestApp : public CWinApp {
public:
    BOOL InitInstance() override {
        AFX_MODULE_STATE* s = AfxGetModuleState();
        setenv("K4_TEST_INIT_SEEN",
               (std::string(m_pszExeName) + "|" + m_pszHelpFilePath + "|" +
                (s == AfxGetStaticModuleState() ? "own" : "other") + "|" +
                (AfxGetApp() == this ? "app" : "noapp"))
                   .c_str(),
               1);
        return std::getenv("K4_TEST_REFUSE_INIT") == nullptr;
    }
    int ExitInstance() override {
        setenv("K4_TEST_EXIT_SEEN", "1", 1);
        return 0;
    }
};
CTestApp theApp;
} // namespace

extern "C" __attribute__((visibility("default"))) HINSTANCE TestModuleInstance() {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    return AfxGetInstanceHandle();
}
