// AnimationView: frames on a timer of the clip's frame rate, painted at the control's origin (or
// centred, as ACS_CENTER asks).
#include "platform/qt/AnimationView.h"

#include <QPainter>

namespace {
constexpr int kIndicatorFrames = 8;
// Eight steps of 125 ms: the dot crosses once a second.
constexpr int kIndicatorMs = 125;
} // namespace

AnimationView::AnimationView(QWidget* parent) : QWidget(parent) {
    connect(&m_timer, &QTimer::timeout, this, [this] { Advance(); });
}

void AnimationView::Advance() {
    const int n = m_clip.frames.empty() ? kIndicatorFrames : static_cast<int>(m_clip.frames.size());
    m_frame = (m_frame + 1) % n;
    update();
}

// Starts at the first frame but leaves the timer running or stopped as it was. Until the first
// call nothing is painted; a clip without frames selects the dot.
void AnimationView::SetClip(AviClip clip) {
    m_clip = std::move(clip);
    m_open = true;
    m_frame = 0;
    m_timer.setInterval(m_clip.frames.empty() ? kIndicatorMs : m_clip.frameMs);
    update();
}

// Starting an active QTimer would restart its interval, so repeated calls with the same state do
// nothing.
void AnimationView::SetPlaying(bool playing) {
    if (playing && !m_timer.isActive())
        m_timer.start();
    else if (!playing && m_timer.isActive())
        m_timer.stop();
}

void AnimationView::paintEvent(QPaintEvent*) {
    if (!m_open)
        return;
    QPainter p(this);
    if (!m_clip.frames.empty()) {
        const QImage& f = m_clip.frames[static_cast<std::size_t>(m_frame) % m_clip.frames.size()];
        QPoint at(0, 0);
        if (m_centered)
            at = QPoint((width() - f.width()) / 2, (height() - f.height()) / 2);
        p.drawImage(at, f);
        return;
    }
    // The stand-in: a dot running along a line.
    const int y = height() / 2;
    p.setPen(palette().color(QPalette::WindowText));
    p.drawLine(2, y, width() - 3, y);
    // Multiplied before dividing to keep the integer steps even. At width 106, frame 0 gives x = 2
    // and frame 7 gives 100; the dot's centre is then 102.
    const int x = 2 + (width() - 8) * m_frame / (kIndicatorFrames - 1);
    p.setBrush(palette().color(QPalette::Highlight));
    p.drawEllipse(QPoint(x + 2, y), 3, 3);
}
