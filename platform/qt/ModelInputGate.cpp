// ModelInputGate: an event filter on the window's platform window, which sees every mouse, key,
// wheel and touch event of the window before its widgets do.
#include "platform/qt/ModelInputGate.h"

#include <QEvent>

#include "platform/afx/WindowModel.h"

namespace qthost {

ModelInputGate::ModelInputGate(HWND hwnd, QObject* parent) : QObject(parent), m_hwnd(hwnd) {}

bool ModelInputGate::Closed() const {
    afx::WindowModel& model = afx::WindowModel::Instance();
    return model.Exists(m_hwnd) && !model.EffectivelyEnabled(m_hwnd);
}

bool ModelInputGate::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::ContextMenu:
        if (Closed())
            return true;
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qthost
