// SpinArrows: the two arrow buttons of an up-down control; a press asks for one step up or down.
#pragma once

#include <functional>

#include <QWidget>

class QToolButton;

class SpinArrows : public QWidget {
public:
    explicit SpinArrows(QWidget* parent);
    // direction: +1 for the up arrow, -1 for the down arrow.
    void SetStepHandler(std::function<void(int)> onStep) { m_onStep = std::move(onStep); }
    QToolButton* Up() const { return m_up; }
    QToolButton* Down() const { return m_down; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    QToolButton* m_up;
    QToolButton* m_down;
    std::function<void(int)> m_onStep;
};
