// GuiReportDialog: the lines wrap at the dialog's width, so that a long finding is read whole
// without scrolling sideways; the list is hidden when there is nothing to list.
#include "host/k4pgpc/GuiReportDialog.h"

#include "host/k4pgpc/GuiWindowLook.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
constexpr int kWidth = 720;
constexpr int kHeight = 360;
} // namespace

GuiReportDialog::GuiReportDialog(QWidget* parent, const QString& title, const QString& summary,
                                 const QStringList& lines, const QString& close)
    : QDialog(parent), m_summary(new QLabel(summary)), m_lines(new QListWidget), m_close(nullptr) {
    setWindowTitle(title);
    GuiMakeRoomForTitle(this);
    setObjectName("report");
    auto* layout = new QVBoxLayout(this);
    m_summary->setWordWrap(true);
    m_summary->setTextInteractionFlags(Qt::TextSelectableByMouse);
    layout->addWidget(m_summary);
    m_lines->setWordWrap(true);
    m_lines->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_lines->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_lines->addItems(lines);
    m_lines->setVisible(!lines.isEmpty());
    layout->addWidget(m_lines, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close);
    m_close = buttons->button(QDialogButtonBox::Close);
    m_close->setText(close);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(kWidth, lines.isEmpty() ? sizeHint().height() : kHeight);
}
