// The choices of the list controls, combo box and list box alike: items show the display texts,
// m_list holds the stored values in item order; and the application of a chosen profile.
#pragma once

#include <string>
#include <vector>

#include "panel/k4epmpix/k4ParamEntry.h"
#include "platform/afx/CString.h"
#include "platform/afx/CWnd.h"
#include "trace/K4otrc.h"

namespace k4param {

// The parameters of the transmission rate and of the bus profile.
inline constexpr const char* kBaudrateParam = "baudrate";
inline constexpr const char* kBusparamParam = "busparam";

// The bus profile sProfile admits the rate sRate: the user-defined profile ("3" or "User", any case)
// every rate, another profile only a rate for which the store holds a bus parameter set of it.
bool ProfileAdmitsRate(const CString& sProfile, const CString& sRate);

// Box is a combo box or list box class with the members m_list, ResetContent, AddString, GetCurSel
// and SetCurSel; the two have no common base that offers them.

template <class Box> void ClearChoices(Box& box) {
    box.ResetContent();
    box.m_list.RemoveAll();
}

// Adds an enumeration entry: its value to m_list, its display text as the last item; returns the
// item's index.
template <class Box> int AddChoice(Box& box, const CString& sEntry) {
    CString sValue;
    CString sText;
    SplitEntry(sEntry, sValue, sText);
    box.m_list.AddTail(sValue);
    return box.AddString(sText);
}

template <class Box> void AddChoices(Box& box, const std::vector<std::string>& entries) {
    for (const std::string& sEntry : entries)
        AddChoice(box, CString(sEntry));
}

// Selects the first item whose value equals sValue ignoring case and returns the box's answer;
// -1, with the selection kept, when there is none.
template <class Box> int SelectChoice(Box& box, const CString& sValue) {
    const int nIndex = FindValue(box.m_list, sValue);
    return nIndex < 0 ? -1 : box.SetCurSel(nIndex);
}

// The value of the selected item; false with no selection.
template <class Box> bool SelectedChoice(const Box& box, CString& sValue) {
    const int nIndex = box.GetCurSel();
    if (nIndex < 0)
        return false;
    sValue = ValueAt(box.m_list, nIndex);
    return true;
}

// True when the box still shows what it showed at binding while the store no longer holds what it
// held then: another program changed a value nobody has touched here.
template <class Box>
bool UntouchedButChangedElsewhere(const Box& box, const CString& sBoundValue, const CString& sBoundStored) {
    CString sShown;
    SelectedChoice(box, sShown);
    return sShown.CompareNoCase(sBoundValue) == 0 &&
           ReadValue(box.m_sLogDevice, box.m_sParamName).CompareNoCase(sBoundStored) != 0;
}

// The binding of a plain list control: stores both names, fills the box with the entries that
// fill(device, parameter, entries) delivers, in their order, and returns the box's ReadValue.
// Several box classes read through here under the label "Read: "; pszClass tells them apart in the
// message.
template <class Box, class Fill>
CString ReadChoices(Box& box, const CString& sLogDevice, const CString& sParamName, Fill fill,
                    const char* pszClass) {
    K4TRACE(TRC_START, "Read: ", ">> start: %s, Gerät '%s' Parameter '%s'", pszClass, sLogDevice.GetString(),
            sParamName.GetString());
    box.m_sLogDevice = sLogDevice;
    box.m_sParamName = sParamName;
    ClearChoices(box);
    std::vector<std::string> entries;
    fill(sLogDevice.GetString(), sParamName.GetString(), entries);
    AddChoices(box, entries);
    const CString sValue = box.ReadValue();
    K4TRACE(TRC_RETURN, "Read: ", "<< return: %s, %zu Einträge, Wert '%s'", pszClass, entries.size(),
            sValue.GetString());
    return sValue;
}

// Lets the store apply what sValue of the parameter implies for the other parameters. A failure is
// traced under pszLabel and shown owned by pOwner as "registry defective"; false then.
bool ApplyProfile(CWnd* pOwner, const CString& sLogDevice, const CString& sParamName, const CString& sValue,
                  const char* pszLabel);

} // namespace k4param
