// The port choice with USB.
#include "panel/k4epmpix/k4CmbBoxComUsbPort.h"

#include "panel/k4epmpix/k4ParamEntry.h"
#include "platform/k4epaapi/K4EPAAPI.h"
#include "trace/K4otrc.h"

// Builds the port choice in steps: the serial class fills the box, the store is asked whether it
// accepts "255" for the parameter, and only then is USB added and the selection made. Write stores
// the choice and then sets ComDriverName to match, from a fixed name for USB or from the serial
// device map. Flags that a derived class sets before Read steer which entries remain.
CString CParamComboBoxComUsbPort::Read(CString sLogDevice, CString sParamName) {
    K4TRACE(TRC_START, "Read: ", ">> start: Gerät '%s' Parameter '%s' USB möglich %d", sLogDevice.GetString(),
            sParamName.GetString(), m_bUsbPossible);
    CParamComboBoxComPort::Read(sLogDevice, sParamName);
    const K4STATUS nCheck = LogDeviceCheckValue(m_sLogDevice, m_sParamName, k4port::kUsbPortValue);
    if (nCheck != 0) {
        K4TRACE(TRC_INFO, "Read: ", "'%s' nimmt kein USB an (%d)", m_sParamName.GetString(), nCheck);
        m_bUsbPossible = FALSE;
    }
    if (m_bUsbPossible) {
        // Counted before Clear, so that zero means no serial port was offered, not that they were
        // removed here.
        if (GetCount() == 0)
            m_bOnlyUsbAvailable = TRUE;
        if (m_bUsbOnly)
            Clear();
        AddEntry(CString(k4port::kUsbPortValue) + k4param::kEntrySeparator + "USB");
    }
    // Selects only now, so that a stored "255" can find the USB item.
    const CString sValue = ReadValue();
    K4TRACE(TRC_RETURN, "Read: ", "<< return: %d Einträge, nur USB %d, Wert '%s'", GetCount(),
            m_bOnlyUsbAvailable, sValue.GetString());
    return sValue;
}

BOOL CParamComboBoxComUsbPort::Write() {
    K4TRACE(TRC_START, "Write: ", ">> start: Parameter '%s'", m_sParamName.GetString());
    // Calls the common Write, not the serial class's, because the driver name is chosen below.
    if (!CParamComboBox::Write()) {
        K4TRACE(TRC_RETURN, "Write: ", "<< return: Port unverändert, Treibername auch");
        return FALSE;
    }
    const CString sStored = k4param::ReadValue(m_sLogDevice, m_sParamName);
    if (sStored.CompareNoCase(k4port::kUsbPortValue) == 0) {
        // The USB driver's name replaces whatever serial device was there.
        LogDeviceSetValue(m_sLogDevice, k4port::kComDriverNameParam, k4port::kUsbDriverName);
        K4TRACE(TRC_RETURN, "Write: ", "<< return: USB, '%s'", k4port::kUsbDriverName);
        return TRUE;
    }
    WriteDriverName();
    K4TRACE(TRC_RETURN, "Write: ", "<< return: Port '%s'", sStored.GetString());
    return TRUE;
}
