// ModelDialog: the top-level Qt window of a dialog or property sheet of the window model. The
// close box, Escape, Return, F1 and the page keys go to the model as the platform sends them; the
// model decides.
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

    // Makes page `index` of a sheet active as a click on its tab does (the page that is left may
    // refuse); false when this is no sheet.
    bool ShowPage(int index);
    // The next (+1) or previous (-1) page, round the end: Ctrl+Tab, Ctrl+Page Down and back.
    void StepPage(int direction);
    // F1: what the window's Help button does (its help for the page or dialog shown).
    void Help();

protected:
    void closeEvent(QCloseEvent* event) override; // the close box: WM_CLOSE
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool takesInput() const;

    HWND m_hwnd;
};
