// WindowMirror, its copy side: the model's state of a window copied into its widget, one function
// for each kind of control, on every change the model reports.
#include "platform/qt/WindowMirror.h"

#include <algorithm>

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "platform/afx/AfxModuleState.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/WindowModel.h"
#include "platform/qt/AnimationView.h"
#include "platform/qt/WindowMirrorParts.h"

namespace qthost {

using mirror::model;
using mirror::qs;
using namespace mirror::style;

namespace {

// Labels show '&' as the platform does: "&&" is an ampersand, a single one marks the mnemonic.
QString labelText(const std::string& text) {
    QString out;
    const QString in = qs(text);
    for (int i = 0; i < in.size(); ++i) {
        if (in[i] == '&' && i + 1 < in.size()) {
            ++i;
            out += in[i];
        } else if (in[i] != '&') {
            out += in[i];
        }
    }
    return out;
}

// A multi-line button (BS_MULTILINE) breaks its text at blanks to fit its rectangle, as the
// platform's button does; Qt's check box and radio button take explicit line breaks only.
void wrapText(QAbstractButton* b, int width) {
    const int textWidth = width - b->sizeHint().width() + b->fontMetrics().horizontalAdvance(b->text());
    const QStringList words = b->text().split(' ');
    QString wrapped, line;
    for (const QString& word : words) {
        const QString candidate = line.isEmpty() ? word : line + ' ' + word;
        if (!line.isEmpty() && b->fontMetrics().horizontalAdvance(candidate) > textWidth) {
            wrapped += line + '\n';
            line = word;
        } else {
            line = candidate;
        }
    }
    b->setText(wrapped + line);
}

Qt::LayoutDirection textSide(const afx::WindowState& s) {
    return (s.style & BS_LEFTTEXT) ? Qt::RightToLeft : Qt::LeftToRight;
}

void syncPushButton(QPushButton* b, const afx::WindowState& s) {
    b->setText(qs(s.text));
    b->setDefault((s.style & BS_TYPEMASK) == BS_DEFPUSHBUTTON);
}

void syncCheckBox(QCheckBox* c, const afx::WindowState& s, const QRect& r) {
    const DWORD type = s.style & BS_TYPEMASK;
    c->setTristate(type == BS_3STATE || type == BS_AUTO3STATE);
    c->setText(qs(s.text));
    c->setCheckState(s.check == BST_CHECKED         ? Qt::Checked
                     : s.check == BST_INDETERMINATE ? Qt::PartiallyChecked
                                                    : Qt::Unchecked);
    c->setLayoutDirection(textSide(s));
    if (s.style & BS_MULTILINE)
        wrapText(c, r.width());
}

void syncRadioButton(QRadioButton* rb, const afx::WindowState& s, const QRect& r) {
    rb->setText(qs(s.text));
    rb->setChecked(s.check == BST_CHECKED);
    rb->setLayoutDirection(textSide(s));
    if (s.style & BS_MULTILINE)
        wrapText(rb, r.width());
}

void syncEdit(QLineEdit* le, const afx::WindowState& s) {
    const QString t = qs(s.text);
    if (le->text() != t)
        le->setText(t);
    const bool ro = (s.style & ES_READONLY) != 0;
    le->setReadOnly(ro);
    // A read-only or disabled field looks like the dialog behind it, as on the platform.
    const bool grey = ro || (s.style & WS_DISABLED) != 0;
    QPalette pal = le->palette();
    pal.setColor(QPalette::Base, grey ? le->parentWidget()->palette().color(QPalette::Window)
                                      : QApplication::palette().color(QPalette::Base));
    le->setPalette(pal);
    le->setMaxLength(s.limit > 0 ? s.limit : 32767);
    le->setFrame((s.style & WS_BORDER) || (s.exStyle & kExClientEdge));
    le->setEchoMode((s.style & kEditPassword) ? QLineEdit::Password : QLineEdit::Normal);
    const DWORD align = s.style & (ES_CENTER | ES_RIGHT);
    le->setAlignment(align == ES_CENTER  ? Qt::AlignHCenter | Qt::AlignVCenter
                     : align == ES_RIGHT ? Qt::AlignRight | Qt::AlignVCenter
                                         : Qt::AlignLeft | Qt::AlignVCenter);
}

void syncMultiLineEdit(QPlainTextEdit* pe, const afx::WindowState& s) {
    const QString t = qs(s.text);
    if (pe->toPlainText() != t)
        pe->setPlainText(t);
    pe->setReadOnly((s.style & ES_READONLY) != 0);
}

void syncComboBox(QComboBox* cb, const afx::WindowState& s, QRect& r) {
    bool same = cb->count() == static_cast<int>(s.items.size());
    for (int i = 0; same && i < cb->count(); ++i)
        same = cb->itemText(i).toStdString() == s.items[static_cast<std::size_t>(i)].text;
    if (!same) {
        cb->clear();
        for (const afx::ListItem& item : s.items)
            cb->addItem(qs(item.text));
    }
    cb->setCurrentIndex(s.curSel);
    // The template's height includes the dropped-down list.
    r.setHeight(std::min(r.height(), cb->sizeHint().height()));
}

void syncListBox(QListWidget* lw, const afx::WindowState& s) {
    bool same = lw->count() == static_cast<int>(s.items.size());
    for (int i = 0; same && i < lw->count(); ++i)
        same = lw->item(i)->text().toStdString() == s.items[static_cast<std::size_t>(i)].text;
    if (!same) {
        lw->clear();
        for (const afx::ListItem& item : s.items)
            lw->addItem(qs(item.text));
    }
    if (s.curSel < 0)
        lw->setCurrentRow(-1);
    else
        lw->setCurrentRow(s.curSel);
}

void syncLabel(QLabel* l, const afx::WindowState& s, QRect& r) {
    const DWORD type = s.style & kStaticTypeMask;
    // With a field to go to, '&' marks the letter that Alt takes there (Qt draws it underlined);
    // without one the letter has nothing to do and is shown plain.
    if (s.style & kStaticNoPrefix)
        l->setText(qs(s.text));
    else
        l->setText(l->buddy() ? qs(s.text) : labelText(s.text));
    l->setWordWrap(type != kStaticLeftNoWordWrap && type != kStaticSimple);
    Qt::Alignment a = type == SS_CENTER  ? Qt::AlignHCenter
                      : type == SS_RIGHT ? Qt::AlignRight
                                         : Qt::AlignLeft;
    a |= (s.style & kStaticCenterImage) ? Qt::AlignVCenter : Qt::AlignTop;
    l->setAlignment(a);
    l->setFrameStyle((s.style & SS_SUNKEN) ? QFrame::Panel | QFrame::Sunken : QFrame::NoFrame);
    // A word that the font makes a little wider than the template's rectangle is drawn whole,
    // in the dialog's font, rather than cut or shrunk: the left-aligned label may run on into
    // the room its parent has (it takes no clicks, so it covers nothing).
    if (a & Qt::AlignLeft && !(s.style & SS_SUNKEN)) {
        int widest = 0;
        for (const QString& word : l->text().split(' '))
            widest = std::max(widest, l->fontMetrics().horizontalAdvance(word));
        if (!l->wordWrap())
            widest = l->fontMetrics().horizontalAdvance(l->text());
        if (widest > r.width() && l->parentWidget())
            r.setWidth(std::min(widest, l->parentWidget()->width() - r.x()));
    }
}

void syncFrame(QFrame* f, const afx::WindowState& s) {
    const DWORD type = s.style & kStaticTypeMask;
    f->setFrameStyle(type == SS_ETCHEDHORZ       ? QFrame::HLine | QFrame::Sunken
                     : type == kStaticEtchedVert ? QFrame::VLine | QFrame::Sunken
                                                 : QFrame::Box | QFrame::Sunken);
}

void syncProgress(QProgressBar* p, const afx::WindowState& s) {
    p->setRange(s.rangeLow, std::max(s.rangeLow, s.rangeHigh));
    p->setValue(std::clamp(s.progress, s.rangeLow, std::max(s.rangeLow, s.rangeHigh)));
}

// clipId: the clip the view shows now, kept with the widget's entry.
void syncAnimation(AnimationView* a, const afx::WindowState& s, unsigned& clipId) {
    a->SetCentered((s.style & ACS_CENTER) != 0);
    if (s.clipOpen && s.clipId != clipId) {
        // The clip comes from where the control took it: the current resource module, else
        // the module's own instance (the change arrives while the module's state is current).
        const K4BinaryResource* clip = K4FindBinaryResource(AfxGetResourceHandle(), s.clipId, "AVI");
        if (!clip)
            clip = K4FindBinaryResource(AfxGetInstanceHandle(), s.clipId, "AVI");
        a->SetClip(clip ? ReadAviClip(clip->data, clip->size) : AviClip{});
        clipId = s.clipId;
    } else if (!s.clipOpen && clipId != 0) {
        a->SetClip(AviClip{});
        clipId = 0;
    }
    a->SetPlaying(s.clipOpen && s.playing);
}

} // namespace

void WindowMirror::syncTopLevel(HWND hwnd, Entry& e, const afx::WindowState& s) {
    QWidget* w = e.widget;
    const bool visible = (s.style & WS_VISIBLE) != 0;
    w->setWindowTitle(qs(s.text));
    const QRect r = ToScreen(s.rect);
    if (w->size() != r.size())
        w->setFixedSize(r.size());
    w->setEnabled(!(s.style & WS_DISABLED));
    if (visible && !w->isVisible()) {
        if (!e.placed)
            place(hwnd, e);
        w->show();
    } else if (!visible && w->isVisible()) {
        w->hide();
    }
    syncSheet(hwnd);
}

void WindowMirror::sync(HWND hwnd) {
    auto it = m_entries.find(hwnd);
    afx::WindowState* s = model().Find(hwnd);
    if (it == m_entries.end() || !s || !it->second.widget)
        return;
    Entry& e = it->second;
    QWidget* w = e.widget;
    SyncScope syncing(m_syncing);
    if (e.kind == Kind::Adopted) {
        // The program's window waits while a sheet it owns runs: its gate holds the input back
        // (Adopt), and it keeps its look, as the platform's disabled owner does.
        return;
    }
    if (e.kind == Kind::TopLevel) {
        syncTopLevel(hwnd, e, *s);
        return;
    }

    // The rectangle some kinds adjust to what their widget needs.
    QRect r = ToScreen(s->rect);
    switch (e.kind) {
    case Kind::PushButton:
        syncPushButton(static_cast<QPushButton*>(w), *s);
        break;
    case Kind::CheckBox:
        syncCheckBox(static_cast<QCheckBox*>(w), *s, r);
        break;
    case Kind::RadioButton:
        syncRadioButton(static_cast<QRadioButton*>(w), *s, r);
        break;
    case Kind::GroupBox:
        static_cast<QGroupBox*>(w)->setTitle(qs(s->text));
        break;
    case Kind::Edit:
        syncEdit(static_cast<QLineEdit*>(w), *s);
        break;
    case Kind::MultiLineEdit:
        syncMultiLineEdit(static_cast<QPlainTextEdit*>(w), *s);
        break;
    case Kind::ComboBox:
        syncComboBox(static_cast<QComboBox*>(w), *s, r);
        break;
    case Kind::ListBox:
        syncListBox(static_cast<QListWidget*>(w), *s);
        break;
    case Kind::Label:
        syncLabel(static_cast<QLabel*>(w), *s, r);
        break;
    case Kind::Frame:
        syncFrame(static_cast<QFrame*>(w), *s);
        break;
    case Kind::Progress:
        syncProgress(static_cast<QProgressBar*>(w), *s);
        break;
    case Kind::Animation:
        syncAnimation(static_cast<AnimationView*>(w), *s, e.clipId);
        break;
    case Kind::TopLevel:
    case Kind::Page:
    case Kind::Spin:
    case Kind::Other:
    case Kind::Adopted:
        break; // only their place and state below
    }
    if (w->geometry() != r)
        w->setGeometry(r);
    w->setEnabled(!(s->style & WS_DISABLED));
    w->setVisible((s->style & WS_VISIBLE) != 0);
}

} // namespace qthost
