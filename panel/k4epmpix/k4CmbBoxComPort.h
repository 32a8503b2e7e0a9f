// The serial port choice of a logical device: the computer's serial ports from the store's port
// list, with their markers, and ComDriverName kept in step with the chosen port.
#pragma once

#include "panel/k4epmpix/k4CmbBox.h"

namespace k4port {

// The parameter that names the kernel device of the chosen port for the communication driver.
inline constexpr const char* kComDriverNameParam = "ComDriverName";
// The system's map of serial devices: value names are kernel device names, data port names.
inline constexpr const char* kSerialCommKey = "Hardware\\DeviceMap\\SerialComm";
inline constexpr const char* kDevicePrefix = "\\Device\\";

// One element of the store's port list ("COM1,#ttyS0 (serial port)") as a choice. sEntry gets the
// enumeration entry "1/#COM1" (a "Serial2" port: "2/2"), sNumber the stored value "1", bStarred
// whether its display part begins with "*". False for an element that offers no port: another
// kind of port (a printer port), or a name whose number is missing or not made of digits, which
// would store a value no driver can open.
bool PortChoice(const CString& sElement, CString& sNumber, CString& sEntry, bool& bStarred);

// The kernel device name for a value name of the serial device map: "\Device\" in front unless
// it is there already (in any case).
CString InterfaceName(const CString& sValueName);

} // namespace k4port

class CParamComboBoxComPort : public CParamComboBox {
public:
    CParamComboBoxComPort() = default;
    ~CParamComboBoxComPort() override = default;

    // Binds the box and offers the computer's serial ports; returns the stored text.
    virtual CString Read(CString sLogDevice, CString sParamName);
    // Selects the stored port; else the first port not marked "*", else the first item.
    CString ReadValue() override;
    // Writes the selected port when it changed (as the common part does), then ComDriverName from
    // the serial device map. TRUE when the port was written.
    BOOL Write();

protected:
    // ComDriverName for the port now stored, when the serial device map knows it.
    void WriteDriverName();
};
