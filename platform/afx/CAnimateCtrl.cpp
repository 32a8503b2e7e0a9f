// CAnimateCtrl: the clip and play state of "SysAnimate32" windows; the host shows the frames.
#include "platform/afx/CAnimateCtrl.h"

#include "platform/afx/AfxModuleState.h"
#include "platform/afx/AfxRes.h"
#include "platform/afx/WindowModel.h"

using afx::StateOf;

// The window class name is what makes this an animation control; the clip is chosen later through
// Open.
BOOL CAnimateCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
    return CWnd::Create("SysAnimate32", "", dwStyle, rect, pParentWnd, nID);
}

BOOL CAnimateCtrl::Open(UINT nID) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return FALSE;
    const K4BinaryResource* clip = K4FindBinaryResource(AfxGetResourceHandle(), nID, "AVI");
    if (!clip)
        clip = K4FindBinaryResource(AfxGetInstanceHandle(), nID, "AVI");
    // The old clip is dropped even when the new one is not found: a failed Open leaves the control
    // closed, stopped and with clip id 0.
    s->playing = false;
    s->clipOpen = clip != nullptr;
    s->clipId = clip ? nID : 0;
    // With ACS_AUTOPLAY a successful Open starts playing at once, without a call to Play.
    if (s->clipOpen && (s->style & ACS_AUTOPLAY))
        s->playing = true;
    afx::WindowModel::Instance().Changed(m_hWnd);
    return s->clipOpen;
}

// Clips come from module resources only; a file name is refused and the current clip stays as it
// was.
BOOL CAnimateCtrl::Open(LPCSTR) {
    return FALSE;
}

// Only the play flag is set; the frame range and repeat count are ignored. An open clip is
// required, so playing is never switched on without one.
BOOL CAnimateCtrl::Play(UINT, UINT, UINT) {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s || !s->clipOpen)
        return FALSE;
    s->playing = true;
    afx::WindowModel::Instance().Changed(m_hWnd);
    return TRUE;
}

// Keeps the clip and its id, so Play can follow without another Open.
BOOL CAnimateCtrl::Stop() {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s || !s->clipOpen)
        return FALSE;
    s->playing = false;
    afx::WindowModel::Instance().Changed(m_hWnd);
    return TRUE;
}

// Unlike Stop, this succeeds with no clip open; FALSE means only that the window is gone.
BOOL CAnimateCtrl::Close() {
    afx::WindowState* s = StateOf(m_hWnd);
    if (!s)
        return FALSE;
    s->clipOpen = false;
    s->playing = false;
    s->clipId = 0;
    afx::WindowModel::Instance().Changed(m_hWnd);
    return TRUE;
}

BOOL CAnimateCtrl::IsOpen() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s && s->clipOpen;
}

BOOL CAnimateCtrl::IsPlaying() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s && s->playing;
}

UINT CAnimateCtrl::GetClipId() const {
    afx::WindowState* s = StateOf(m_hWnd);
    return s ? s->clipId : 0;
}
