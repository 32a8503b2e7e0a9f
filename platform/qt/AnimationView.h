// AnimationView: the animation control. It plays the clip's frames while the model says it plays;
// without a readable clip it shows a running dot, so that a search still looks alive.
#pragma once

#include <QTimer>
#include <QWidget>

#include "platform/qt/AviClip.h"

class AnimationView : public QWidget {
public:
    explicit AnimationView(QWidget* parent);
    void SetClip(AviClip clip);
    void SetPlaying(bool playing);
    void SetCentered(bool centered) { m_centered = centered; }
    bool Playing() const { return m_timer.isActive(); }
    int Interval() const { return m_timer.interval(); }
    // The next frame (the play timer calls it).
    void Advance();
    int Frame() const { return m_frame; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    AviClip m_clip;
    QTimer m_timer;
    int m_frame = 0;
    bool m_centered = false;
    bool m_open = false;
};
