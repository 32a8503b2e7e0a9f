// GuiDeviceList: the main window of k4pgpc: the access points with their network type and board,
// the actions on them (menu, context menu, buttons, keys), the language of the window and of the
// module's next sheet, and help.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <QKeySequence>
#include <QMainWindow>

#include "host/k4pgpc/GuiTexts.h"
#include "platform/win/win32.h"

class QAction;
class QActionGroup;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QTimer;
class QTreeWidget;

namespace qthost {
class QtUiHost;
}

class GuiDeviceList : public QMainWindow {
public:
    // openSheet: runs the property sheet of a device with the given owner window, as a host does,
    // and returns what the module's entry returned.
    GuiDeviceList(qthost::QtUiHost& host, std::function<int(HWND, const std::string&)> openSheet);
    ~GuiDeviceList() override;

    // An action on the access points. Every action of the window is one of these, added in
    // addActions(): it appears in the "Access point" menu, in the list's context menu and, when
    // asked, as a button beside the list; it is greyed while no access point is selected if it
    // needs one.
    struct DeviceAction {
        GuiText text;
        QKeySequence shortcut;
        bool needsDevice = true;
        bool button = false;
        std::function<void()> run;
    };
    QAction* AddDeviceAction(DeviceAction action);

    void Refresh();
    // The device in the selected row (empty when none).
    std::string Selected() const;
    void Select(const std::string& device);
    void OpenProperties();
    // The window's language (the store's letter); switching writes the user's setting, so that
    // the module's next sheet and the window use it.
    char Language() const { return m_letter; }
    void SetLanguage(char letter);
    void ShowContents();

    QTreeWidget* List() const { return m_list; }
    QLineEdit* Filter() const { return m_filter; }
    HWND OwnerHwnd() const { return m_owner; }
    // The context menu as it is offered for the selected row.
    QMenu* ContextMenu() const { return m_context; }
    QAction* Action(GuiText text) const;
    QPushButton* Button(GuiText text) const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Entry {
        DeviceAction action;
        QAction* qaction;
        QPushButton* button;
    };
    void addActions();
    void buildMenus();
    void retranslate();
    void addFromTemplate();
    void removeSelected();
    void updateActions();
    void pollRegistry();
    void fitColumns();
    void applyFilter();
    bool ask(const QString& question);
    void tell(const QString& message);
    QString text(GuiText id) const { return GuiTexts::Get(id, m_letter); }

    qthost::QtUiHost& m_host;
    std::function<int(HWND, const std::string&)> m_openSheet;
    HWND m_owner = nullptr; // this window in the window model: the sheets' owner
    char m_letter = 'B';
    QTreeWidget* m_list;
    QWidget* m_buttonColumn;
    QPushButton* m_close;
    QLabel* m_language;
    QLineEdit* m_filter;
    QLabel* m_filterLabel;
    QMenu* m_context;
    QActionGroup* m_languages;
    std::vector<Entry> m_actions;
    // The menu actions that are not about one access point, with their texts.
    std::vector<std::pair<QAction*, GuiText>> m_fixed;
    std::vector<std::pair<QMenu*, GuiText>> m_menus;
    QTimer* m_poll;
    std::string m_stamp;              // the registry file's state when the list was read
    std::string m_rows;               // what the list shows, to see whether an outside change touched it
    std::vector<int> m_contentWidths; // each column as wide as its texts
};
