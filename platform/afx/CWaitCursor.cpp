// CWaitCursor: begin and end of the wait cursor through the UI host.
#include "platform/afx/CWaitCursor.h"

#include "platform/afx/UiHost.h"

CWaitCursor::CWaitCursor() {
    if (UiHost* host = AfxGetUiHost())
        host->BeginWaitCursor();
}

CWaitCursor::~CWaitCursor() {
    if (UiHost* host = AfxGetUiHost())
        host->EndWaitCursor();
}
