// ModelDialog: Escape, Return, F1, the page keys and the close box of a model window turned into
// the model's input, the same actions a script or a click gives.
#include "platform/qt/ModelDialog.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>
#include <QShortcut>

#include "platform/afx/CPropertySheet.h"
#include "platform/afx/Driver.h"
#include "platform/afx/WindowModel.h"

ModelDialog::ModelDialog(HWND hwnd, QWidget* parent) : QDialog(parent), m_hwnd(hwnd) {
    setModal(false);
    // Shortcuts rather than key handlers: they come before the field that has the focus, as the
    // platform's sheet takes these keys before its pages.
    struct Key {
        QKeySequence key;
        int direction;
    };
    for (const Key& k :
         {Key{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1}, Key{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
          Key{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
          Key{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1},
          Key{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto* s = new QShortcut(k.key, this);
        s->setContext(Qt::WindowShortcut);
        const int direction = k.direction;
        connect(s, &QShortcut::activated, this, [this, direction] { StepPage(direction); });
    }
    auto* f1 = new QShortcut(QKeySequence(Qt::Key_F1), this);
    f1->setContext(Qt::WindowShortcut);
    connect(f1, &QShortcut::activated, this, [this] { Help(); });
}

bool ModelDialog::takesInput() const {
    afx::WindowModel& model = afx::WindowModel::Instance();
    return model.Exists(m_hwnd) && model.EffectivelyEnabled(m_hwnd);
}

void ModelDialog::reject() {
    if (!takesInput())
        return;
    afx::WindowModel& model = afx::WindowModel::Instance();
    // Escape is the Cancel button when there is one (a sheet's or a dialog's), else IDCANCEL.
    HWND cancel = model.Child(m_hwnd, IDCANCEL);
    afx::WindowState* s = model.Find(cancel);
    if (s && s->className == "Button") {
        afx::Driver::ClickWindow(cancel);
        return;
    }
    model.Send(m_hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

bool ModelDialog::ShowPage(int index) {
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(m_hwnd));
    if (!sheet || index < 0 || index >= sheet->GetPageCount())
        return false;
    if (afx::Driver::TopSheet() == sheet)
        afx::Driver::Tab(index);
    else
        sheet->SetActivePage(index);
    return true;
}

void ModelDialog::StepPage(int direction) {
    auto* sheet = dynamic_cast<CPropertySheet*>(CWnd::FromHandlePermanent(m_hwnd));
    if (!sheet || !takesInput() || sheet->GetPageCount() < 2)
        return;
    const int n = sheet->GetPageCount();
    ShowPage(((sheet->GetActiveIndex() + direction) % n + n) % n);
}

void ModelDialog::Help() {
    if (!takesInput())
        return;
    afx::WindowModel& model = afx::WindowModel::Instance();
    // The window's Help button when it shows one, else the help command it would send.
    HWND button = model.Child(m_hwnd, IDHELP);
    afx::WindowState* s = model.Find(button);
    if (s && s->className == "Button" && (s->style & WS_VISIBLE) && model.EffectivelyEnabled(button)) {
        afx::Driver::ClickWindow(button);
        return;
    }
    model.Send(m_hwnd, WM_COMMAND, MAKEWPARAM(IDHELP, BN_CLICKED), 0);
}

void ModelDialog::keyPressEvent(QKeyEvent* event) {
    // Return presses the focused push button, as on the platform, else the default one.
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
        event->modifiers() == Qt::NoModifier) {
        auto* focused = qobject_cast<QPushButton*>(QApplication::focusWidget());
        if (focused && focused->window() == this && focused->isEnabled() && focused->isVisible()) {
            focused->click();
            return;
        }
    }
    QDialog::keyPressEvent(event);
}

void ModelDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    if (takesInput())
        afx::WindowModel::Instance().Send(m_hwnd, WM_CLOSE, 0, 0);
}
