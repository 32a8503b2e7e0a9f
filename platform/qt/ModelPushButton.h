// ModelPushButton: a push button of the model's dialogs. It shows the keyboard focus as a dotted
// rectangle inside it, as the platform's buttons do, so that the focused button stands apart from
// the default button (which the style marks with its frame).
#pragma once

#include <QPushButton>

namespace qthost {

class ModelPushButton : public QPushButton {
public:
    explicit ModelPushButton(QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
};

} // namespace qthost
