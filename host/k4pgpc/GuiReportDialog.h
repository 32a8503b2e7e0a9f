// GuiReportDialog: a summary and one line per item (refused values of an import, findings of a
// check), readable and selectable, closed with one button.
#pragma once

#include <QDialog>
#include <QStringList>

class QLabel;
class QListWidget;
class QPushButton;

class GuiReportDialog : public QDialog {
public:
    GuiReportDialog(QWidget* parent, const QString& title, const QString& summary, const QStringList& lines,
                    const QString& close);

    QLabel* Summary() const { return m_summary; }
    QListWidget* Lines() const { return m_lines; }
    QPushButton* CloseButton() const { return m_close; }

private:
    QLabel* m_summary;
    QListWidget* m_lines;
    QPushButton* m_close;
};
