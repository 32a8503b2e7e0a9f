// The port of the remote PC adapter: USB only, stored as soon as the box is bound; the serial
// ports when the store refuses USB for the device.
#pragma once

#include "panel/k4epmpix/k4CmbBoxComUsbPort.h"

class CParamComboBoxComUsbPCAdapetrUSB : public CParamComboBoxComUsbPort {
public:
    CParamComboBoxComUsbPCAdapetrUSB();
    ~CParamComboBoxComUsbPCAdapetrUSB() override = default;

    // Binds the box and stores what it shows at once (not while the sheet only shows); returns
    // the text stored before.
    CString Read(CString sLogDevice, CString sParamName) override;
};
