// GuiAddDialog: asks for the template and the name of a new access point. The dialog stays open
// with the reason when the name is refused, and keeps what the user typed.
#pragma once

#include <functional>

#include <QDialog>
#include <QStringList>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

class GuiAddDialog : public QDialog {
public:
    // add: tries to create the access point; returns an empty text on success, else the reason
    // shown in the dialog.
    using AddFunction = std::function<QString(const QString& templ, const QString& name)>;
    GuiAddDialog(QWidget* parent, char letter, const QStringList& templates, AddFunction add);

    QComboBox* Templates() const { return m_templates; }
    QLineEdit* Name() const { return m_name; }
    QLabel* Error() const { return m_error; }
    QPushButton* OkButton() const { return m_ok; }
    // What was added (valid after the dialog was accepted).
    QString Added() const { return m_added; }

    void accept() override;

private:
    QComboBox* m_templates;
    QLineEdit* m_name;
    QLabel* m_error;
    QPushButton* m_ok;
    AddFunction m_add;
    QString m_added;
    bool m_nameTouched = false; // a name the user typed is not replaced by the template's
};
