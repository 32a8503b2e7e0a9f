// CAnimateCtrl: animation controls ("SysAnimate32") playing a clip from the module's resources.
#pragma once

#include "platform/afx/CWnd.h"

class CAnimateCtrl : public CWnd {
public:
    BOOL Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID);
    // Opens the "AVI" resource nID of the current resource module, then of the instance.
    BOOL Open(UINT nID);
    BOOL Open(LPCSTR lpszFileName);
    BOOL Play(UINT nFrom, UINT nTo, UINT nRep);
    BOOL Stop();
    BOOL Close();
    BOOL Seek(UINT nTo) { return IsOpen(); }
    BOOL IsOpen() const;
    BOOL IsPlaying() const;
    UINT GetClipId() const;
};
