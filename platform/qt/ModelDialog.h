// ModelDialog: the top-level Qt window of a dialog or property sheet of the window model. The
// close box and Escape go to the model as the platform sends them; the model decides.
#pragma once

#include <QDialog>

#include "platform/afx/WinUser.h"

class ModelDialog : public QDialog {
public:
    ModelDialog(HWND hwnd, QWidget* parent);
    HWND Hwnd() const { return m_hwnd; }

    void reject() override;   // Escape: IDCANCEL
    void accept() override {} // only the model ends a dialog
    void done(int) override {}

protected:
    void closeEvent(QCloseEvent* event) override; // the close box: WM_CLOSE

private:
    HWND m_hwnd;
};
