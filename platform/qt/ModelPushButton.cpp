// ModelPushButton: the style's button with the platform's focus rectangle on top.
#include "platform/qt/ModelPushButton.h"

#include <QPainter>

namespace qthost {

namespace {
constexpr int kFocusInset = 4; // the dotted rectangle stands this far inside the button's edge
}

ModelPushButton::ModelPushButton(QWidget* parent) : QPushButton(parent) {
    setAutoDefault(false); // the model says which button is the default
}

void ModelPushButton::paintEvent(QPaintEvent* event) {
    QPushButton::paintEvent(event);
    if (!hasFocus())
        return;
    QPainter p(this);
    QPen pen(palette().color(QPalette::ButtonText), 1, Qt::DotLine);
    p.setPen(pen);
    p.drawRect(rect().adjusted(kFocusInset, kFocusInset, -kFocusInset - 1, -kFocusInset - 1));
}

void ModelPushButton::focusInEvent(QFocusEvent* event) {
    QPushButton::focusInEvent(event);
    update();
}

void ModelPushButton::focusOutEvent(QFocusEvent* event) {
    QPushButton::focusOutEvent(event);
    update();
}

} // namespace qthost
