// GuiDeviceList: the main window of k4pgpc: the access points with their network type and board,
// and the buttons that open a device's property sheet, add one from a template or remove one.
#pragma once

#include <functional>
#include <string>

#include <QMainWindow>

#include "platform/win/win32.h"

class QLabel;
class QPushButton;
class QTreeWidget;

namespace qthost {
class QtUiHost;
}

class GuiDeviceList : public QMainWindow {
public:
    // openSheet: runs the property sheet of a device with the given owner window, as a host does.
    GuiDeviceList(qthost::QtUiHost& host, std::function<int(HWND, const std::string&)> openSheet);
    ~GuiDeviceList() override;

    void Refresh();
    // The device in the selected row (empty when none).
    std::string Selected() const;
    void Select(const std::string& device);
    void OpenProperties();
    QTreeWidget* List() const { return m_list; }
    HWND OwnerHwnd() const { return m_owner; }

private:
    void addFromTemplate();
    void removeSelected();
    void updateButtons();

    qthost::QtUiHost& m_host;
    std::function<int(HWND, const std::string&)> m_openSheet;
    HWND m_owner = nullptr; // this window in the window model: the sheets' owner
    QTreeWidget* m_list;
    QPushButton* m_properties;
    QPushButton* m_add;
    QPushButton* m_remove;
    QLabel* m_language;
};
