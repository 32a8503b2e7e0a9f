// The port of a PPI cable: the serial ports and USB; on a computer without serial ports only USB,
// which stands in for the stored port until the user chooses it.
#pragma once

#include "panel/k4epmpix/k4CmbBoxComUsbPort.h"

class CParamComboBoxComUsbPCPPICableUSB : public CParamComboBoxComUsbPort {
public:
    CParamComboBoxComUsbPCPPICableUSB();
    ~CParamComboBoxComUsbPCPPICableUSB() override = default;

    // Binds the box. Returns the text stored before.
    CString Read(CString sLogDevice, CString sParamName) override;
    // Whether the USB cable can be used with the device. The store decides by the board (its
    // LogDeviceCheckValue of "255"), so this answers yes.
    BOOL IsUSBCompPresent(CString sLogDevice);
};
