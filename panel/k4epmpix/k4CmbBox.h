// Drop-down list combo boxes bound to an enumerated parameter of a logical device: the common part
// (items show display texts, m_list holds the stored values in item order) and the classes that
// fill it from the average list, the most specialized list, or the rates the bus profile supports.
#pragma once

#include "platform/afx/CComboBox.h"
#include "platform/afx/CString.h"
#include "platform/afx/CStringList.h"

class CParamComboBox : public CComboBox {
public:
    CParamComboBox() = default;
    ~CParamComboBox() override = default;

    // Selects the stored value (the first item when none matches); returns the stored text.
    virtual CString ReadValue();

    // Writes the selected value; equal values are written again, so the store takes the chosen form.
    void Write();
    // Lets the store apply what the selected value implies, then writes it; a failure shows
    // "registry defective" and writes nothing.
    void WriteProfile();
    void Clear();
    // Adds an enumeration entry "value/text"; returns the index of the new item.
    int AddEntry(CString sEntry);
    // Selects the first item whose value equals sValue ignoring case; -1 (selection kept) when none.
    int SelectValue(CString sValue);

    CString m_sLogDevice;
    CString m_sParamName;
    CStringList m_list;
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
