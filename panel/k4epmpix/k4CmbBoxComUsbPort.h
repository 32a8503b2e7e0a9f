// The port choice of an adapter that may also be reached over USB: the serial ports, then "USB"
// (stored as "255") where the store accepts it for the parameter.
#pragma once

#include "panel/k4epmpix/k4CmbBoxComPort.h"

namespace k4port {

// The stored value and the driver name of the USB choice.
inline constexpr const char* kUsbPortValue = "255";
inline constexpr const char* kUsbDriverName = "\\Device\\k4ts2usb";

} // namespace k4port

class CParamComboBoxComUsbPort : public CParamComboBoxComPort {
public:
    CParamComboBoxComUsbPort() = default;
    ~CParamComboBoxComUsbPort() override = default;

    // The serial ports, then USB when it is possible and the store accepts "255".
    CString Read(CString sLogDevice, CString sParamName) override;
    // Writes the selection when it changed; USB gets its own driver name, a serial port the one of
    // the device map. TRUE when the port was written.
    BOOL Write();

    BOOL m_bUsbPossible = FALSE;      // the USB choice is offered
    BOOL m_bUsbOnly = FALSE;          // the serial ports are removed before USB is added
    BOOL m_bOnlyUsbAvailable = FALSE; // only USB can be chosen
    // The sheet only shows the device.
    BOOL m_bReadOnly = FALSE;
};
