// SpinArrows: two auto-repeating arrow buttons, stacked to fill the control's rectangle.
#include "platform/qt/SpinArrows.h"

#include <QToolButton>

// Clicks on the two child buttons become +1 or -1 for the single handler given to SetStepHandler,
// and do nothing while none is set.
SpinArrows::SpinArrows(QWidget* parent)
    : QWidget(parent), m_up(new QToolButton(this)), m_down(new QToolButton(this)) {
    for (QToolButton* b : {m_up, m_down}) {
        b->setAutoRepeat(true);
        // A press leaves the keyboard focus where it was.
        b->setFocusPolicy(Qt::NoFocus);
    }
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    connect(m_up, &QToolButton::clicked, this, [this] {
        if (m_onStep)
            m_onStep(+1);
    });
    connect(m_down, &QToolButton::clicked, this, [this] {
        if (m_onStep)
            m_onStep(-1);
    });
}

void SpinArrows::resizeEvent(QResizeEvent*) {
    const int h = height() / 2;
    m_up->setGeometry(0, 0, width(), h);
    // The lower button takes the odd pixel: a height of 21 gives 10 above and 11 below.
    m_down->setGeometry(0, h, width(), height() - h);
}
