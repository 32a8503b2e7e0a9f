// CProgressCtrl: range, position and step of "msctls_progress32" windows.
#include "platform/afx/CProgressCtrl.h"

#include <algorithm>

#include "platform/afx/WindowModel.h"

using afx::StateOf;

namespace {
// Position changes all pass through here, which keeps the position inside the range and returns
// the previous one. The bounds are sorted first because std::clamp needs low <= high, and a range
// may be set reversed: with 100 to 0, position 130 becomes 100.
int setPos(afx::WindowState& s, int pos) {
    int old = s.progress;
    s.progress = std::clamp(pos, std::min(s.rangeLow, s.rangeHigh), std::max(s.rangeLow, s.rangeHigh));
    afx::WindowModel::Instance().Changed(s.hwnd);
    return old;
}
} // namespace

BOOL CProgressCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("msctls_progress32", "", dwStyle, rect, pParentWnd, nID);
}

void CProgressCtrl::SetRange(short nLower, short nUpper) {
    SetRange32(nLower, nUpper);
}

void CProgressCtrl::SetRange32(int nLower, int nUpper) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return;
    s->rangeLow = nLower;
    s->rangeHigh = nUpper;
    // Setting the position again fits it to the new range: at 80, a new range of 0 to 50 moves it
    // to 50. It also reports the change.
    setPos(*s, s->progress);
}

// Gives the bounds in the order they were set, even if reversed.
void CProgressCtrl::GetRange(int& nLower, int& nUpper) const {
    afx::WindowState* s = StateOf(m_hWnd);
    nLower = s ? s->rangeLow : 0;
    nUpper = s ? s->rangeHigh : 0;
}

int CProgressCtrl::SetPos(int nPos) {
    afx::WindowState* s = StateOf(m_hWnd);
    return s ? setPos(*s, nPos) : 0;
}

int CProgressCtrl::GetPos() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s ? s->progress : 0;
}

int CProgressCtrl::OffsetPos(int nPos) {
    afx::WindowState* s = StateOf(m_hWnd);
    // Stops at the bounds instead of wrapping: 95 plus 10 in 0 to 100 gives 100 and returns 95.
    return s ? setPos(*s, s->progress + nPos) : 0;
}

int CProgressCtrl::SetStep(int nStep) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return 0;
    // Only stored for later StepIt calls; the bar does not move.
    int old = s->step;
    s->step = nStep;
    return old;
}

int CProgressCtrl::StepIt() {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return 0;
    // The overshoot is carried over: in 0 to 100, position 95 with step 10 gives 105 and wraps to
    // 5. Landing exactly on 100 does not wrap, and a negative step stops at the lower bound
    // through setPos.
    int next = s->progress + s->step;
    // Past the end the bar starts again from the lower bound, as the platform's does.
    if (next > std::max(s->rangeLow, s->rangeHigh))
        next = std::min(s->rangeLow, s->rangeHigh) + (next - std::max(s->rangeLow, s->rangeHigh));
    return setPos(*s, next);
}
