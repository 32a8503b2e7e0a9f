// GuiAddDialog: template list, name field and the line that says why a name was not taken.
#include "host/k4pgpc/GuiAddDialog.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "host/k4pgpc/GuiTexts.h"
#include "host/k4pgpc/GuiWindowLook.h"
#include "host/k4pgpc/K4pgpcTransfer.h"

// Builds the dialog and handles its OK button. The constructor lays out the template list, the
// name field and a hidden error line, then puts a free name for the selected template into the
// field. That proposal follows the template until the user edits the name. OK runs accept(), which
// hands template and trimmed name to the caller's add function and closes the dialog only when
// that returns an empty text.
GuiAddDialog::GuiAddDialog(QWidget* parent, char letter, const QStringList& templates, AddFunction add)
    : QDialog(parent), m_templates(new QComboBox), m_name(new QLineEdit), m_error(new QLabel), m_ok(nullptr),
      m_add(std::move(add)) {
    setWindowTitle(GuiTexts::Get(GuiText::AddTitle, letter));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    m_templates->addItems(templates);
    m_templates->setObjectName("templates");
    m_name->setObjectName("name");
    m_name->setMaxLength(1024); // longer than any allowed name, so that the rule can be told
    auto* templateLabel = new QLabel(GuiTexts::Get(GuiText::AddTemplate, letter));
    templateLabel->setBuddy(m_templates);
    auto* nameLabel = new QLabel(GuiTexts::Get(GuiText::AddName, letter));
    nameLabel->setBuddy(m_name);
    form->addRow(templateLabel, m_templates);
    form->addRow(nameLabel, m_name);
    layout->addLayout(form);
    m_error->setObjectName("error");
    m_error->setWordWrap(true);
    // Plain text keeps a reason that quotes a name with < or & from being read as markup.
    m_error->setTextFormat(Qt::PlainText);
    QPalette pal = m_error->palette();
    pal.setColor(QPalette::WindowText, QColor(0xb0, 0x00, 0x20));
    m_error->setPalette(pal);
    m_error->hide();
    layout->addWidget(m_error);
    auto* buttons = new QDialogButtonBox;
    m_ok = buttons->addButton(GuiTexts::Get(GuiText::Ok, letter), QDialogButtonBox::AcceptRole);
    buttons->addButton(GuiTexts::Get(GuiText::Cancel, letter), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &GuiAddDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // The template proposes a name until the user types one, by the rule Duplicate follows.
    auto propose = [this] {
        if (!m_nameTouched)
            m_name->setText(
                QString::fromStdString(K4PgpcTransfer::FreeName(m_templates->currentText().toStdString())));
    };
    // Connected after the list was filled, so filling it proposes nothing; the direct call of
    // propose() below supplies the first name.
    connect(m_templates, &QComboBox::currentTextChanged, this, propose);
    // textEdited comes from the user's typing only, not from setText, so a proposal does not count
    // as a touched name.
    connect(m_name, &QLineEdit::textEdited, this, [this] {
        m_nameTouched = true;
        m_error->hide();
    });
    propose();
    m_name->setFocus();
    m_name->selectAll();
    setMinimumWidth(fontMetrics().averageCharWidth() * 56);
    GuiMakeRoomForTitle(this);
}

void GuiAddDialog::accept() {
    const QString name = m_name->text().trimmed();
    // An empty add function counts as success, as its result is then an empty text too.
    const QString reason = m_add ? m_add(m_templates->currentText(), name) : QString();
    if (!reason.isEmpty()) {
        m_error->setText(reason);
        m_error->show();
        m_name->setFocus();
        m_name->selectAll();
        return;
    }
    // Stored before the base class closes the dialog, so that whoever reacts to the acceptance
    // already finds the name.
    m_added = name;
    QDialog::accept();
}
