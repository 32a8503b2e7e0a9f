// ModelInputGate: keeps the user's input from a program's window while the window model has it
// disabled (a sheet it owns runs), without greying it out: the platform's disabled owner keeps its
// look, it only takes no input.
#pragma once

#include <QObject>

#include "platform/afx/WinUser.h"

namespace qthost {

class ModelInputGate : public QObject {
public:
    ModelInputGate(HWND hwnd, QObject* parent);

    // True while input to the window is held back.
    bool Closed() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    HWND m_hwnd;
};

} // namespace qthost
