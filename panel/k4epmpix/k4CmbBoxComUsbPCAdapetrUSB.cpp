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
    // 2027-01-03: what the box shows is stored by the page's OK, not at binding: a device on the
    // modem stayed on USB after a mere look at the page and Cancel.
    m_bPending = m_bOnlyUsbAvailable && !m_bReadOnly;
    K4TRACE(TRC_RETURN, "Read: ", "<< return: Wert '%s', beim OK zu speichern %d", sValue.GetString(),
            m_bPending);
    return sValue;
}
