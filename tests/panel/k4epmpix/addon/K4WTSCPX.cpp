// An add-on page module as a remote service installs one: the store loads it by name and it puts
// a page titled after the requested page name into the sheet it is given.
#include <memory>
#include <string>
#include <vector>

#include "platform/afx/afxwin.h"
#include "platform/k4epaapi/K4EPAAPI.h"

namespace {

constexpr UINT kAddOnTemplate = 300;

class CRemoteServicePage : public CPropertyPage {
public:
    explicit CRemoteServicePage(const std::string& title) : CPropertyPage(kAddOnTemplate), m_title(title) {
        m_psp.pszTitle = m_title.c_str();
        m_psp.dwFlags |= PSP_USETITLE;
    }

private:
    std::string m_title;
};

// The pages belong to this module and live as long as it is loaded.
std::vector<std::unique_ptr<CRemoteServicePage>> g_pages;

} // namespace

extern "C" __attribute__((visibility("default"))) K4STATUS K4PropPageAdd(const char* page, void* sheet) {
    AFX_MANAGE_STATE(AfxGetStaticModuleState());
    if (sheet == nullptr)
        return 87;
    g_pages.push_back(std::make_unique<CRemoteServicePage>(page != nullptr ? page : ""));
    static_cast<CPropertySheet*>(sheet)->AddPage(g_pages.back().get());
    return 0;
}
