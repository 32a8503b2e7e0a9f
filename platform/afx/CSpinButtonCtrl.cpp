// CSpinButtonCtrl: base, range, acceleration, buddy and position of "msctls_updown32" windows.
#include "platform/afx/CSpinButtonCtrl.h"

#include <algorithm>
#include <cstdlib>

#include "platform/afx/WindowModel.h"

using afx::StateOf;

namespace {

// The range may run backwards, and std::clamp requires lo <= hi, hence the sorting. With lower 100
// and upper 0, a position of 150 becomes 100.
int clampToRange(const afx::WindowState& s, int pos) {
    int lo = std::min(s.lower, s.upper), hi = std::max(s.lower, s.upper);
    return std::clamp(pos, lo, hi);
}
} // namespace

namespace afx {
// Shows the position in the buddy window (no thousands separators: the module parses the text).
void SpinUpdateBuddy(WindowState& s) {
    // Setters call this unconditionally; without the style bit or a live buddy it does nothing.
    if (!(s.style & UDS_SETBUDDYINT) || !WindowModel::Instance().Exists(s.buddy))
        return;
    CString text;
    // Hexadecimal shows the low 16 bits: 26 gives 0x001A and -1 gives 0xFFFF.
    if (s.base == 16)
        text.Format("0x%04X", static_cast<unsigned>(s.pos) & 0xFFFFu);
    else
        text.Format("%d", s.pos);
    ::SetWindowTextA(s.buddy, text);
}
} // namespace afx

BOOL CSpinButtonCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("msctls_updown32", "", dwStyle, rect, pParentWnd, nID);
}

BOOL CSpinButtonCtrl::SetAccel(int nAccel, const UDACCEL* pAccel) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s || nAccel <= 0 || !pAccel)
        return FALSE;
    s->accels.assign(pAccel, pAccel + nAccel);
    return TRUE;
}

// Returns the full table size even when fewer entries were copied, so a null pAccel can be used to
// ask for the size first.
UINT CSpinButtonCtrl::GetAccel(int nAccel, UDACCEL* pAccel) const {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return 0;
    for (int i = 0; pAccel && i < nAccel && i < static_cast<int>(s->accels.size()); ++i)
        pAccel[i] = s->accels[static_cast<std::size_t>(i)];
    return static_cast<UINT>(s->accels.size());
}

// The position keeps its value; only the buddy's text is rewritten in the new base, for example 26
// becomes 0x001A.
int CSpinButtonCtrl::SetBase(int nBase) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s || (nBase != 10 && nBase != 16))
        return 0;
    int old = s->base;
    s->base = nBase;
    afx::SpinUpdateBuddy(*s);
    return old;
}

UINT CSpinButtonCtrl::GetBase() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s ? static_cast<UINT>(s->base) : 0;
}

// A new buddy receives the current position at once; null detaches the buddy.
CWnd* CSpinButtonCtrl::SetBuddy(CWnd* pWndBuddy) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return nullptr;
    CWnd* old = CWnd::FromHandle(s->buddy);
    s->buddy = pWndBuddy ? pWndBuddy->m_hWnd : nullptr;
    afx::SpinUpdateBuddy(*s);
    return old;
}

CWnd* CSpinButtonCtrl::GetBuddy() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s ? CWnd::FromHandle(s->buddy) : nullptr;
}

int CSpinButtonCtrl::SetPos(int nPos) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return 0;
    int old = s->pos;
    // The value is cut to 16 bits before clamping: 70000 becomes 4464, which a range of 0 to 100
    // then limits to 100.
    s->pos = clampToRange(*s, static_cast<SHORT>(nPos));
    afx::WindowModel::Instance().Changed(m_hWnd);
    afx::SpinUpdateBuddy(*s);
    return old;
}

// Reads the buddy's text without storing it in s->pos. On an error the last stored position is
// returned.
int CSpinButtonCtrl::GetPos32(BOOL* lpbError) const {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s) {
        if (lpbError)
            *lpbError = TRUE;
        return 0;
    }
    // With an integer buddy the position is what the buddy shows, as the control reads it back.
    bool error = false;
    int pos = s->pos;
    if ((s->style & UDS_SETBUDDYINT) && afx::WindowModel::Instance().Exists(s->buddy)) {
        const std::string& t = afx::WindowModel::Instance().Find(s->buddy)->text;
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, s->base == 16 ? 16 : 10);
        // The whole text must be a number inside the range. With 0 to 100, "12a" and "150" are
        // both errors. Base 16 accepts the 0x prefix that SpinUpdateBuddy writes.
        if (t.empty() || !end || *end != '\0' || v != clampToRange(*s, static_cast<int>(v)))
            error = true;
        else
            pos = static_cast<int>(v);
    }
    if (lpbError)
        *lpbError = error;
    return pos;
}

// The high word is the error flag, so callers need the low word: position 5 with an unreadable
// buddy returns 0x10005.
int CSpinButtonCtrl::GetPos() const {
    BOOL error = FALSE;
    int pos = GetPos32(&error);
    return MAKELONG(static_cast<WORD>(pos), error ? 1 : 0);
}

void CSpinButtonCtrl::SetRange(short nLower, short nUpper) {
    SetRange32(nLower, nUpper);
}

void CSpinButtonCtrl::SetRange32(int nLower, int nUpper) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return;
    s->lower = nLower;
    s->upper = nUpper;
    int clamped = clampToRange(*s, s->pos);
    // The buddy is rewritten only if the position had to move, so text being typed survives a
    // range change that still contains the stored position.
    if (clamped != s->pos) {
        s->pos = clamped;
        afx::SpinUpdateBuddy(*s);
    }
    afx::WindowModel::Instance().Changed(m_hWnd);
}

// The upper limit sits in the low word: a range of 1 to 10 returns 0x0001000A.
DWORD CSpinButtonCtrl::GetRange() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s ? static_cast<DWORD>(MAKELONG(static_cast<WORD>(s->upper), static_cast<WORD>(s->lower))) : 0;
}

// Limits are cut to 16 bits, so 100000 set through SetRange32 reads back as -31072; GetRange32
// returns it whole.
void CSpinButtonCtrl::GetRange(int& lower, int& upper) const {
    afx::WindowState* s = StateOf(m_hWnd);
    lower = s ? static_cast<SHORT>(s->lower) : 0;
    upper = s ? static_cast<SHORT>(s->upper) : 0;
}

void CSpinButtonCtrl::GetRange32(int& lower, int& upper) const {
    afx::WindowState* s = StateOf(m_hWnd);
    lower = s ? s->lower : 0;
    upper = s ? s->upper : 0;
}
