// Drop-down list combo boxes bound to an enumerated parameter of a logical device: the common part
// (items show display texts, m_list holds the stored values in item order) and the classes that
// fill it from the average list, the most specialized list, or the rates the bus profile supports.
#pragma once

#include "panel/k4epmpix/k4ParamEntry.h"
#include "platform/afx/CComboBox.h"
#include "platform/afx/CString.h"
#include "platform/afx/CStringList.h"

class CParamComboBox : public CComboBox, public k4param::CBoundControl {
public:
    CParamComboBox() = default;
    ~CParamComboBox() override = default;

    // Selects the stored value (the first item when none matches); returns the stored text.
    virtual CString ReadValue();

    // Writes the selected value when the selection changed since the box was bound (by the user or
    // by the page), or when m_bPending says that what the box shows is to be stored. A value another
    // program stored meanwhile is kept unless the user confirms his own. TRUE when it wrote.
    BOOL Write();
    // Lets the store apply what the selected value implies, then writes it; a failure shows
    // "registry defective" and writes nothing.
    void WriteProfile();
    void Clear();
    // Adds an enumeration entry "value/text"; returns the index of the new item.
    int AddEntry(CString sEntry);
    // Selects the first item whose value equals sValue ignoring case; -1 (selection kept) when none.
    int SelectValue(CString sValue);

    bool ShowOthersChange() override;
    const CWnd* ControlParent() const override;

    CString m_sLogDevice;
    CString m_sParamName;
    CStringList m_list;
    // What the box shows is to be stored even though nobody changed it (a choice the box made for
    // a stored value it does not offer, where the page stores what it shows).
    BOOL m_bPending = FALSE;

    DECLARE_MESSAGE_MAP()

protected:
    // The selection shown now and sStored are what the box was bound with.
    void Remember(const CString& sStored);
    // The user chose an item, also the one that stood in for a value the box does not offer: it
    // is to be stored. The page hears of the choice as well.
    afx_msg BOOL OnReflectSelchange();

    CString m_sBoundValue; // the value of the item selected at binding, empty without one
    CString m_sBoundStored;
};

class CParamComboBoxAverageList : public CParamComboBox {
public:
    virtual CString Read(CString sLogDevice, CString sParamName);
};

class CParamComboBoxSpecializedList : public CParamComboBox {
public:
    virtual CString Read(CString sLogDevice, CString sParamName);
};

// The transmission rate of a PROFIBUS device: only the rates the stored bus profile has a bus
// parameter set for (every rate for the user-defined profile).
class CParamComboBoxBaudrate : public CParamComboBoxAverageList {
public:
    virtual CString ReadBaudrate(CString sLogDevice);
};
