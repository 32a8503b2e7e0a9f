// The port of a PPI cable.
#include "panel/k4epmpix/k4CmbBoxComUsbPCPPICableUSB.h"

#include "trace/K4otrc.h"

namespace {

// The device the framework asks about before a real one is bound.
constexpr const char* kTemporaryDevice = "KVCF_TEMP_LOG_DEVICE____";

} // namespace

CParamComboBoxComUsbPCPPICableUSB::CParamComboBoxComUsbPCPPICableUSB() {
    m_bUsbPossible = IsUSBCompPresent(kTemporaryDevice);
}

BOOL CParamComboBoxComUsbPCPPICableUSB::IsUSBCompPresent(CString sLogDevice) {
    K4TRACE(TRC_START, "IsUSBCompPresent: ", ">> start: Gerät '%s'", sLogDevice.GetString());
    K4TRACE(TRC_RETURN, "IsUSBCompPresent: ", "<< return: 1, die Baugruppe entscheidet beim Binden");
    return TRUE;
}

CString CParamComboBoxComUsbPCPPICableUSB::Read(CString sLogDevice, CString sParamName) {
    K4TRACE(TRC_START, "Read: ", ">> start: Gerät '%s' Parameter '%s'", sLogDevice.GetString(),
            sParamName.GetString());
    m_bUsbPossible = IsUSBCompPresent(sLogDevice);
    // What the computer has now decides, not what an earlier binding found.
    m_bOnlyUsbAvailable = FALSE;
    // 2027-01-03: with USB as the only choice nothing is stored at binding, and the choice stands in
    // for the stored port until the user takes it: a configured COM2 became USB after a look at
    // the page on a computer without serial ports (or a port list that could not be read).
    const CString sValue = CParamComboBoxComUsbPort::Read(sLogDevice, sParamName);
    K4TRACE(TRC_RETURN, "Read: ", "<< return: Wert '%s', nur USB %d, nur lesen %d", sValue.GetString(),
            m_bOnlyUsbAvailable, m_bReadOnly);
    return sValue;
}
