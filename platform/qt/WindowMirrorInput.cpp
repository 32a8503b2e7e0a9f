// WindowMirror, its input side: clicks, selections, typing and spins on the widgets handed to
// afx::Driver, the same actions the headless host's scripts use, so the module hears the same
// notifications.
#include "platform/qt/WindowMirror.h"

#include <algorithm>
#include <cstdlib>

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>

#include "platform/afx/Driver.h"
#include "platform/qt/SpinArrows.h"
#include "platform/qt/WindowMirrorParts.h"

namespace qthost {

using mirror::model;

namespace {

// A spin step as the up-down control takes it: from the buddy's number when it shows one, by the
// first acceleration step, toward the upper end for the up arrow, wrapping only when asked to.
int spinTarget(const afx::WindowState& s, int direction) {
    int pos = s.pos;
    if ((s.style & UDS_SETBUDDYINT) && model().Exists(s.buddy)) {
        const std::string& t = model().Find(s.buddy)->text;
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, s.base == 16 ? 16 : 10);
        if (!t.empty() && end && *end == '\0')
            pos = static_cast<int>(v);
    }
    const int step = s.accels.empty() ? 1 : static_cast<int>(std::max<UINT>(s.accels.front().nInc, 1));
    const int toward = s.upper >= s.lower ? 1 : -1;
    const int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
    long next = static_cast<long>(pos) + static_cast<long>(direction * toward * step);
    if (next > hi)
        next = (s.style & UDS_WRAP) ? lo : hi;
    else if (next < lo)
        next = (s.style & UDS_WRAP) ? hi : lo;
    return static_cast<int>(next);
}

// After our input the widget shows what the model says, not what Qt guessed (a check box that is
// not automatic, a page that refused to be left).
void resyncLater(WindowMirror* mirror, HWND hwnd) {
    if (model().Exists(hwnd))
        mirror->OnModelEvent(ModelEvent{ModelEventKind::WindowChanged, hwnd, 0});
}

} // namespace

void WindowMirror::connectInput(HWND hwnd, Entry& e) {
    QWidget* w = e.widget;
    switch (e.kind) {
    case Kind::PushButton:
    case Kind::CheckBox:
    case Kind::RadioButton:
        QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, w, [this, hwnd] {
            if (m_syncing)
                return;
            afx::Driver::ClickWindow(hwnd);
            resyncLater(this, hwnd);
        });
        break;
    case Kind::Edit:
        QObject::connect(static_cast<QLineEdit*>(w), &QLineEdit::textEdited, w,
                         [this, hwnd](const QString& t) {
                             if (m_syncing)
                                 return;
                             afx::Driver::TypeWindow(hwnd, t.toStdString());
                             resyncLater(this, hwnd);
                         });
        break;
    case Kind::MultiLineEdit: {
        auto* edit = static_cast<QPlainTextEdit*>(w);
        QObject::connect(edit, &QPlainTextEdit::textChanged, w, [this, hwnd, edit] {
            if (m_syncing)
                return;
            afx::Driver::TypeWindow(hwnd, edit->toPlainText().toStdString());
        });
        break;
    }
    case Kind::ComboBox:
        QObject::connect(static_cast<QComboBox*>(w), &QComboBox::activated, w, [this, hwnd](int index) {
            if (m_syncing)
                return;
            afx::Driver::SelectIndexWindow(hwnd, index);
            resyncLater(this, hwnd);
        });
        break;
    case Kind::ListBox: {
        auto* list = static_cast<QListWidget*>(w);
        QObject::connect(list, &QListWidget::currentRowChanged, w, [this, hwnd](int row) {
            if (m_syncing || row < 0)
                return;
            afx::Driver::SelectIndexWindow(hwnd, row);
            resyncLater(this, hwnd);
        });
        QObject::connect(list, &QListWidget::itemDoubleClicked, w, [this, hwnd] {
            if (m_syncing)
                return;
            afx::Driver::DoubleClickWindow(hwnd);
        });
        break;
    }
    case Kind::Spin:
        static_cast<SpinArrows*>(w)->SetStepHandler([this, hwnd](int direction) {
            afx::WindowState* s = model().Find(hwnd);
            if (!s || m_syncing)
                return;
            const int next = spinTarget(*s, direction);
            if (next != s->pos || ((s->style & UDS_SETBUDDYINT) && model().Exists(s->buddy)))
                afx::Driver::SpinWindow(hwnd, next);
        });
        break;
    default:
        break;
    }
}

} // namespace qthost
