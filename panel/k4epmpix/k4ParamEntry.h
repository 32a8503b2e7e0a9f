// What every parameter-bound control shares: the split of an enumeration entry, the stored forms of
// values, reading and writing one value of the logical device, and the value list of list controls.
#pragma once

#include "platform/afx/CString.h"
#include "platform/afx/CStringList.h"
#include "platform/afx/CWnd.h"

namespace k4param {

// The store's buffers for one value are this long, terminator included.
constexpr unsigned long kValueBufferLength = 260;

// Stored forms of a flag.
inline constexpr const char* kTrue = "true";
inline constexpr const char* kFalse = "false";

// An enumeration entry is "value/display text": split at the first "/"; further "/" belong to the
// text, an entry without "/" is all value with an empty text.
inline constexpr const char* kEntrySeparator = "/";
void SplitEntry(const CString& sEntry, CString& sValue, CString& sText);

// The stored value of a parameter; pbRead (may be null) tells whether the store delivered it.
// An unreadable value gives sDefault.
CString ReadValue(const CString& sLogDevice, const CString& sParamName, const CString& sDefault = CString(),
                  bool* pbRead = nullptr);
// A device entry (Ndi) of the logical device, empty when it cannot be read.
CString ReadNdi(const CString& sLogDevice, const CString& sEntry);
// Writes sNew when it differs from the value stored now (ignoring case); true when it wrote.
bool WriteIfDifferent(const CString& sLogDevice, const CString& sParamName, const CString& sNew);

// The write of a control whose value changed since it was bound. The store is shared with other
// programs: sBound is the text that was stored when the control was bound (read from the store
// then). When the store still holds it, sNew is written. When another program changed it in the
// meantime to something else than sNew, the user is asked (owned by pOwner, naming sLabel) which
// of the two to keep; the other program's value is kept unless the user confirms his own. A store
// that holds sNew already (ignoring case) is left alone.
enum class WriteOutcome {
    Written, // sNew is stored now
    Held,    // the store held sNew already
    Kept     // the other program's value was kept
};
WriteOutcome WriteChanged(CWnd* pOwner, const CString& sLogDevice, const CString& sParamName,
                          const CString& sBound, const CString& sNew, const CString& sLabel);
// A value a page derives from its fields and writes itself (the station times, ttr, DP_MODE). The
// store is shared, so it is written as a control writes: over what the page read when it was set
// up, or as the page's fields now call for; a value another program stored meanwhile is kept when
// the fields still call for what they did then, and asked about (WriteChanged) when they changed.
struct DerivedValue {
    // What the store holds now and what the page derives from its fields now.
    void Bind(const CString& sLogDevice, const CString& sParamName, const CString& sDerived);
    WriteOutcome Write(CWnd* pOwner, const CString& sLogDevice, const CString& sParamName,
                       const CString& sNew, const CString& sLabel);

    CString m_sStored;
    CString m_sDerived;
    bool m_bBound = false;
};

// Every parameter-bound control: it can show what another program stored since it was bound,
// as long as nobody changed the control. The live controls are known here, so that a page can
// ask all of its own at once.
class CBoundControl {
public:
    CBoundControl();
    virtual ~CBoundControl();
    CBoundControl(const CBoundControl&) = delete;
    CBoundControl& operator=(const CBoundControl&) = delete;

    // Shows the stored value again when the control is untouched and the store holds another
    // value than when it was bound; true when it did.
    virtual bool ShowOthersChange() = 0;
    // The window the control is a child of (its page), none before it is attached.
    virtual const CWnd* ControlParent() const = 0;

    // False for a control whose value decides what other controls offer (the page then keeps it
    // until it binds anew).
    bool m_bFollowsOthers = true;
};
// Lets every untouched control of pPage show what another program stored meanwhile; returns how
// many changed what they show.
int ShowOthersChanges(const CWnd* pPage);

// A control's text as a name for messages: without its first "&"; sFallback when it has none.
CString LabelOf(const CString& sText, const CString& sFallback);

// The index of the first element equal to sValue ignoring case, -1 when there is none.
int FindValue(const CStringList& list, const CString& sValue);
// Element nIndex, empty when out of range.
CString ValueAt(const CStringList& list, int nIndex);

// A whole decimal number as a spin edit stores it: an optional "-" and digits only, nothing else
// (no blank, no sign "+", no base prefix); nValue gets it. The empty text is 0.
bool WholeDecimal(const CString& sText, long& nValue);

// Integers in their stored form ("%li").
CString FormatLong(long nValue);
// The C library's decimal conversion into a 32-bit long: text that is not a number gives 0, text
// beyond 32 bits the nearest limit (not the rest of a 64-bit number).
long DecimalValue(const CString& sText);

} // namespace k4param
