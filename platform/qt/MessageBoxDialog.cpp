// MessageBoxDialog: built by hand rather than from QMessageBox, because a Help button must call
// the module's help and leave the box open, and the answer must be the platform's button id.
#include "platform/qt/MessageBoxDialog.h"

#include <algorithm>

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QStyle>

namespace {

// Turns a message box request into a modal dialog and the user's choice into a button id. The
// constructor takes the labels from the request's language and the icon and buttons from its
// style, and keeps each button by id in m_buttons. A click, F1, Escape or the close box can act
// only through press(), which alone sets the answer or calls the help handler. Until a button
// other than Help is pressed, the answer stays 0.
constexpr WORD kLangGerman = 0x07;
constexpr WORD kLangSpanish = 0x0A;
constexpr WORD kLangFrench = 0x0C;
constexpr WORD kLangItalian = 0x10;

struct ButtonTexts {
    const char* ok;
    const char* cancel;
    const char* yes;
    const char* no;
    const char* abort;
    const char* retry;
    const char* ignore;
    const char* help;
};

// The platform labels its message box buttons in the language the box asks for.
const ButtonTexts& textsFor(DWORD languageId) {
    // The texts are UTF-8 and must be read with fromUtf8; '&' marks the letter that works as the
    // button's Alt shortcut.
    static const ButtonTexts en{"OK", "Cancel", "&Yes", "&No", "&Abort", "&Retry", "&Ignore", "Help"};
    static const ButtonTexts de{"OK",         "Abbrechen",    "&Ja",         "&Nein",
                                "&Abbrechen", "&Wiederholen", "&Ignorieren", "Hilfe"};
    static const ButtonTexts fr{"OK",          "Annuler",    "&Oui",     "&Non",
                                "&Abandonner", "&Réessayer", "&Ignorer", "Aide"};
    static const ButtonTexts es{"Aceptar", "Cancelar",    "&Sí",     "&No",
                                "&Anular", "&Reintentar", "&Omitir", "Ayuda"};
    static const ButtonTexts it{"OK", "Annulla", "&Sì", "&No", "&Interrompi", "&Riprova", "&Ignora", "?"};
    // The low ten bits are the primary language, so regional variants share one set: 0x0807 &
    // 0x3FF gives 0x07, German. Other languages get English.
    switch (languageId & 0x3FF) {
    case kLangGerman:
        return de;
    case kLangFrench:
        return fr;
    case kLangSpanish:
        return es;
    case kLangItalian:
        return it;
    default:
        return en;
    }
}

const char* labelOf(int id, const ButtonTexts& t) {
    switch (id) {
    case IDOK:
        return t.ok;
    case IDCANCEL:
        return t.cancel;
    case IDYES:
        return t.yes;
    case IDNO:
        return t.no;
    case IDABORT:
        return t.abort;
    case IDRETRY:
        return t.retry;
    case IDIGNORE:
        return t.ignore;
    // IDHELP has no case of its own and lands here, as would an id missing above.
    default:
        return t.help;
    }
}

QStyle::StandardPixmap iconOf(UINT style) {
    switch (style & MB_ICONMASK) {
    case MB_ICONHAND:
        return QStyle::SP_MessageBoxCritical;
    case MB_ICONQUESTION:
        return QStyle::SP_MessageBoxQuestion;
    case MB_ICONEXCLAMATION:
        return QStyle::SP_MessageBoxWarning;
    case MB_ICONASTERISK:
        return QStyle::SP_MessageBoxInformation;
    default:
        // Stands for "no icon"; the constructor compares against it and then leaves out the icon
        // column.
        return QStyle::SP_CustomBase;
    }
}

} // namespace

std::vector<int> MessageBoxDialog::ButtonsOf(UINT style) {
    return MessageBoxButtons(style);
}

int MessageBoxDialog::DefaultOf(UINT style) {
    return MessageBoxDefaultButton(style);
}

MessageBoxDialog::MessageBoxDialog(const MessageBoxRequest& request, QWidget* parent)
    : QDialog(parent), m_style(request.style) {
    setWindowTitle(QString::fromStdString(request.caption));
    setModal(true);
    auto* grid = new QGridLayout(this);
    // The dialog follows the layout's size hint, so the user cannot resize it.
    grid->setSizeConstraint(QLayout::SetFixedSize);
    int column = 0;
    if (QStyle::StandardPixmap sp = iconOf(request.style); sp != QStyle::SP_CustomBase) {
        auto* icon = new QLabel(this);
        icon->setObjectName("icon");
        const int size = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
        icon->setPixmap(style()->standardIcon(sp, nullptr, this).pixmap(size, size));
        icon->setAlignment(Qt::AlignTop);
        grid->addWidget(icon, 0, 0);
        column = 1;
    }
    auto* text = new QLabel(QString::fromStdString(request.text), this);
    text->setObjectName("text");
    // Without this, QLabel could take text that looks like markup for rich text and swallow its
    // tags.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    text->setMinimumWidth(260);
    text->setMaximumWidth(480);
    grid->addWidget(text, 0, column);

    auto* row = new QDialogButtonBox(this);
    row->setCenterButtons(true);
    const ButtonTexts& t = textsFor(request.languageId);
    const int def = DefaultOf(request.style);
    for (int id : ButtonsOf(request.style)) {
        auto* b = new QPushButton(QString::fromUtf8(labelOf(id, t)), row);
        // Buttons in a QDialog are auto-default from the start, and focus would then move the
        // default away from the one the style names.
        b->setAutoDefault(false);
        b->setDefault(id == def);
        // One shared role for all the answers keeps the button box from rearranging them by
        // meaning.
        row->addButton(b, id == IDHELP ? QDialogButtonBox::HelpRole : QDialogButtonBox::ActionRole);
        connect(b, &QPushButton::clicked, this, [this, id] { press(id); });
        m_buttons[id] = b;
    }
    // Spans the full width: two columns with an icon, one without.
    grid->addWidget(row, 1, 0, 1, column + 1);
    if (QAbstractButton* d = Button(def))
        d->setFocus();
    // F1 is the Help button, as in the platform's box.
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(f1, &QShortcut::activated, this, [this] {
        if (Button(IDHELP))
            press(IDHELP);
    });
}

// Null means the box has no such button, which F1 and reject() use as their test.
QAbstractButton* MessageBoxDialog::Button(int id) const {
    auto it = m_buttons.find(id);
    return it == m_buttons.end() ? nullptr : it->second;
}

void MessageBoxDialog::press(int id) {
    if (id == IDHELP) {
        if (m_onHelp)
            m_onHelp();
        // Leaves before the answer is set and done() is called, so the box stays open even with no
        // handler.
        return;
    }
    m_answer = id;
    QDialog::done(id);
}

// A box with neither Cancel nor a lone OK, such as MB_YESNO, ignores Escape and the close box: the
// user has to choose.
void MessageBoxDialog::reject() {
    if (Button(IDCANCEL))
        press(IDCANCEL);
    else if ((m_style & MB_TYPEMASK) == MB_OK)
        press(IDOK);
}
