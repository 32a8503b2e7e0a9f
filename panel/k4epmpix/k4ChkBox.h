// Check boxes bound to a yes/no parameter of a logical device: the plain box ("true"/"false"), the
// inverse box of soft_entry, and the own-address check box of boards that support the check.
#pragma once

#include "panel/k4epmpix/k4ParamEntry.h"
#include "platform/afx/CButton.h"
#include "platform/afx/CString.h"

class CParamCheckBox : public CButton, public k4param::CBoundControl {
public:
    CParamCheckBox() = default;
    ~CParamCheckBox() override = default;

    // Binds the box and shows the stored value; returns the check state shown.
    virtual int Read(CString sLogDevice, CString sParamName);
    // Shows the stored value again; returns the check state shown.
    virtual int ReadValue();
    // Writes "true"/"false" when the box changed since it was bound (by the user or by the page's
    // rules); a value another program stored meanwhile is kept unless the user confirms his own.
    virtual void Write();

    bool ShowOthersChange() override;
    const CWnd* ControlParent() const override;

    CString m_sLogDevice;
    CString m_sParamName;

protected:
    // What the box showed and what the store held when it was bound (or last written).
    void Remember(int nState, const CString& sStored);
    // Writes sNew when the box's state differs from the one it was bound with.
    void WriteIfChanged(const CString& sNew);

    int m_nBoundState = BST_UNCHECKED;
    CString m_sBoundStored;
};

// Shows the inverse of its parameter: "yes" (any case) shows unchecked. Writes "0" for a checked
// box and "1" for an unchecked one, when it changed.
class CParamCheckBoxInvers : public CParamCheckBox {
public:
    int ReadValue() override;
    void Write() override;
};

// The own-address check: offered only when the device's board has SupportAddressChk "true";
// fixed (disabled, not read) when soft_entry is "no".
class CParamCheckBoxChkAddr : public CParamCheckBox {
public:
    int Read(CString sLogDevice, CString sParamName) override;
    void Write() override;
    // A box that is fixed (disabled, not read) does not follow the store either.
    bool ShowOthersChange() override;

private:
    // The device's board supports the address check.
    static bool IsAvailable(const CString& sLogDevice);
};
