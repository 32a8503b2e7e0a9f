// An edit field with a spin button bound to an integer parameter of a logical device: limits, step,
// base and display scaling from the parameter's descriptor, range messages, and the write back in
// stored units.
#pragma once

#include "panel/k4epmpix/k4ParamEntry.h"
#include "platform/afx/CComboBox.h"
#include "platform/afx/CEdit.h"
#include "platform/afx/CSpinButtonCtrl.h"
#include "platform/afx/CString.h"

// Results of CParamSpinEdit::Validate.
constexpr int K4_SPIN_VALID = 0;
constexpr int K4_SPIN_TOO_SMALL = 8054;
constexpr int K4_SPIN_TOO_LARGE = 8056;

class CParamSpinEdit : public CEdit, public k4param::CBoundControl {
public:
    CParamSpinEdit() = default;
    ~CParamSpinEdit() override = default;

    // Binds the field: descriptor attributes, spin button range, base and acceleration; shows the
    // stored value. pSpin and pLabel may be null. Returns the shown text.
    CString Read(CString sLogDevice, CString sParamName, CSpinButtonCtrl* pSpin, CWnd* pLabel);
    // Shows the stored value again (scaled, or the display entry when it still fits); clears the
    // modified flag. Returns the shown text.
    CString ReadValue();
    // The number now in the field, 0 without a window.
    LONG GetValue();
    // K4_SPIN_VALID, or the range message shown and K4_SPIN_TOO_SMALL / K4_SPIN_TOO_LARGE with the
    // focus on the field. Only a whole decimal number in the range is valid (the empty field is 0);
    // any other text gets a range message too. Disabled or hidden fields are always valid.
    int Validate();
    // Writes the field in stored units when its text changed since it was shown and is a whole
    // decimal number; a value another program stored meanwhile is kept unless the user confirms
    // his own. *pbModified (if given) gets the field's modified flag ORed in. No range check: pages
    // validate first.
    void Write(BOOL* pbModified = nullptr);
    // A new upper limit in stored units, taken with the spin button (a field without one keeps its
    // maximum); warns when the field shows more, without correcting it.
    void SetMax(CString sMax);
    // SetMax with the integer value of the item selected in cmbLimit (a highest station address
    // list); nothing while none is selected.
    void SetMaxFromSelection(const CComboBox& cmbLimit);

    bool ShowOthersChange() override;
    const CWnd* ControlParent() const override;

    CString m_sLogDevice;
    CString m_sParamName;
    CString m_sLabel; // the label's text without its first "&", for the messages
    LONG m_nMin = 0;
    LONG m_nMax = 0;
    LONG m_nStep = 1;
    LONG m_nBase = 10;
    LONG m_nDisplayMultiplier = 1;
    LONG m_nDisplayStep = 1;
    CSpinButtonCtrl* m_pSpin = nullptr; // not owned
    // The sheet only shows the device: SetMax sets the range without warning (the user could not
    // act on it).
    BOOL m_bReadOnly = FALSE;

private:
    CString m_sBoundShown;  // the text shown when the field was bound (or last written)
    CString m_sBoundStored; // the stored text then

    LONGLONG ShownMin() const;
    LONGLONG ShownMax() const;
    // The multiplier as a divisor: never 0.
    LONGLONG Divisor() const;
    void SetSpinRange();
    CString DisplayEntryName() const;
};
