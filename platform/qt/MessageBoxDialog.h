// MessageBoxDialog: a message box as the platform shows it: caption, icon, text, the buttons of
// its style in the language it asks for, and a Help button that helps without closing the box.
#pragma once

#include <functional>
#include <map>
#include <vector>

#include <QDialog>

#include "platform/afx/UiHost.h"

class QAbstractButton;

class MessageBoxDialog : public QDialog {
public:
    MessageBoxDialog(const MessageBoxRequest& request, QWidget* parent);

    // The buttons of a style, in the order they stand (IDOK, IDCANCEL, ..., IDHELP last).
    static std::vector<int> ButtonsOf(UINT style);
    // The button the style makes the default (MB_DEFBUTTONn), never Help.
    static int DefaultOf(UINT style);

    // Pressed when the user asks for help; the box stays open.
    void SetHelpHandler(std::function<void()> onHelp) { m_onHelp = std::move(onHelp); }
    QAbstractButton* Button(int id) const;
    int Answer() const { return m_answer; }

    void reject() override; // Escape and the close box: Cancel, or OK when it is the only button

private:
    void press(int id);

    std::map<int, QAbstractButton*> m_buttons;
    std::function<void()> m_onHelp;
    UINT m_style;
    int m_answer = 0;
};
