// Driver: what a user does, as actions on the window model, shared by the scenario runner, the
// tests and the Qt host. Controls are found by id in the topmost modal window: a dialog's
// controls, or a sheet's own buttons and then its active page's controls. Each action returns an
// empty text when done, else the reason it could not be carried out.
#pragma once

#include <string>
#include <vector>

#include "platform/afx/WinUser.h"

class CWnd;
class CPropertySheet;

namespace afx {

class Driver {
public:
    // The topmost modal window (dialog or sheet), nullptr when none runs.
    static HWND TopModal();
    static CPropertySheet* TopSheet(); // the topmost modal window if it is a sheet
    // The control with that id, or nullptr and the reason in *error.
    static HWND Find(int id, std::string* error = nullptr);

    // Input on a control found by id; the same on a window handle (the Qt host's path).
    static std::string Click(int id);
    static std::string DoubleClick(int id);
    static std::string SelectText(int id, const std::string& text);
    static std::string SelectIndex(int id, int index);
    static std::string Type(int id, const std::string& text);
    static std::string Spin(int id, int pos);

    static std::string ClickWindow(HWND hwnd);
    static std::string DoubleClickWindow(HWND hwnd);
    static std::string SelectIndexWindow(HWND hwnd, int index);
    static std::string TypeWindow(HWND hwnd, const std::string& text);
    static std::string SpinWindow(HWND hwnd, int pos);

    // The sheet's tabs and buttons.
    static std::string Tab(int index);
    static std::string TabTitle(const std::string& title);
    static std::string Ok();     // the sheet's OK, or IDOK of a dialog
    static std::string Cancel(); // the sheet's Cancel, or IDCANCEL of a dialog
    static std::string Apply();
    static std::string Help();
    // The close box of the topmost modal window (WM_CLOSE).
    static std::string Close();
    // WM_QUERYENDSESSION to the topmost modal window; *allowed gets its answer.
    static std::string EndSession(bool* allowed = nullptr);

    // One line of the control's state:
    // ctl ID CLASS text="…" enabled=0|1 visible=0|1 checked=N sel=N items=["…",…] focus=0|1 readonly=0|1
    static std::string DumpWindow(HWND hwnd);
    static std::string Dump(int id, std::string* error = nullptr);
    // The topmost modal window: a sheet's buttons then its active page's controls, or a dialog's.
    static std::vector<std::string> DumpAll();
    // The controls the dump and the search walk through, in that order.
    static std::vector<HWND> Controls();
    // Quotes a text with C escapes ("a\"b\n").
    static std::string Quote(const std::string& text);
};

} // namespace afx
