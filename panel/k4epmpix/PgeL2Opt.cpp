// The bus parameter page: binding of the nine bus times, the derived displays, the ordering checks
// and the write back.
#include "panel/k4epmpix/PgeL2Opt.h"

#include <cctype>
#include <string>

#include "__src/k4string32x.h"
#include "panel/k4epmpix/BusTiming.h"
#include "panel/k4epmpix/ShtL2Opt.h"
#include "panel/k4epmpix/k4ParamEntry.h"
#include "panel/k4epmpix/resource.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

namespace {

// One row ties a store parameter to its edit, label and spin button. The row index is also the
// index into m_edit, m_label, m_spin, m_sShown and m_bStoredNumber, so the table must keep the
// order of the Field values.
struct FieldIds {
    const char* pszParam;
    int nEdit;
    int nLabel;
    int nSpin;
};

// Indexed by CPropPageL2Options::Field.
constexpr FieldIds kFields[CPropPageL2Options::kFieldCount] = {
    {"tslot", IDC_L2OPT_TSLOT, IDC_L2OPT_TSLOT_LABEL, IDC_L2OPT_TSLOT_SPIN},
    {"MaxTsdr", IDC_L2OPT_MAXTSDR, IDC_L2OPT_MAXTSDR_LABEL, IDC_L2OPT_MAXTSDR_SPIN},
    {"MinTsdr", IDC_L2OPT_MINTSDR, IDC_L2OPT_MINTSDR_LABEL, IDC_L2OPT_MINTSDR_SPIN},
    {"tset", IDC_L2OPT_TSET, IDC_L2OPT_TSET_LABEL, IDC_L2OPT_TSET_SPIN},
    {"tqui", IDC_L2OPT_TQUI, IDC_L2OPT_TQUI_LABEL, IDC_L2OPT_TQUI_SPIN},
    {"tgap", IDC_L2OPT_TGAP, IDC_L2OPT_TGAP_LABEL, IDC_L2OPT_TGAP_SPIN},
    {"retries", IDC_L2OPT_RETRIES, IDC_L2OPT_RETRIES_LABEL, IDC_L2OPT_RETRIES_SPIN},
    {"ttr", IDC_L2OPT_TTR, IDC_L2OPT_TTR_LABEL, IDC_L2OPT_TTR_SPIN},
    {"DP_Watchdog", IDC_L2OPT_WATCHDOG, IDC_L2OPT_WATCHDOG_LABEL, IDC_L2OPT_WATCHDOG_SPIN},
};

using F = CPropPageL2Options::Field;
// Binding follows the order of the store's dependencies, not the order of writing.
constexpr F kBindOrder[] = {F::kTslot, F::kMinTsdr, F::kMaxTsdr, F::kTset,    F::kTqui,
                            F::kTgap,  F::kRetries, F::kTtr,     F::kWatchdog};
// Range checks of what the ordering checks do not cover, after them.
constexpr F kLastChecks[] = {F::kTgap, F::kRetries, F::kTtr, F::kWatchdog};
// The Ttr row that DP mode hides: the target rotation time comes from the network configuration then.
constexpr int kTtrRow[] = {IDC_L2OPT_TTR,        IDC_L2OPT_TTR_SPIN, IDC_L2OPT_TTR_UNIT,
                           IDC_L2OPT_TTR_EQUALS, IDC_L2OPT_TTR_MS,   IDC_L2OPT_TTR_MS_UNIT};
constexpr int kMsTextLimit = 7; // Ttr and response monitoring in bit times: at most 7 digits

// The derived station times: the parameter, its static and its label.
struct DerivedIds {
    const char* pszParam;
    int nStatic;
    int nLabel;
};
// Bounds the loops over kDerived and m_derived, which share an index. Another derived time needs a
// row here and an entry there.
constexpr int kDerivedCount = 3;
constexpr DerivedIds kDerived[kDerivedCount] = {{"trdy", IDC_L2OPT_TRDY, IDC_L2OPT_TRDY_LABEL},
                                                {"tid1", IDC_L2OPT_TID1, IDC_L2OPT_TID1_LABEL},
                                                {"tid2", IDC_L2OPT_TID2, IDC_L2OPT_TID2_LABEL}};

// A plain decimal number, as the spin edit writes them.
bool IsDecimalNumber(const CString& sText) {
    const std::string s = sText.GetString();
    // A leading minus is skipped, but at least one digit must follow. "-12" and "0" pass; an empty
    // text, "-", "+5" and "12a" do not.
    std::size_t i = (!s.empty() && s[0] == '-') ? 1 : 0;
    if (i >= s.size())
        return false;
    // The cast is needed because isdigit is undefined for negative values, which a plain char can
    // hold for characters beyond ASCII.
    for (; i < s.size(); ++i)
        if (!std::isdigit(static_cast<unsigned char>(s[i])))
            return false;
    return true;
}

} // namespace

// Only fields that feed a calculated display have a change handler. The slot time, gap factor and
// retries are looked at when the page is left.
BEGIN_MESSAGE_MAP(CPropPageL2Options, CPropertyPage)
ON_EN_CHANGE(IDC_L2OPT_TQUI, OnChangeTimes)
ON_EN_CHANGE(IDC_L2OPT_MINTSDR, OnChangeTimes)
ON_EN_CHANGE(IDC_L2OPT_MAXTSDR, OnChangeTimes)
ON_EN_CHANGE(IDC_L2OPT_TSET, OnChangeTimes)
ON_EN_CHANGE(IDC_L2OPT_TTR, OnChangeTtr)
ON_EN_CHANGE(IDC_L2OPT_WATCHDOG, OnChangeWatchdog)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CPropPageL2Options::CPropPageL2Options() : CPropertyPage(IDD_PAGE_L2_OPTION) {}

CPropPageL2Options::~CPropPageL2Options() = default;

void CPropPageL2Options::DoDataExchange(CDataExchange* pDX) {
    CPropertyPage::DoDataExchange(pDX);
    for (int f = 0; f < kFieldCount; ++f) {
        DDX_Control(pDX, kFields[f].nLabel, m_label[f]);
        DDX_Control(pDX, kFields[f].nEdit, m_edit[f]);
        DDX_Control(pDX, kFields[f].nSpin, m_spin[f]);
    }
    // These members mirror the static texts, so each UpdateData(TRUE) replaces them with what the
    // dialog currently shows.
    DDX_Text(pDX, IDC_L2OPT_TID1, m_sTid1);
    DDX_Text(pDX, IDC_L2OPT_TID2, m_sTid2);
    DDX_Text(pDX, IDC_L2OPT_TRDY, m_sTrdy);
    DDX_Text(pDX, IDC_L2OPT_TTR_MS, m_sTtrMs);
    DDX_Text(pDX, IDC_L2OPT_WATCHDOG_MS, m_sWatchdogMs);
}

BOOL CPropPageL2Options::OnInitDialog() {
    CPropertyPage::OnInitDialog();
    m_pSheet = dynamic_cast<CPropSheetL2Options*>(GetParent());
    const CString sDevice = m_pSheet != nullptr ? m_pSheet->m_sLogDevice : CString();
    K4TRACE(TRC_START, "OnInitDialog: ", ">> start: Gerät '%s'", sDevice.GetString());

    // Without its sheet the page knows no device and only shows.
    m_bReadOnly = m_pSheet == nullptr || !CPropSheetL2Options::IsEditable(sDevice);
    if (m_bReadOnly) {
        for (int f = 0; f < kFieldCount; ++f) {
            m_edit[f].SetReadOnly(TRUE);
            m_spin[f].EnableWindow(FALSE);
        }
        // Moves the default button away, so that Enter on a page that only shows does not act as
        // an acceptance.
        SetDefID(IDC_L2OPT_NO_DEFAULT);
    }

    // Only the display is removed. Ttr is still bound below, checked in OnKillActive and written
    // in OnOK along with the visible fields.
    if (k4param::ReadValue(sDevice, "DP_MODE").CompareNoCase("true") == 0) {
        K4TRACE(TRC_INFO, "OnInitDialog: ", "DP-Modus: Ttr ausgeblendet");
        m_label[kTtr].EnableWindow(FALSE);
        m_label[kTtr].ShowWindow(SW_HIDE);
        for (int nId : kTtrRow)
            if (CWnd* pWnd = GetDlgItem(nId))
                pWnd->ShowWindow(SW_HIDE);
    }

    const CString sRate = k4param::ReadValue(sDevice, "baudrate");
    // Has to be known before the fields are bound: filling the Ttr or monitoring field can raise a
    // change message, and its handler converts with this rate.
    m_dBaudKbps = GetBaudRateKbps(sRate);

    for (F f : kBindOrder) {
        // The text shown at the start and the flag for a plain stored number are kept together.
        // IsUntouchedStandIn needs both to tell a value the user entered from one that was merely
        // displayed.
        m_sShown[f] = m_edit[f].Read(sDevice, kFields[f].pszParam, &m_spin[f], &m_label[f]);
        m_bStoredNumber[f] = IsDecimalNumber(k4param::ReadValue(sDevice, kFields[f].pszParam));
    }
    m_edit[kTtr].LimitText(kMsTextLimit);
    m_edit[kWatchdog].LimitText(kMsTextLimit);

    // Binding may already have raised change messages that filled the displays. An empty member
    // shows that this did not happen, and the calculation is then run by hand.
    if (m_sTid1.IsEmpty())
        OnChangeTimes();
    // Comes after the times are calculated, because DerivedShown reads the static controls and
    // would otherwise bind empty texts.
    for (int d = 0; d < kDerivedCount; ++d)
        m_derived[d].Bind(sDevice, kDerived[d].pszParam, DerivedShown(d));
    if (m_sTtrMs.IsEmpty())
        OnChangeTtr();
    if (m_sWatchdogMs.IsEmpty())
        OnChangeWatchdog();
    K4TRACE(TRC_RETURN, "OnInitDialog: ", "<< return: Nur lesen %d, Rate '%s' %.2f kbit/s", m_bReadOnly,
            sRate.GetString(), m_dBaudKbps);
    return TRUE;
}

CString CPropPageL2Options::DerivedShown(int nDerived) {
    CString sShown;
    GetDlgItemText(kDerived[nDerived].nStatic, sShown);
    return sShown;
}

void CPropPageL2Options::OnChangeTimes() {
    if (GetSafeHwnd() == nullptr)
        return;
    // This must come before the assignments below. Run between them and SetDlgItemText, the
    // exchange would put the old static texts back into the members.
    UpdateData(TRUE);
    // The four arguments are plain numbers, so a swapped pair would compile unnoticed. The order
    // is quiet time, setup time, MinTsdr, MaxTsdr.
    const ReadyAndIdleTimes times =
        CalcReadyAndIdleTimes(m_edit[kTqui].GetValue(), m_edit[kTset].GetValue(), m_edit[kMinTsdr].GetValue(),
                              m_edit[kMaxTsdr].GetValue());
    m_sTrdy = k4param::FormatLong(times.nTrdy);
    m_sTid1 = k4param::FormatLong(times.nTid1);
    m_sTid2 = k4param::FormatLong(times.nTid2);
    SetDlgItemText(IDC_L2OPT_TRDY, m_sTrdy);
    SetDlgItemText(IDC_L2OPT_TID1, m_sTid1);
    SetDlgItemText(IDC_L2OPT_TID2, m_sTid2);
    K4TRACE(TRC_INFO, "OnChangeTimes: ", "Trdy %s Tid1 %s Tid2 %s", m_sTrdy.GetString(), m_sTid1.GetString(),
            m_sTid2.GetString());
}

// sMember has to be the string that DoDataExchange ties to nStatic, so that member and display
// stay equal. Bit times divided by kbit/s give milliseconds: 5000 bit times at 500 kbit/s last 10
// ms.
void CPropPageL2Options::ShowMilliseconds(Field field, int nStatic, CString& sMember) {
    if (GetSafeHwnd() == nullptr)
        return;
    UpdateData(TRUE);
    sMember = CString(FormatBitTimeMs(m_edit[field].GetValue(), m_dBaudKbps));
    SetDlgItemText(nStatic, sMember);
}

void CPropPageL2Options::OnChangeTtr() {
    ShowMilliseconds(kTtr, IDC_L2OPT_TTR_MS, m_sTtrMs);
    K4TRACE(TRC_INFO, "OnChangeTtr: ", "Ttr %s ms", m_sTtrMs.GetString());
}

void CPropPageL2Options::OnChangeWatchdog() {
    ShowMilliseconds(kWatchdog, IDC_L2OPT_WATCHDOG_MS, m_sWatchdogMs);
    K4TRACE(TRC_INFO, "OnChangeWatchdog: ", "Ansprechüberwachung %s ms", m_sWatchdogMs.GetString());
}

void CPropPageL2Options::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar* pScrollBar) {
    // A spin button reports each step with SB_THUMBPOSITION and ends with SB_ENDSCROLL. Testing
    // the code avoids calculating once more for the closing message.
    if (nSBCode == SB_THUMBPOSITION)
        OnChangeTimes();
    CPropertyPage::OnVScroll(nSBCode, nPos, pScrollBar);
}

// True when the stored value was no plain number, the field is scaled, and its text is still the
// one first shown. If the user types another number, the field is checked and written like the
// rest; typing the first text again makes it count as untouched.
bool CPropPageL2Options::IsUntouchedStandIn(Field field) {
    if (m_bStoredNumber[field] || m_edit[field].m_nDisplayMultiplier == 1)
        return false;
    CString sText;
    m_edit[field].GetWindowText(sText);
    return sText == m_sShown[field];
}

bool CPropPageL2Options::IsInRange(Field field) {
    if (IsUntouchedStandIn(field)) {
        K4TRACE(TRC_INFO, "OnKillActive: ", "'%s' unverändert und keine Zahl: nicht geprüft",
                kFields[field].pszParam);
        return true;
    }
    return m_edit[field].Validate() == K4_SPIN_VALID;
}

void CPropPageL2Options::ReportOrder(UINT nMessage, const CString& sFirst, const CString& sSecond,
                                     Field focus) {
    K4TRACE(TRC_INFO, "OnKillActive: ", "Reihenfolge verletzt: '%s' / '%s'", sFirst.GetString(),
            sSecond.GetString());
    CString sText;
    sText.Format(sLoadResString(nMessage), sFirst.GetString(), sSecond.GetString());
    nMessageBox(this, sText, sLoadResString(IDS_ERROR), MB_ICONINFORMATION, nMessage);
    // The whole text is selected so that typing replaces it. The caller still has to return FALSE
    // to keep the page open.
    m_edit[focus].SetFocus();
    m_edit[focus].SetSel(0, -1);
}

BOOL CPropPageL2Options::OnKillActive() {
    K4TRACE(TRC_START, "OnKillActive: ", ">> start: Nur lesen %d", m_bReadOnly);
    if (m_bReadOnly) {
        K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Nur lesen, nichts geprüft");
        return CPropertyPage::OnKillActive();
    }
    // These fields are checked before the first comparison, because Trdy is calculated from them
    // and a limit test against bad input would report the wrong field.
    for (F f : {F::kTqui, F::kTset, F::kMinTsdr})
        if (!IsInRange(f))
            return FALSE;
    const LONG nMinTsdr = m_edit[kMinTsdr].GetValue();
    // The chain starts here: a Trdy of 12 against a MinTsdr of 11 stops with the focus on MinTsdr.
    if (k4param::DecimalValue(m_sTrdy) > nMinTsdr) {
        CString sTrdyLabel;
        GetDlgItemText(IDC_L2OPT_TRDY_LABEL, sTrdyLabel);
        ReportOrder(IDS_MUST_BE_LESS, sTrdyLabel, m_edit[kMinTsdr].m_sLabel, kMinTsdr);
        return FALSE;
    }
    if (!IsInRange(kMaxTsdr))
        return FALSE;
    const LONG nMaxTsdr = m_edit[kMaxTsdr].GetValue();
    if (nMinTsdr > nMaxTsdr) {
        ReportOrder(IDS_MUST_BE_LESS_OR_EQUAL, m_edit[kMinTsdr].m_sLabel, m_edit[kMaxTsdr].m_sLabel,
                    kMaxTsdr);
        return FALSE;
    }
    if (!IsInRange(kTslot))
        return FALSE;
    // Last link of the chain, after MinTsdr against MaxTsdr. With MinTsdr 11, MaxTsdr 60 and a
    // slot time of 100 all links hold; a slot time of 50 is refused and gets the focus. Equal
    // values are accepted.
    if (nMaxTsdr > m_edit[kTslot].GetValue()) {
        ReportOrder(IDS_MUST_BE_LESS_OR_EQUAL, m_edit[kMaxTsdr].m_sLabel, m_edit[kTslot].m_sLabel, kTslot);
        return FALSE;
    }
    for (F f : kLastChecks)
        if (!IsInRange(f))
            return FALSE;

    // Reached only after all checks have passed, so the derived times that are written belong to
    // fields in a valid order. OnOK writes just the edit fields and relies on this step for the
    // others.
    if (m_pSheet != nullptr) {
        // The derived times as shown, over what was read, or where the fields call for new ones.
        for (int d = 0; d < kDerivedCount; ++d) {
            CString sLabel;
            GetDlgItemText(kDerived[d].nLabel, sLabel);
            m_derived[d].Write(this, m_pSheet->m_sLogDevice, kDerived[d].pszParam, DerivedShown(d),
                               k4param::LabelOf(sLabel, kDerived[d].pszParam));
        }
    }
    const BOOL bResult = CPropertyPage::OnKillActive();
    K4TRACE(TRC_RETURN, "OnKillActive: ", "<< return: Ergebnis %d", bResult);
    return bResult;
}

void CPropPageL2Options::OnOK() {
    K4TRACE(TRC_START, "OnOK: ", ">> start: Nur lesen %d", m_bReadOnly);
    if (m_bReadOnly) {
        // A viewer writes nothing, also when Enter reaches the page.
        CPropertyPage::OnOK();
        K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Nur lesen, nichts geschrieben");
        return;
    }
    // A skipped field leaves the store as it was. Writing it would turn a value that was no number
    // into the number that only stood in for it on the screen.
    for (int f = 0; f < kFieldCount; ++f) {
        if (IsUntouchedStandIn(static_cast<Field>(f))) {
            K4TRACE(TRC_INFO, "OnOK: ", "'%s' unverändert und keine Zahl: bleibt", kFields[f].pszParam);
            continue;
        }
        m_edit[f].Write();
    }
    // Set after the writes and not on the read-only path, so the sheet can tell an accepted page
    // from one that was only viewed.
    if (m_pSheet != nullptr)
        m_pSheet->m_bModified = TRUE;
    CPropertyPage::OnOK();
    K4TRACE(TRC_RETURN, "OnOK: ", "<< return: Geschrieben");
}
