// CSpinButtonCtrl: up-down controls ("msctls_updown32") with base, 16-bit range, acceleration and
// an optional buddy window whose text follows the position (UDS_SETBUDDYINT).
#pragma once

#include "platform/afx/CWnd.h"

class CSpinButtonCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    BOOL SetAccel(int nAccel, const UDACCEL* pAccel);
    UINT GetAccel(int nAccel, UDACCEL* pAccel) const; // copies up to nAccel, returns the count
    int SetBase(int nBase);                           // 10 or 16; returns the previous, 0 if refused
    UINT GetBase() const;
    CWnd* SetBuddy(CWnd* pWndBuddy);
    CWnd* GetBuddy() const;
    int SetPos(int nPos); // returns the previous position; clamped into the range
    int GetPos() const;   // MAKELONG(pos, 0) as the platform answers for a 16-bit control
    int GetPos32(BOOL* lpbError = nullptr) const;
    void SetRange(short nLower, short nUpper);
    void SetRange32(int nLower, int nUpper);
    DWORD GetRange() const; // MAKELONG(upper, lower)
    void GetRange(int& lower, int& upper) const;
    void GetRange32(int& lower, int& upper) const;
};
