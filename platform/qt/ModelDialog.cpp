// ModelDialog: Escape and the close box of a model window turned into the model's input.
#include "platform/qt/ModelDialog.h"

#include <QCloseEvent>

#include "platform/afx/Driver.h"
#include "platform/afx/WindowModel.h"

ModelDialog::ModelDialog(HWND hwnd, QWidget* parent) : QDialog(parent), m_hwnd(hwnd) {
    setModal(false);
}

void ModelDialog::reject() {
    afx::WindowModel& model = afx::WindowModel::Instance();
    if (!model.Exists(m_hwnd) || !model.EffectivelyEnabled(m_hwnd))
        return;
    // Escape is the Cancel button when there is one (a sheet's or a dialog's), else IDCANCEL.
    HWND cancel = model.Child(m_hwnd, IDCANCEL);
    afx::WindowState* s = model.Find(cancel);
    if (s && s->className == "Button") {
        afx::Driver::ClickWindow(cancel);
        return;
    }
    model.Send(m_hwnd, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
}

void ModelDialog::closeEvent(QCloseEvent* event) {
    event->ignore();
    afx::WindowModel& model = afx::WindowModel::Instance();
    if (model.Exists(m_hwnd) && model.EffectivelyEnabled(m_hwnd))
        model.Send(m_hwnd, WM_CLOSE, 0, 0);
}
