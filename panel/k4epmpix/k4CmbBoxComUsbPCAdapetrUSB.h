// The port of the remote PC adapter: USB only, stored by the page's OK whatever was stored before;
// the serial ports when the store refuses USB for the device.
#pragma once

#include "panel/k4epmpix/k4CmbBoxComUsbPort.h"

class CParamComboBoxComUsbPCAdapetrUSB : public CParamComboBoxComUsbPort {
public:
    CParamComboBoxComUsbPCAdapetrUSB();
    ~CParamComboBoxComUsbPCAdapetrUSB() override = default;

    // Binds the box; what it shows is stored by the next Write even when the user did not choose
    // it (not while the sheet only shows). Returns the text stored before.
    CString Read(CString sLogDevice, CString sParamName) override;
};
