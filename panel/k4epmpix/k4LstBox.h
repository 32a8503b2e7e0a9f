// List boxes bound to an enumerated parameter of a logical device, and the list of bus profiles
// that offers only the profiles the store supports for the stored transmission rate.
#pragma once

#include "panel/k4epmpix/k4ParamEntry.h"
#include "platform/afx/CListBox.h"
#include "platform/afx/CString.h"
#include "platform/afx/CStringList.h"

class CParamListBox : public CListBox, public k4param::CBoundControl {
public:
    CParamListBox() = default;
    ~CParamListBox() override = default;

    // Binds the list, fills it from the average list and selects the stored value.
    virtual CString Read(CString sLogDevice, CString sParamName);

    // Selects the stored value (bus profile names translated to their codes); no match leaves the
    // selection as it is. Returns the (translated) stored text.
    CString ReadValue();
    // Writes the selected value when the selection changed since the list was bound; a value
    // another program stored meanwhile is kept unless the user confirms his own. Nothing without a
    // selection.
    void Write();
    // Lets the store apply the selected profile, then writes it; a failure shows "registry
    // defective" and gives FALSE.
    BOOL WriteProfile();
    void Clear();
    int AddEntry(CString sEntry);
    int SelectValue(CString sValue);
    // The bus profile code ("0" to "3") of a profile name or code.
    CString ProfileCode(CString sProfile);

    bool ShowOthersChange() override;
    const CWnd* ControlParent() const override;

    CString m_sLogDevice;
    CString m_sParamName;
    CStringList m_list;

protected:
    CString m_sBoundValue; // the value of the item selected at binding, empty without one
    CString m_sBoundStored;
};

class CParamListBoxBusProfile : public CParamListBox {
public:
    // Binds the list to busparam and offers the allowed profiles up to the first index without a
    // descriptor; returns what ReadValue returns.
    virtual CString ReadProfiles(CString sLogDevice);
    // 1 when the store has a bus parameter set of the profile for the stored rate (the user-defined
    // profile always), else 0.
    virtual int IsProfileAllowed(CString sLogDevice, CString sProfileIndex);
};
