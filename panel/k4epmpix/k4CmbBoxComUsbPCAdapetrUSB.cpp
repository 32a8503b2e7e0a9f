// The port of the remote PC adapter.
#include "panel/k4epmpix/k4CmbBoxComUsbPCAdapetrUSB.h"

#include "trace/K4otrc.h"

// Offers USB alone and stores it while binding: the flags set here make the inherited Read replace
// the serial ports by USB, and this Read then writes the selection unless m_bReadOnly is set.
CParamComboBoxComUsbPCAdapetrUSB::CParamComboBoxComUsbPCAdapetrUSB() {
    m_bUsbOnly = TRUE;
    m_bOnlyUsbAvailable = TRUE;
    m_bUsbPossible = TRUE;
}

CString CParamComboBoxComUsbPCAdapetrUSB::Read(CString sLogDevice, CString sParamName) {
    K4TRACE(TRC_START, "Read: ", ">> start: Gerät '%s' Parameter '%s'", sLogDevice.GetString(),
            sParamName.GetString());
    const CString sValue = CParamComboBoxComUsbPort::Read(sLogDevice, sParamName);
    if (m_bReadOnly) {
        K4TRACE(TRC_RETURN, "Read: ", "<< return: Nur lesen, '%s' nicht geschrieben", sValue.GetString());
        return sValue;
    }
    // Still true when the store refused USB, so the selected serial port is written then.
    if (m_bOnlyUsbAvailable)
        CParamComboBoxComUsbPort::Write();
    K4TRACE(TRC_RETURN, "Read: ", "<< return: Wert '%s'", sValue.GetString());
    return sValue;
}
