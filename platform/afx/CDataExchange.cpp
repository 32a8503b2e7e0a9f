// The DDX / DDV functions: attaching control objects and moving checks, texts and numbers.
#include "platform/afx/CDataExchange.h"

#include <cstdlib>

#include "platform/afx/AfxListItems.h"
#include "platform/afx/CWnd.h"
#include "platform/afx/WindowModel.h"

namespace {
// Moves values between dialog controls and variables, in the direction given by
// m_bSaveAndValidate. The DDX functions find their control through PrepareCtrl, which also records
// it as the last control used. A failed conversion or DDV check shows a message and then throws
// through Fail, which skips the rest of the exchange. A DDV call therefore belongs directly after
// the DDX call for the same control, or the focus lands on another one. When a control is not
// found, the variable keeps its value.
void failWith(CDataExchange* pDX, const char* text) {
    ::MessageBoxA(pDX->m_pDlgWnd ? pDX->m_pDlgWnd->m_hWnd : nullptr, text, nullptr,
                  MB_OK | MB_ICONEXCLAMATION);
    // Fail throws, so the message box has to come before it.
    pDX->Fail();
}
afx::WindowState* item(CDataExchange* pDX, int nIDC) {
    return afx::WindowModel::Instance().Find(pDX->PrepareCtrl(nIDC));
}
} // namespace

void DDX_Control(CDataExchange* pDX, int nIDC, CWnd& rControl) {
    // An attached wrapper returns before PrepareCtrl, so the last recorded control stays the
    // earlier one.
    if (rControl.m_hWnd)
        return;
    HWND h = pDX->PrepareCtrl(nIDC);
    if (h)
        rControl.Attach(h);
}

void DDX_Check(CDataExchange* pDX, int nIDC, int& value) {
    afx::WindowState* s = item(pDX, nIDC);
    if (!s)
        return;
    if (pDX->m_bSaveAndValidate) {
        value = s->check;
    } else {
        s->check = value;
        afx::WindowModel::Instance().Changed(s->hwnd);
    }
}

void DDX_Text(CDataExchange* pDX, int nIDC, CString& value) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate)
        CWnd::FromHandle(h)->GetWindowText(value);
    else
        ::SetWindowTextA(h, value);
}

namespace {
// Accepts a text only if strtol consumes all of it after trimming: " 42 " gives 42, while "42a"
// stops at 'a' and fails. Blank text is refused before the conversion.
bool parseLong(const CString& text, long& out) {
    CString t = text;
    t.Trim();
    if (t.IsEmpty())
        return false;
    char* end = nullptr;
    out = std::strtol(t, &end, 10);
    return end && *end == '\0';
}
} // namespace

namespace {
// The integer forms of DDX_Text: the text of the control as a number, or the number as its text.
template <typename T> void ddxInteger(CDataExchange* pDX, int nIDC, T& value, bool bUnsigned) {
    HWND h = pDX->PrepareCtrl(nIDC);
    if (!h)
        return;
    if (pDX->m_bSaveAndValidate) {
        CString text;
        CWnd::FromHandle(h)->GetWindowText(text);
        long v = 0;
        // parseLong accepts "-5", so the unsigned form needs its own sign test. failWith does not
        // return, so value is unchanged after a failure.
        if (!parseLong(text, v) || (bUnsigned && v < 0))
            failWith(pDX, bUnsigned ? "Enter a positive integer." : "Enter an integer.");
        value = static_cast<T>(v);
    } else {
        CString text;
        text.Format(bUnsigned ? "%u" : "%d", value);
        ::SetWindowTextA(h, text);
    }
}
} // namespace

void DDX_Text(CDataExchange* pDX, int nIDC, int& value) {
    ddxInteger(pDX, nIDC, value, false);
}

void DDX_Text(CDataExchange* pDX, int nIDC, UINT& value) {
    ddxInteger(pDX, nIDC, value, true);
}

void DDX_Radio(CDataExchange* pDX, int nIDC, int& value) {
    // The group starts at nIDC and runs to the next WS_GROUP sibling.
    HWND first = pDX->PrepareCtrl(nIDC);
    if (!first)
        return;
    int index = 0, found = -1;
    for (HWND h = first; h; h = ::GetWindow(h, GW_HWNDNEXT), ++index) {
        afx::WindowState* s = afx::WindowModel::Instance().Find(h);
        // The first button normally carries WS_GROUP itself, hence the exemption; without it the
        // loop would end at once.
        if (h != first && (s->style & WS_GROUP))
            break;
        if (s->className != "Button")
            continue;
        if (pDX->m_bSaveAndValidate) {
            if (s->check)
                found = index;
        } else {
            // With value 1 the second button of the group is checked and the others are cleared;
            // -1 clears them all. Saving gives -1 back when none is checked.
            s->check = index == value ? BST_CHECKED : BST_UNCHECKED;
            afx::WindowModel::Instance().Changed(h);
        }
    }
    if (pDX->m_bSaveAndValidate)
        value = found;
}

void DDX_CBIndex(CDataExchange* pDX, int nIDC, int& index) {
    afx::WindowState* s = item(pDX, nIDC);
    if (!s)
        return;
    if (pDX->m_bSaveAndValidate)
        index = s->curSel;
    else
        afx::ListSetCurSel(*s, index);
}

void DDX_CBString(CDataExchange* pDX, int nIDC, CString& value) {
    afx::WindowState* s = item(pDX, nIDC);
    if (!s)
        return;
    if (pDX->m_bSaveAndValidate) {
        // A selected item wins; with a negative curSel the window's own text is taken instead.
        value = s->curSel >= 0 ? s->items[static_cast<std::size_t>(s->curSel)].text : s->text;
    } else {
        for (std::size_t i = 0; i < s->items.size(); ++i) {
            // Case-sensitive prefix match, first hit wins: "Ap" selects "Apple". Without a match
            // the selection stays as it was.
            if (s->items[i].text.compare(0, value.str().size(), value.str()) == 0) {
                afx::ListSetCurSel(*s, static_cast<int>(i));
                break;
            }
        }
    }
}

void DDX_LBIndex(CDataExchange* pDX, int nIDC, int& index) {
    // List boxes keep their selection in the same curSel field, so the combo box code serves both.
    DDX_CBIndex(pDX, nIDC, index);
}

void DDV_MaxChars(CDataExchange* pDX, const CString& value, int nChars) {
    // Exactly nChars characters still pass. The preceding DDX call has already stored the value by
    // the time this check fails.
    if (pDX->m_bSaveAndValidate && value.GetLength() > nChars) {
        CString text;
        text.Format("Enter no more than %d characters.", nChars);
        failWith(pDX, text);
    }
}

void DDV_MinMaxInt(CDataExchange* pDX, int value, int minVal, int maxVal) {
    // Both bounds are allowed values.
    if (pDX->m_bSaveAndValidate && (value < minVal || value > maxVal)) {
        CString text;
        text.Format("Enter an integer between %d and %d.", minVal, maxVal);
        failWith(pDX, text);
    }
}
