// CObject: the common root of the dialog library's classes. Only the virtual destructor and the
// run-time class query the module uses are kept.
#pragma once

#include "platform/win/win32.h"

#define afx_msg
#define AFX_MSG_CALL

class CObject {
public:
    virtual ~CObject() = default;

protected:
    CObject() = default;
};
