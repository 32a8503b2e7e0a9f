// The parameter-bound spin edit: an integer parameter shown scaled in an edit with a spin button.
#include "panel/k4epmpix/k4SpinE.h"

#include <algorithm>
#include <cstdint>
#include <string>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

// Descriptor attributes and what applies when one is absent.
constexpr const char* kAttrType = "type";
constexpr const char* kAttrMin = "min";
constexpr const char* kAttrMax = "max";
constexpr const char* kAttrStep = "step";
constexpr const char* kAttrBase = "base";
// Scales stored units to shown units: shown = stored * multiplier. ShownMin, ShownMax and
// ReadValue multiply by it, Write divides by it.
constexpr const char* kAttrDisplayMultiplier = "DisplayMultiplier";
// Given in shown units, unlike "step", which counts stored units; Read brings the two together.
constexpr const char* kAttrDisplayStep = "DisplayStep";
constexpr const char* kTypeInt = "int";

constexpr LONG kDefaultMin = 0;
constexpr LONG kDefaultMax = 32767;
constexpr LONG kDefaultStep = 1;
constexpr LONG kDefaultBase = 10;
constexpr LONG kDefaultMultiplier = 1;
constexpr LONG kDefaultDisplayStep = 1;
// A base outside 2 to 36 is replaced by kDefaultBase in Read before it reaches the spin button.
constexpr LONG kMinBase = 2;
constexpr LONG kMaxBase = 36;
// The spin button takes 16-bit limits; its upper limit never goes beyond this.
constexpr double kSpinUpperCap = 32767.0;
constexpr double kSpinLowerFloor = -2147483648.0;

// Acceleration: after 0, 2 and 4 seconds of holding, 1, 5 and 25 display steps.
constexpr UINT kAccelSeconds[3] = {0, 2, 4};
constexpr UINT kAccelFactor[3] = {1, 5, 25};

constexpr const char* kDisplayEntryPrefix = "KVCF_Display_";

constexpr const char* kTypeMessage =
    "Für den Entwickler:\n\nDie Klasse 'CParamSpinEdit' verträgt in dieser Form nur Int-Params !";
constexpr const char* kTypeCaption = "Fehler";

// Reads one numeric attribute into nValue when the descriptor has it.
void ReadNumericAttribute(const CString& sLogDevice, const CString& sParamName, const char* pszAttribute,
                          LONG& nValue) {
    std::string sText;
    // A status of 0 means the attribute was found. In every other case nValue stays as it was, so
    // the caller has to put the default into it before the call.
    if (LogDeviceGetParamDesc(sLogDevice, sParamName, pszAttribute, sText) == 0) {
        nValue = static_cast<LONG>(k4param::DecimalValue(CString(sText)));
        K4TRACE(TRC_INFO, "Read: ", "%s = %s", pszAttribute, sText.c_str());
    }
}

} // namespace

// One factor is widened to 64 bits before multiplying, because the product can leave the LONG
// range: 32767 * 100000 is 3276700000, above 2147483647. ShownMax does the same.
LONGLONG CParamSpinEdit::ShownMin() const {
    return static_cast<LONGLONG>(m_nMin) * m_nDisplayMultiplier;
}

LONGLONG CParamSpinEdit::ShownMax() const {
    return static_cast<LONGLONG>(m_nMax) * m_nDisplayMultiplier;
}

// Read already replaces a multiplier of 0, but the member is public and can be set elsewhere. The
// divisions in ReadValue and Write go through here, so they cannot divide by 0.
LONGLONG CParamSpinEdit::Divisor() const {
    return m_nDisplayMultiplier != 0 ? m_nDisplayMultiplier : 1;
}

// Names the entry that holds the text as typed, beside the parameter itself. ReadValue and Write
// must build the same name, or the typed text would not be found again.
CString CParamSpinEdit::DisplayEntryName() const {
    return CString(kDisplayEntryPrefix) + m_sParamName;
}

// Hands base and limits, in shown units, to the spin button; without a button there is nothing to
// do. The cap binds the button only: with a maximum of 1000 and a multiplier of 100 the button
// stops at 32767, while Validate still accepts typed values up to 100000.
void CParamSpinEdit::SetSpinRange() {
    if (m_pSpin == nullptr)
        return;
    m_pSpin->SetBase(m_nBase);
    // Taken in floating point; a product below the 32-bit range would not convert.
    const double dUpper = std::max(
        std::min(static_cast<double>(m_nMax) * m_nDisplayMultiplier, kSpinUpperCap), kSpinLowerFloor);
    const auto nLower = static_cast<short>(static_cast<LONG>(ShownMin()));
    const auto nUpper = static_cast<short>(static_cast<LONG>(dUpper));
    m_pSpin->SetRange(nLower, nUpper);
    K4TRACE(TRC_INFO, "CParamSpinEdit: ", "'%s' Drehbereich %d bis %d, Basis %d", m_sParamName.GetString(),
            nLower, nUpper, m_nBase);
}

// Device and parameter name are stored first because ReadValue at the end works from the members.
// pSpin is kept for later SetMax calls, so the button has to live as long as those can come.
CString CParamSpinEdit::Read(CString sLogDevice, CString sParamName, CSpinButtonCtrl* pSpin, CWnd* pLabel) {
    K4TRACE(TRC_START, "Read: ", ">> start: Gerät '%s' Parameter '%s'", sLogDevice.GetString(),
            sParamName.GetString());
    m_sLogDevice = sLogDevice;
    m_sParamName = sParamName;
    m_pSpin = pSpin;

    m_sLabel.Empty();
    if (pLabel != nullptr)
        pLabel->GetWindowText(m_sLabel);
    // The "&" marks the keyboard shortcut in a label and would show up in the message text:
    // "&Address" becomes "Address".
    if (const int nAmp = m_sLabel.Find('&'); nAmp >= 0)
        m_sLabel.Delete(nAmp);

    std::string sType;
    // A missing or empty type passes, and case does not matter. Another type only brings up the
    // message; loading goes on afterwards as for an int.
    if (LogDeviceGetParamDesc(m_sLogDevice, m_sParamName, kAttrType, sType) == 0 && !sType.empty() &&
        CString(sType).CompareNoCase(kTypeInt) != 0) {
        K4TRACE(TRC_ANOMALY, "Read: ", "'%s' hat den Typ '%s', kein int", m_sParamName.GetString(),
                sType.c_str());
        MessageBox(kTypeMessage, kTypeCaption, MB_ICONSTOP);
    }

    // All six are reset on each call, because ReadNumericAttribute leaves absent attributes alone
    // and a field bound again would otherwise keep the limits of its previous parameter.
    m_nMin = kDefaultMin;
    m_nMax = kDefaultMax;
    m_nStep = kDefaultStep;
    m_nBase = kDefaultBase;
    m_nDisplayMultiplier = kDefaultMultiplier;
    m_nDisplayStep = kDefaultDisplayStep;
    ReadNumericAttribute(m_sLogDevice, m_sParamName, kAttrMin, m_nMin);
    ReadNumericAttribute(m_sLogDevice, m_sParamName, kAttrMax, m_nMax);
    ReadNumericAttribute(m_sLogDevice, m_sParamName, kAttrStep, m_nStep);
    ReadNumericAttribute(m_sLogDevice, m_sParamName, kAttrBase, m_nBase);
    ReadNumericAttribute(m_sLogDevice, m_sParamName, kAttrDisplayMultiplier, m_nDisplayMultiplier);
    ReadNumericAttribute(m_sLogDevice, m_sParamName, kAttrDisplayStep, m_nDisplayStep);
    if (m_nBase < kMinBase || m_nBase > kMaxBase)
        m_nBase = kDefaultBase;
    if (m_nDisplayMultiplier == 0) {
        // The shown value is divided by the multiplier; a 0 would take the field down with it.
        K4TRACE(TRC_ANOMALY, "Read: ", "'%s' mit Multiplikator 0, 1 genommen", m_sParamName.GetString());
        m_nDisplayMultiplier = kDefaultMultiplier;
    }
    // One click should move the stored value by at least one full step. With step 1 and multiplier
    // 10, a display step of 1 is raised to 10; a display step of 20 stays.
    const LONGLONG nMinDisplayStep = static_cast<LONGLONG>(m_nStep) * m_nDisplayMultiplier;
    if (m_nDisplayStep < nMinDisplayStep)
        m_nDisplayStep = static_cast<LONG>(nMinDisplayStep);

    if (m_pSpin != nullptr) {
        UDACCEL accel[3];
        for (int i = 0; i < 3; ++i) {
            accel[i].nSec = kAccelSeconds[i];
            // The increments are in shown units. A display step of 10 gives 10 at once, 50 after
            // two seconds and 250 after four.
            accel[i].nInc = static_cast<UINT>(m_nDisplayStep) * kAccelFactor[i];
        }
        SetSpinRange();
        m_pSpin->SetAccel(3, accel);
    }

    // Comes last because it needs the multiplier read above, and so that the text is set after the
    // range.
    const CString sShown = ReadValue();
    K4TRACE(TRC_RETURN, "Read: ", "<< return: [%ld - %ld] Schritt %ld Basis %ld Multiplikator %ld: '%s'",
            static_cast<long>(m_nMin), static_cast<long>(m_nMax), static_cast<long>(m_nStep),
            static_cast<long>(m_nBase), static_cast<long>(m_nDisplayMultiplier), sShown.GetString());
    return sShown;
}

CString CParamSpinEdit::ReadValue() {
    const CString sStored = k4param::ReadValue(m_sLogDevice, m_sParamName);
    CString sShown = sStored;
    if (m_nDisplayMultiplier != 1) {
        const LONGLONG nStored = k4param::DecimalValue(sStored);
        std::string sDisplay;
        const K4STATUS nStatus = KVCF_LogDeviceGetNdi(m_sLogDevice, DisplayEntryName(), sDisplay);
        // The display entry keeps what the user typed, as long as it still stands for the stored value.
        if (nStatus != 0 || k4param::DecimalValue(CString(sDisplay)) / Divisor() != nStored)
            sShown = k4param::FormatLong(static_cast<long>(nStored * m_nDisplayMultiplier));
        else
            sShown = CString(sDisplay);
    }
    SetWindowText(sShown);
    SetModify(FALSE);
    m_sBoundShown = sShown;
    m_sBoundStored = sStored;
    K4TRACE(TRC_INFO, "ReadValue: ", "'%s' = '%s', gezeigt '%s'", m_sParamName.GetString(),
            sStored.GetString(), sShown.GetString());
    return sShown;
}

const CWnd* CParamSpinEdit::ControlParent() const {
    return GetSafeHwnd() != nullptr ? GetParent() : nullptr;
}

bool CParamSpinEdit::ShowOthersChange() {
    if (m_sParamName.IsEmpty() || GetSafeHwnd() == nullptr)
        return false;
    CString sText;
    GetWindowText(sText);
    if (sText != m_sBoundShown)
        return false;
    if (k4param::ReadValue(m_sLogDevice, m_sParamName).CompareNoCase(m_sBoundStored) == 0)
        return false;
    ReadValue();
    return true;
}

// The result is in shown units: with multiplier 10, a field showing "30" returns 30 although 3 is
// stored. Callers that need stored units have to divide themselves.
LONG CParamSpinEdit::GetValue() {
    if (GetSafeHwnd() == nullptr || !IsWindow())
        return 0;
    CString sText;
    GetWindowText(sText);
    return static_cast<LONG>(k4param::DecimalValue(sText));
}

int CParamSpinEdit::Validate() {
    if (!IsWindowEnabled() || !IsWindowVisible())
        return K4_SPIN_VALID;
    CString sText;
    GetWindowText(sText);
    long nValue = 0;
    if (sText == m_sBoundShown && !k4param::WholeDecimal(sText, nValue)) {
        // What the store held and nobody typed: it is not written either, so the user is not held
        // on a value he did not enter.
        K4TRACE(TRC_INFO, "Validate: ", "'%s': '%s' wie gespeichert, keine Zahl: nicht geprüft",
                m_sParamName.GetString(), sText.GetString());
        return K4_SPIN_VALID;
    }
    const LONGLONG nLower = ShownMin();
    const LONGLONG nUpper = ShownMax();
    // 2027-01-03: only a whole decimal number counts. Read with an automatic base, "0x10" passed as
    // 16 while the page took it for 0, and "12abc" was stored as typed. Any other text gets the
    // range message: "too large" when its leading digits are beyond the maximum already, else
    // "too small".
    int nResult = K4_SPIN_VALID;
    if (!k4param::WholeDecimal(sText, nValue))
        nResult = k4param::DecimalValue(sText) > nUpper ? K4_SPIN_TOO_LARGE : K4_SPIN_TOO_SMALL;
    else if (nValue < nLower)
        nResult = K4_SPIN_TOO_SMALL;
    else if (nValue > nUpper)
        nResult = K4_SPIN_TOO_LARGE;
    if (nResult == K4_SPIN_VALID)
        return K4_SPIN_VALID;

    K4TRACE(TRC_INFO, "Validate: ", "'%s': '%s' außerhalb [%lld - %lld]", m_sParamName.GetString(),
            sText.GetString(), static_cast<long long>(nLower), static_cast<long long>(nUpper));
    const UINT nMessage = nResult == K4_SPIN_TOO_SMALL ? IDS_VALUE_TOO_SMALL : IDS_VALUE_TOO_LARGE;
    CString sMessage;
    sMessage.Format(sLoadResString(nMessage), m_sLabel.GetString(), static_cast<long>(nLower),
                    static_cast<long>(nUpper));
    nMessageBox(this, sMessage, sLoadResString(IDS_ERROR), MB_ICONINFORMATION, nMessage);
    SetFocus();
    SetSel(0, -1);
    return nResult;
}

void CParamSpinEdit::Write(BOOL* pbModified) {
    K4TRACE(TRC_START, "Write: ", ">> start: Parameter '%s'", m_sParamName.GetString());
    if (pbModified != nullptr)
        *pbModified |= GetModify();
    CString sText;
    GetWindowText(sText);
    if (sText == m_sBoundShown) {
        K4TRACE(TRC_RETURN, "Write: ", "<< return: '%s' unverändert, nichts geschrieben", sText.GetString());
        return;
    }
    long nShown = 0;
    if (!k4param::WholeDecimal(sText, nShown)) {
        K4TRACE(TRC_ANOMALY, "Write: ", "<< return: '%s' ist keine ganze Dezimalzahl, nichts geschrieben",
                sText.GetString());
        return;
    }
    // The number as the store keeps numbers: "007" is 7, the empty field 0.
    CString sNew = k4param::FormatLong(nShown);
    if (m_nDisplayMultiplier != 1) {
        std::string sDisplay;
        if (KVCF_LogDeviceGetNdi(m_sLogDevice, DisplayEntryName(), sDisplay) != 0)
            sDisplay.clear();
        if (CString(sDisplay).CompareNoCase(sNew) != 0)
            KVCF_LogDeviceSetNdi(m_sLogDevice, DisplayEntryName(), sNew);
        // Stored units round up, so that the stored value never shows less than was typed.
        LONGLONG nStored = nShown / Divisor();
        if (nShown % Divisor() != 0)
            ++nStored;
        sNew = k4param::FormatLong(static_cast<long>(nStored));
    }
    const k4param::WriteOutcome outcome = k4param::WriteChanged(
        this, m_sLogDevice, m_sParamName, m_sBoundStored, sNew, k4param::LabelOf(m_sLabel, m_sParamName));
    if (outcome == k4param::WriteOutcome::Kept) {
        ReadValue(); // the field shows what is kept
    } else {
        m_sBoundShown = sText;
        m_sBoundStored = sNew;
    }
    K4TRACE(TRC_RETURN, "Write: ", "<< return: '%s' %s", sNew.GetString(),
            outcome == k4param::WriteOutcome::Written ? "geschrieben" : "nicht geschrieben");
}

void CParamSpinEdit::SetMaxFromSelection(const CComboBox& cmbLimit) {
    const int nSel = cmbLimit.GetCurSel();
    if (nSel < 0)
        return;
    CString sText;
    cmbLimit.GetLBText(nSel, sText);
    SetMax(k4param::FormatLong(k4param::DecimalValue(sText)));
}

void CParamSpinEdit::SetMax(CString sMax) {
    CString sKept;
    GetWindowText(sKept);
    if (sMax.IsEmpty())
        return;
    K4TRACE(TRC_START, "SetMax: ", ">> start: '%s' Obergrenze '%s', Feld '%s'", m_sParamName.GetString(),
            sMax.GetString(), sKept.GetString());
    // The new limit comes with the spin button: a field without one keeps its maximum, and so does
    // its later Validate.
    const BOOL bModified = GetModify();
    if (m_pSpin != nullptr) {
        m_nMax = static_cast<LONG>(k4param::DecimalValue(sMax));
        SetSpinRange();
    }
    // Setting the range must not change what the user sees, nor forget that the user typed; the text
    // goes back before the warning so that the selection below stays on it.
    SetWindowText(sKept);
    SetModify(bModified);
    if (k4param::DecimalValue(sKept) > ShownMax() && !m_bReadOnly) {
        CString sMessage;
        sMessage.Format(sLoadResString(IDS_VALUE_TOO_LARGE), m_sLabel.GetString(),
                        static_cast<long>(ShownMin()), static_cast<long>(ShownMax()));
        nMessageBox(this, sMessage, sLoadResString(IDS_WARNING), MB_ICONINFORMATION, IDS_VALUE_TOO_LARGE);
        SetFocus();
        SetSel(0, -1);
    }
    K4TRACE(TRC_RETURN, "SetMax: ", "<< return: Obergrenze %ld", static_cast<long>(m_nMax));
}
